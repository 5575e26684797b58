/*
 * Checks queue playback over the fake package: where songs are placed in engine time, how
 * unreadable entries are passed, and how a voice's end moves the queue on. A started song is
 * scheduled 150 ms ahead of engine time, and the next one is planned against its end plus the gap.
 * An end can come from the package's report or from the watchdog, which runs on the manual clock.
 * Tests that set package.now by hand move engine time alone, while advance() moves both.
 */
#include "engine_fixture.h"

namespace orlun::testing {
namespace {

using Duration = audio::AudioPackage::Duration;

class EngineQueue : public EngineFixture {};

struct GapCase {
    qint64 gapMs;
    qint64 nextStartMs;  // first song starts at 1000 + 150 and lasts 10 s
};

// EngineFixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class EngineGap : public EngineFixture, public ::testing::WithParamInterface<GapCase> {};

TEST_P(EngineGap, NextSongStartsWhereTheCurrentEndsPlusTheGap) {
    const GapCase c = GetParam();
    package.now = 1000ms;
    engine.setGap(std::chrono::milliseconds(c.gapMs));
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    EXPECT_EQ(ms(*engine.currentStartAt()), 1150);
    EXPECT_EQ(engine.nextIndex(), 1);
    EXPECT_EQ(ms(*engine.nextStartAt()), c.nextStartMs);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_TRUE(events.empty());  // the requested entry started: no event
}

// Both values follow from start + length + gap: 1150 + 10'000 + 0 = 11'150 and 1150 + 10'000 + 600
// = 11'750.
INSTANTIATE_TEST_SUITE_P(Gaps, EngineGap,
                         ::testing::Values(GapCase{0, 11150}, GapCase{600, 11750}),
                         [](const auto& info) { return "gap" + std::to_string(info.param.gapMs) + "ms"; });

// Only package.now jumps here. The watchdog's clock stands still, so the overdue first song stays
// current and the late load is placed from the present time: 20'000 + 150.
TEST_F(EngineQueue, NextSongLoadedAfterTheJoinStartsShortlyAfterItsLoad) {
    package.gated.insert(path(1));
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    EXPECT_FALSE(engine.nextIndex());
    package.now = 20s;  // long past the join at 10.15 s
    package.openGate(path(1));
    settle();
    ASSERT_EQ(engine.nextIndex(), 1);
    EXPECT_EQ(ms(*engine.nextStartAt()), 20'150);
}

TEST_F(EngineQueue, StartPositionSeeksTheRequestedEntry) {
    package.defaultLength = 200s;
    finish(engine.playQueue(tracks(2), 1, 30s));
    EXPECT_TRUE(package.calls.contains(QStringLiteral("seek /m/1.flac 30000ms")));
    // The song is placed so that engine time minus its start is the position.
    EXPECT_EQ(ms(*engine.currentStartAt()), 150 - 30'000);
    package.now = 150ms;  // the scheduled start
    EXPECT_EQ(engine.position(), 30s);
    package.now = 1150ms;
    EXPECT_EQ(engine.position(), 31s);
}

TEST_F(EngineQueue, UnreadableRequestedEntryIsReportedAndSkipped) {
    struct Case {
        bool english;
        const char* message;
    };
    for (const Case c : {Case{false, "読み込めませんでした: /m/2.flac（broken）"},
                         Case{true, "Couldn't load: /m/2.flac (broken)"}}) {
        events.clear();
        package.calls.clear();
        setEnglish(c.english);
        package.failing[path(2)] = QStringLiteral("broken");
        finish(engine.playQueue(tracks(5), 2, 40s));
        // Entry 3 counts as "asked" although entry 2 was requested, because it starts on behalf of
        // the request and not after the end of a song.
        EXPECT_EQ(eventTexts(), (QStringList{QStringLiteral("error ") + QString::fromUtf8(c.message),
                                            QStringLiteral("advanced 3 asked")}));
        EXPECT_EQ(engine.currentIndex(), 3);
        // The start position belonged to the requested song.
        EXPECT_FALSE(package.calls.filter(QStringLiteral("seek")).size());
        // Engine time is still 0 and the song starts at 150 ms, so the position must read 0 before
        // the start, not -150 ms.
        EXPECT_EQ(engine.position(), 0us);
    }
    setEnglish(false);
}

TEST_F(EngineQueue, QueueOfUnreadableEntriesReportsEachAndPlaysNothing) {
    for (int i = 0; i < 3; ++i) package.failing[path(i)] = QStringLiteral("bad %1").arg(i);
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    // Three errors and nothing else: a queue in which no song ever started sends no QueueEnded.
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) EXPECT_TRUE(std::holds_alternative<EngineError>(e));
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.currentIndex());
}

TEST_F(EngineQueue, EndsAdvanceThroughTheQueueAndTheLastEndsIt) {
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    endCurrent();
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_EQ(engine.nextIndex(), 2);
    EXPECT_TRUE(package.calls.contains(QStringLiteral("dispose /m/0.flac")));
    endCurrent();
    endCurrent();
    EXPECT_EQ(eventTexts(), (QStringList{QStringLiteral("advanced 1 auto"), QStringLiteral("advanced 2 auto"),
                                        QStringLiteral("ended")}));
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.currentIndex());
    EXPECT_EQ(engine.position(), 0us);
    EXPECT_TRUE(package.sources.empty());  // every loaded file was let go
}

TEST_F(EngineQueue, EndEventAndWatchdogTogetherEndAVoiceOnce) {
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    // Uses endVoice() directly because endCurrent() would settle at once, and the report has to be
    // still pending when the watchdog ticks. Handling the end twice would add "advanced 2 auto".
    const auto h = package.voiceOf(path(0));
    package.endVoice(h);
    advance(500);  // the watchdog sees the invalid handle as well
    settle();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("advanced 1 auto")});
}

TEST_F(EngineQueue, WatchdogEndsAVoiceThatNeverReportsItsEnd) {
    package.defaultLength = 10s;
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    // Start at 150 ms; ended only when engine time minus start exceeds length + 3 s.
    package.now = 13'150ms;  // exactly length + 3 s at the tick: not yet
    // Moves the watchdog's clock alone; advance(500) would also push engine time to 13'650 and
    // past the limit. The limit is 150 + 10'000 + 3000 = 13'150, and only a later time ends the
    // voice.
    clock.advance(500);
    settle();
    EXPECT_TRUE(events.empty());
    package.now = 13'151ms;
    clock.advance(500);
    settle();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("advanced 1 auto")});
}

TEST_F(EngineQueue, WatchdogEndsAVoiceWhoseHandleWentInvalid) {
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    package.loseVoice(package.voiceOf(path(0)));
    // The watchdog looks every 500 ms, so a lost handle goes unnoticed at 499 and is found at 500.
    advance(499);
    EXPECT_TRUE(events.empty());
    advance(1);
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("advanced 1 auto")});
}

TEST_F(EngineQueue, StopAfterCurrentEndsTheQueueAfterTheSong) {
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    ASSERT_EQ(engine.nextIndex(), 1);
    finish(engine.setStopAfterCurrent(true));
    // Setting the flag drops the next song that was already prepared, and clearing it plans that
    // song again. With the flag on, the end of entry 0 ends the queue although two entries remain.
    EXPECT_FALSE(engine.nextIndex());
    EXPECT_TRUE(package.calls.contains(QStringLiteral("dispose /m/1.flac")));
    finish(engine.setStopAfterCurrent(false));
    settle();
    EXPECT_EQ(engine.nextIndex(), 1);
    finish(engine.setStopAfterCurrent(true));
    endCurrent();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("ended")});
    EXPECT_FALSE(engine.isPlaying());
}

TEST_F(EngineQueue, ReplaceQueueKeepsTheSongAndPlansTheNextAgain) {
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    const auto playing = package.voiceOf(path(0));
    std::vector<EngineTrack> reordered{{path(2)}, {path(0)}, {QStringLiteral("/m/new.flac")}};
    // The index tells where the current song stands in the new list: path(0) has moved from 0 to
    // 1. The next song is therefore entry 2, and the prepared /m/1.flac, which is no longer in the
    // list, is disposed of.
    finish(engine.replaceQueue(reordered, 1));
    settle();
    EXPECT_EQ(engine.currentIndex(), 1);
    EXPECT_TRUE(package.isValidVoiceHandle(playing));  // not interrupted
    EXPECT_EQ(engine.nextIndex(), 2);
    // A handle of 0 means no voice, so this shows that the new next song is already scheduled and
    // not merely chosen.
    EXPECT_NE(package.voiceOf(QStringLiteral("/m/new.flac")), 0u);
    EXPECT_TRUE(package.calls.contains(QStringLiteral("dispose /m/1.flac")));
}

TEST_F(EngineQueue, StopReleasesBothVoices) {
    finish(engine.playQueue(tracks(3), 1, 0us));
    settle();
    finish(engine.stop());
    EXPECT_FALSE(engine.currentIndex());
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(package.sources.empty());
    finish(engine.resume());  // nothing loaded: nothing to resume
    EXPECT_FALSE(engine.isPlaying());
}

}  // namespace
}  // namespace orlun::testing
