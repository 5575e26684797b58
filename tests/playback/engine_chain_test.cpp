#include <QRegularExpression>

#include "engine_fixture.h"

namespace orlun::testing {
namespace {

class EngineChain : public EngineFixture {};

// Operations started without waiting run one after another in call order, each after the
// previous one's loads.
TEST_F(EngineChain, OperationsRunInCallOrder) {
    package.defaultLength = 200s;
    package.gated.insert(path(0));
    start(engine.playQueue(tracks(2), 0, 0us));
    start(engine.pause());
    start(engine.seek(5s));
    start(engine.resume());
    EXPECT_FALSE(package.calls.filter(QStringLiteral("pause")).size());  // waits behind the load
    package.now = 1s;
    package.openGate(path(0));
    settle();
    const QStringList order = package.calls.filter(QRegularExpression(QStringLiteral("^(playAt|pause|seek|unpause) /m/0")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("playAt /m/0.flac 1150ms"), QStringLiteral("pause /m/0.flac"),
                                  QStringLiteral("seek /m/0.flac 5000ms"), QStringLiteral("unpause /m/0.flac")}));
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.position(), 5s);
}

TEST_F(EngineChain, FailureOfOneOperationDoesNotBreakTheChain) {
    package.defaultLength = 200s;
    finish(engine.playQueue(tracks(1), 0, 0us));
    package.initialised = false;  // the package refuses everything for a moment
    EXPECT_ANY_THROW(finish(engine.pause()));
    package.initialised = true;
    finish(engine.pause());
    EXPECT_FALSE(engine.isPlaying());
}

TEST_F(EngineChain, LoadOvertakenByALaterCallIsDisposed) {
    package.gated.insert(path(0));
    start(engine.playQueue(tracks(2), 0, 0us));
    // The next call cannot overtake the chain, but the stop after it raises the token that
    // the still loading start sees: nothing may play afterwards.
    bool stopped = false;
    startDetached([](SoloudEngine& e, bool& flag) -> QCoro::Task<> {
        co_await e.stop();
        flag = true;
    }(engine, stopped));
    settle();
    EXPECT_FALSE(stopped);
    package.openGate(path(0));
    settle();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(package.sources.empty());
}

TEST_F(EngineChain, NextLoadOvertakenByPauseIsDisposed) {
    package.defaultLength = 200s;
    package.gated.insert(path(1));
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    finish(engine.pause());
    package.openGate(path(1));
    settle();
    EXPECT_FALSE(engine.nextIndex());
    EXPECT_TRUE(package.calls.contains(QStringLiteral("dispose /m/1.flac")));
    EXPECT_FALSE(package.calls.filter(QStringLiteral("playAt /m/1.flac")).size());
}

TEST_F(EngineChain, PauseDropsTheNextSongAndResumePlansItAgain) {
    package.defaultLength = 200s;
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    ASSERT_EQ(engine.nextIndex(), 1);
    package.now = 10'150ms;
    finish(engine.pause());
    EXPECT_FALSE(engine.nextIndex());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.position(), 10s);
    package.now = 50s;
    EXPECT_EQ(engine.position(), 10s);  // paused: the clock runs on, the song does not
    finish(engine.resume());
    settle();
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(ms(*engine.currentStartAt()), 40'000);  // engine time minus the paused position
    EXPECT_EQ(engine.nextIndex(), 1);
    EXPECT_EQ(ms(*engine.nextStartAt()), 240'000);
}

TEST_F(EngineChain, SeekWhilePausedStaysPausedAndReportsTheTargetAtOnce) {
    package.defaultLength = 200s;
    finish(engine.playQueue(tracks(2), 0, 0us));
    finish(engine.pause());
    finish(engine.seek(42s));
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.position(), 42s);
    EXPECT_TRUE(package.voices.at(package.voiceOf(path(0))).paused);
}

// Pause and seek queued behind the end of a song (its end step not yet run) do nothing;
// the end step then moves on as it would have.
TEST_F(EngineChain, PauseAndSeekOfAnEndedSongDoNothing) {
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    ASSERT_EQ(engine.nextIndex(), 1);
    const auto ended = package.voiceOf(path(0));
    package.loseVoice(ended);  // played out; the end is not reported yet
    package.calls.clear();
    EXPECT_NO_THROW(finish(engine.pause()));
    EXPECT_NO_THROW(finish(engine.seek(2s)));
    EXPECT_TRUE(package.calls.filter(QStringLiteral("pause")).isEmpty());
    EXPECT_TRUE(package.calls.filter(QStringLiteral("seek")).isEmpty());
    EXPECT_EQ(engine.nextIndex(), 1) << "the next song stays planned";
    advance(SoloudEngine::kWatchdogMs);
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("advanced 1 auto")});
    EXPECT_TRUE(engine.isPlaying());
}

TEST_F(EngineChain, RecoverAbandonsQueuedOperations) {
    package.defaultLength = 200s;
    finish(engine.playQueue(tracks(2), 0, 0us));
    package.gated.insert(path(5));
    std::vector<EngineTrack> slow{{path(5)}};
    start(engine.playQueue(slow, 0, 0us));  // holds the chain on its load
    std::optional<bool> seekStale;
    startDetached([](SoloudEngine& e, std::optional<bool>& out) -> QCoro::Task<> {
        try {
            co_await e.seek(3s);
            out = false;
        } catch (const EngineStaleError&) {
            out = true;
        }
    }(engine, seekStale));
    settle();
    finish(engine.recover());
    package.openGate(path(5));
    settle();
    ASSERT_TRUE(seekStale.has_value());
    EXPECT_TRUE(*seekStale);
    EXPECT_FALSE(package.calls.filter(QStringLiteral("seek")).size());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(package.shutdownCount, 1);
    EXPECT_EQ(package.initialiseCount, 2);
    // The chain works again after the recovery.
    finish(engine.playQueue(tracks(1), 0, 0us));
    EXPECT_TRUE(engine.isPlaying());
}

TEST_F(EngineChain, RecoverReappliesEqualiserAndVolume) {
    EqSettings eq = EqSettings::fromGains(true, -3.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    engine.setEq(eq);
    engine.setVolume(0.3);
    finish(engine.recover());
    EXPECT_EQ(package.eq.get(1), -3.0);
    EXPECT_EQ(package.eq.get(2 + 9), 10.0);
    EXPECT_EQ(package.eq.get(0), 1.0);
    EXPECT_DOUBLE_EQ(package.volume, 0.3);
    EXPECT_TRUE(package.visualising);
}

TEST_F(EngineChain, OutputThatCannotRestartIsReportedAndPlaybackGoesOn) {
    package.failStartDevice = true;
    finish(engine.playQueue(tracks(1), 0, 0us));
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("error device gone")});
    EXPECT_TRUE(engine.isPlaying());
    // Pause and resume try the device again and report it again.
    finish(engine.pause());
    finish(engine.resume());
    EXPECT_EQ(eventTexts().size(), 2);
    // So does a recovery: the output it brings back may be the fallback only.
    package.calls.clear();
    finish(engine.recover());
    EXPECT_EQ(package.calls, (QStringList{QStringLiteral("shutdown"), QStringLiteral("initialise"),
                                          QStringLiteral("startDevice")}));
    EXPECT_EQ(eventTexts().size(), 3);
    EXPECT_EQ(eventTexts().back(), QStringLiteral("error device gone"));
    // Once the device is back, a recovery reports nothing.
    package.failStartDevice = false;
    finish(engine.recover());
    EXPECT_EQ(eventTexts().size(), 3);
}

// A second planning of the next song while the first is still loading must not leave a
// voice playing that the engine no longer tracks.
TEST_F(EngineChain, DuplicatePlanningLeavesOneNextSong) {
    package.defaultLength = 200s;
    package.gated.insert(path(1));
    finish(engine.playQueue(tracks(2), 0, 0us));
    finish(engine.setStopAfterCurrent(false));  // plans again while the first load waits
    settle();
    package.openGate(path(1));
    settle();
    EXPECT_EQ(engine.nextIndex(), 1);
    int live = 0;
    for (const auto& [h, v] : package.voices) live += (v.path == path(1) && v.valid) ? 1 : 0;
    EXPECT_EQ(live, 1);
}

// A next song that finishes loading after the queue already ended must not start playing.
TEST_F(EngineChain, NextSongLoadedAfterTheEndIsDropped) {
    package.gated.insert(path(1));
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    endCurrent();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("ended")});
    package.openGate(path(1));
    settle();
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.nextIndex());
    EXPECT_EQ(package.voiceOf(path(1)), 0u);
}

// A load that finishes after stop-after-current was set is not kept as the next song.
TEST_F(EngineChain, NextSongLoadedAfterStopAfterCurrentIsDropped) {
    package.gated.insert(path(1));
    finish(engine.playQueue(tracks(2), 0, 0us));
    finish(engine.setStopAfterCurrent(true));
    package.openGate(path(1));
    settle();
    EXPECT_FALSE(engine.nextIndex());
    endCurrent();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("ended")});
}

class DesktopEngine : public EngineFixtureOf<DesktopSoloudEngine> {};

TEST_F(DesktopEngine, VolumeIsTheUserVolumeTimesTheFadeFactor) {
    engine.setUserVolume(0.5);
    EXPECT_DOUBLE_EQ(package.volume, 0.5);
    engine.setVolume(0.4);  // a sleep fade step
    EXPECT_DOUBLE_EQ(package.volume, 0.2);
    finish(engine.recover());
    EXPECT_DOUBLE_EQ(package.volume, 0.2);
    EXPECT_DOUBLE_EQ(engine.userVolume(), 0.5);
    EXPECT_DOUBLE_EQ(engine.volumeFactor(), 0.4);
    engine.setUserVolume(3.0);  // clamped
    EXPECT_DOUBLE_EQ(package.volume, 0.4);
    engine.setVolume(-1.0);
    EXPECT_DOUBLE_EQ(package.volume, 0.0);
}

}  // namespace
}  // namespace orlun::testing
