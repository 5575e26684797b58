/*
 * Checks what holding and releasing files does to a running queue. Holding the prepared next song
 * drops it. If the current song then ends, the engine waits at the held index without sending an
 * event, and releasing that path either starts the song or reports it as unreadable. The tests
 * call settle() after playQueue() so that the next song is already planned when the hold arrives,
 * and endCurrent() turns a dropped next song into a wait.
 */
#include "engine_fixture.h"

namespace orlun::testing {
namespace {

class EngineFiles : public EngineFixture {};

TEST_F(EngineFiles, HeldNextSongWaitsUntilItsFileIsReleased) {
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    ASSERT_EQ(engine.nextIndex(), 1);
    // Taken before the hold, so the check below proves that this same voice is still valid and was
    // not replaced by a new one.
    const auto current = package.voiceOf(path(0));
    finish(engine.holdFiles({path(1)}));
    EXPECT_FALSE(engine.nextIndex());
    EXPECT_TRUE(package.calls.contains(QStringLiteral("dispose /m/1.flac")));
    EXPECT_TRUE(package.isValidVoiceHandle(current));  // the current song goes on
    endCurrent();
    EXPECT_TRUE(events.empty());  // waiting, no event
    EXPECT_EQ(engine.waitingIndex(), 1);
    EXPECT_FALSE(engine.isPlaying());
    package.now = 30s;
    finish(engine.releaseFiles({path(1)}));
    settle();
    EXPECT_EQ(eventTexts(), QStringList{QStringLiteral("advanced 1 auto")});
    EXPECT_EQ(engine.currentIndex(), 1);
    // The start is counted from the engine time of the release, not from the end of the old song:
    // 30'000 + 150 ms lead = 30'150.
    EXPECT_EQ(ms(*engine.currentStartAt()), 30'150);
    EXPECT_EQ(engine.nextIndex(), 2);
    EXPECT_FALSE(engine.waitingIndex());
}

TEST_F(EngineFiles, ReleasedSongThatFailsToLoadEndsTheQueue) {
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    // The hold disposes of the copy prepared by settle(), so the release has to load the file
    // again. That is why a failure set only after the wait began still takes effect. Entry 1 is
    // the last one, so the end of the queue follows the error.
    finish(engine.holdFiles({path(1)}));
    endCurrent();
    package.failing[path(1)] = QStringLiteral("rewritten badly");
    finish(engine.releaseFiles({path(1)}));
    EXPECT_EQ(eventTexts(), (QStringList{QStringLiteral("error 読み込めませんでした: /m/1.flac（rewritten badly）"),
                                        QStringLiteral("ended")}));
    EXPECT_FALSE(engine.isPlaying());
}

TEST_F(EngineFiles, ReleasingAnotherFileLeavesTheWaitAlone) {
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    finish(engine.holdFiles({path(1), QStringLiteral("/m/other.flac")}));
    endCurrent();
    finish(engine.releaseFiles({QStringLiteral("/m/other.flac")}));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(engine.waitingIndex(), 1);
}

TEST_F(EngineFiles, HeldPathsAreComparedByPathKey) {
    struct Case {
        QString held;
        bool matches;
    };
    const Case cases[] = {
        {QStringLiteral("/m/1.flac"), true},
        {QStringLiteral("/m\\1.flac"), false},  // "\\" is a file-name character on Linux
        {QStringLiteral("/M/1.FLAC"), false},   // case is kept on Linux
    };
    for (const Case& c : cases) {
        finish(engine.playQueue(tracks(2), 0, 0us));
        settle();
        ASSERT_EQ(engine.nextIndex(), 1);
        finish(engine.holdFiles({c.held}));
        // A matching hold removes the planned next song, so "no next index" must equal c.matches:
        // true for /m/1.flac, false for /M/1.FLAC, where index 1 stays planned.
        EXPECT_EQ(!engine.nextIndex().has_value(), c.matches) << c.held.toStdString();
        // Leaves nothing held for the next case, which plays the same paths again.
        finish(engine.releaseFiles({c.held}));
    }
}

TEST_F(EngineFiles, ReleaseWithoutAWaitPlansTheNextSongAgain) {
    finish(engine.playQueue(tracks(2), 0, 0us));
    settle();
    finish(engine.holdFiles({path(1)}));
    EXPECT_FALSE(engine.nextIndex());
    finish(engine.releaseFiles({path(1)}));
    settle();
    EXPECT_EQ(engine.nextIndex(), 1);
}

// A held file means wait wherever it stands: an unreadable entry between the current song
// and the held one is reported and passed, but the held file is never opened meanwhile.
TEST_F(EngineFiles, HeldFileBehindAnUnreadableEntryIsWaitedFor) {
    const QString error = QStringLiteral("error 読み込めませんでした: /m/1.flac（bad）");
    for (const bool holdFirst : {true, false}) {
        SCOPED_TRACE(holdFirst ? "held before planning" : "held after planning");
        events.clear();
        package.failing[path(1)] = QStringLiteral("bad");
        if (holdFirst) finish(engine.holdFiles({path(2)}));
        finish(engine.playQueue(tracks(4), 0, 0us));
        settle();
        if (!holdFirst) {
            ASSERT_EQ(engine.nextIndex(), 2);
            finish(engine.holdFiles({path(2)}));
        }
        EXPECT_FALSE(engine.nextIndex());
        EXPECT_EQ(eventTexts(), QStringList{error});
        // Only this order can prove that the file stayed closed. In the other one the planning
        // before the hold has already loaded it.
        if (holdFirst) {
            EXPECT_FALSE(package.calls.contains(QStringLiteral("load /m/2.flac")));
        }
        endCurrent();
        EXPECT_EQ(eventTexts(), QStringList{error}) << "waiting: no end of the queue";
        EXPECT_EQ(engine.waitingIndex(), 2);
        finish(engine.releaseFiles({path(2)}));
        settle();
        // The error still appears once: passing entry 1 on the way to entry 2 must not report it a
        // second time.
        EXPECT_EQ(eventTexts(), (QStringList{error, QStringLiteral("advanced 2 auto")}));
        EXPECT_EQ(engine.nextIndex(), 3);
        finish(engine.stop());
        package.calls.clear();
    }
}

TEST_F(EngineFiles, ReleasedFileBehindAnUnreadableEntryIsPlannedWithoutRetrying) {
    package.failing[path(1)] = QStringLiteral("bad");
    finish(engine.holdFiles({path(2)}));
    finish(engine.playQueue(tracks(3), 0, 0us));
    settle();
    EXPECT_FALSE(engine.nextIndex());
    package.calls.clear();
    finish(engine.releaseFiles({path(2)}));
    settle();
    EXPECT_EQ(engine.nextIndex(), 2);
    EXPECT_FALSE(package.calls.contains(QStringLiteral("load /m/1.flac")));
    // The single event is the error from the first planning, before the release.
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(EngineFiles, QueueStartsOnAHeldFileItself) {
    // Holding only keeps a file from being preloaded; a start request still opens it.
    finish(engine.holdFiles({path(0)}));
    finish(engine.playQueue(tracks(2), 0, 0us));
    EXPECT_EQ(engine.currentIndex(), 0);
}

}  // namespace
}  // namespace orlun::testing
