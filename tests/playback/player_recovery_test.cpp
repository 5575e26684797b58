// Stall checks after a start and the recovery of the engine, with its time limits.

#include "player_fixture.h"

namespace orlun::testing {
namespace {

using PlayerRecovery = PlayerFixture;

// The check comes 2500 ms after the start and wants a third of that time as progress, 833.333 ms.
// At 833'333 us the song passes; one microsecond less is a stall, and the song is started again
// from that position, logged in whole milliseconds as 833ms.
TEST_F(PlayerRecovery, SongThatBarelyMovesInItsFirstSecondsIsRecovered) {
    struct Case {
        const char* what;
        std::optional<std::chrono::microseconds> stuckAt;  // none: the engine runs normally
        QStringList calls;
    } cases[] = {
        {"runs normally", std::nullopt, {}},
        {"a third of the check time is enough", 833'333us, {}},
        {"just below a third is a stall", 833'332us, {"recover", "playQueue a,b,c @1 833ms"}},
        {"no progress at all", 0us, {"recover", "playQueue a,b,c @1 0ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the engine stalled, and the new song has to start on a
        // running one.
        engine.stalled = false;
        playing("a b c", 1);
        if (c.stuckAt) {
            engine.setPosition(*c.stuckAt);
            engine.stalled = true;
        }
        clock.advance(2499);
        EXPECT_TRUE(engine.calls.isEmpty());
        clock.advance(1);
        // Runs the turns the check has queued, so that the recovery reaches its end without time
        // moving on.
        clock.advance(0);
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_FALSE(player->isRecovering());
        EXPECT_FALSE(player->isStarting());
        // Checking ends after a healthy check or a recovery.
        engine.calls.clear();
        // Ten seconds are four check times, so a recovery set off by a further check would show in
        // the log.
        clock.advance(10'000);
        EXPECT_TRUE(engine.calls.isEmpty());
    }
}

// A start that has not come back is given three checks of 2500 ms, so nothing happens at 7499 ms
// and the recovery comes at 7500. The hang holds one call only, which lets the recovery's own
// playQueue go through.
TEST_F(PlayerRecovery, StartStillUnderWayAfterThreeChecksIsRecovered) {
    engine.hangNext("playQueue");
    auto started = launch(player->playList(list("a b c"), 2));
    clock.advance(0);
    ASSERT_TRUE(player->isStarting());
    EXPECT_TRUE(player->isPlaying());
    clock.advance(7499);
    EXPECT_EQ(engine.recoverCount, 0);
    clock.advance(1);
    clock.advance(0);
    EXPECT_EQ(engine.recoverCount, 1);
    EXPECT_EQ(engine.calls,
              QStringList({"playQueue a,b,c @2 0ms", "recover", "playQueue a,b,c @2 0ms"}));
    EXPECT_TRUE(engine.playing);
    EXPECT_FALSE(player->isRecovering());
    EXPECT_FALSE(started->has_value());  // the first start never came back
}

// Both limits count from the moment the stall is found: 5 s for the engine's restart and 8 s when
// the song's new start hangs. Each is checked one millisecond before and exactly on time.
TEST_F(PlayerRecovery, RecoveryGivesUpAtItsTimeLimits) {
    struct Case {
        const char* hangs;
        qint64 limit;  // ms after the stall is found
        QStringList calls;
    } cases[] = {
        {"recover", 5000, {"recover"}},
        {"playQueue", 8000, {"recover", "playQueue a,b @0 0ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hangs);
        playing("a b", 0);
        engine.stalled = true;
        engine.hangNext(c.hangs);
        clock.advance(2500);
        clock.advance(0);
        EXPECT_TRUE(player->isRecovering());
        clock.advance(c.limit - 1);
        EXPECT_TRUE(player->isRecovering());
        clock.advance(1);
        EXPECT_FALSE(player->isRecovering());
        EXPECT_FALSE(player->isStarting());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(engine.calls, c.calls);
        // A second recovery may run now.
        ASSERT_TRUE(finish(player->recoverEngine()));
        // The recovery that gave up counts too, since the engine records the call before it hangs.
        EXPECT_EQ(engine.recoverCount, 2);
        // Lets the abandoned call end before the next case starts a song, and the count goes back
        // to 0 so that each case can expect exactly 2.
        engine.openGates();
        engine.stalled = false;
        engine.recoverCount = 0;
    }
}

TEST_F(PlayerRecovery, OnlyOneRecoveryRunsAtATime) {
    playing("a b", 0);
    engine.hangNext("recover");
    auto first = launch(player->recoverEngine());
    ASSERT_TRUE(finish(player->recoverEngine()));  // returns at once, does nothing
    // The second call ended while the first was still waiting at its gate, so it neither queued up
    // nor reached the engine.
    EXPECT_EQ(engine.recoverCount, 1);
    engine.openGates();
    clock.advance(0);
    EXPECT_TRUE(*first);
    EXPECT_EQ(engine.calls, QStringList({"recover", "playQueue a,b @0 0ms"}));
}

TEST_F(PlayerRecovery, PausedOrResumedSongsAreCheckedOnlyWhilePlaying) {
    playing("a b", 0);
    engine.stalled = true;
    clock.advance(1000);
    ASSERT_TRUE(finish(player->pause()));
    // Twice the check time passes in the pause, so a check that ignored the pause would have found
    // the standing position and recovered.
    clock.advance(5000);
    EXPECT_EQ(engine.recoverCount, 0);

    // Resuming arms a new check, which finds the stall.
    ASSERT_TRUE(finish(player->play()));
    clock.advance(2500);
    clock.advance(0);
    EXPECT_EQ(engine.recoverCount, 1);
}

// A pause during the engine's restart keeps the song from being started again, so one pause is
// logged. If the new start is already under way it cannot be held back, and the engine is paused a
// second time once that start returns.
TEST_F(PlayerRecovery, APauseDuringARecoveryHolds) {
    struct Case {
        const char* when;
        const char* hangs;  // the recovery's step the pause comes in
        QStringList calls;  // from the stall on
    } cases[] = {
        {"while the engine restarts", "recover", {"recover", "pause"}},
        {"while the song starts again", "playQueue", {"recover", "playQueue a,b @0 500ms", "pause", "pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        playing("a b", 0);
        engine.setPosition(500ms);  // too little for its first seconds: a stall
        engine.stalled = true;
        engine.hangNext(QString::fromLatin1(c.hangs));
        engine.calls.clear();
        clock.advance(2500);
        clock.advance(0);
        ASSERT_TRUE(player->isRecovering());
        // The pause ends while the recovery is still held at its gate, so it does not wait for it.
        ASSERT_TRUE(finish(player->pause()));
        engine.openGates();
        clock.advance(0);
        EXPECT_FALSE(player->isRecovering());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(engine.playing);
        EXPECT_EQ(engine.calls, c.calls);
        // The next play goes on from where the song was.
        engine.stalled = false;
        engine.calls.clear();
        ASSERT_TRUE(finish(player->play()));
        EXPECT_TRUE(player->isPlaying());
        // Both cases resume at 500 ms, also the one in which the recovery never sent the song to
        // the engine again.
        EXPECT_EQ(player->position(), 500ms);
        engine.calls.clear();
    }
}

}  // namespace
}  // namespace orlun::testing
