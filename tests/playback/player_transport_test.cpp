// Transport: previous and next, repeat modes, the end of the queue, delayed starts, the
// finished-song stream and what the engine is asked to do for each.

#include "player_fixture.h"

namespace orlun::testing {
namespace {

using PlayerTransport = PlayerFixture;

// The limit is inclusive and exact to the microsecond: at 3000 ms song 5 gives way to song 4, at
// 3000001 us it restarts. The first song has nothing before it, so it restarts even at 1 s.
TEST_F(PlayerTransport, PreviousGoesBackOnlyWithinTheFirstThreeSeconds) {
    struct Case {
        int index;
        std::chrono::microseconds at;
        const char* call;
    } cases[] = {
        {5, 3000ms, "playQueue a,b,c,d,e,f,g @4 0ms"},
        {5, 0ms, "playQueue a,b,c,d,e,f,g @4 0ms"},
        {5, 3000001us, "seek 0ms"},
        {5, 3100ms, "seek 0ms"},
        {0, 1000ms, "seek 0ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        SCOPED_TRACE(c.at.count());
        playing("a b c d e f g", c.index);
        // Sets the position at the engine, which saves playing up to it and allows a value one
        // microsecond over the limit.
        engine.setPosition(c.at);
        ASSERT_TRUE(finish(player->previous()));
        EXPECT_EQ(engine.calls, QStringList({c.call}));
    }
}

// On the last song only repeat all moves on, wrapping to index 0. Repeat one does not hold next
// back: from b it goes to c, handed over as a queue of one, hence "c @0" rather than "a,b,c @2".
TEST_F(PlayerTransport, NextFollowsTheRepeatMode) {
    struct Case {
        int repeatSteps;  // off, all, one
        int index;
        QStringList calls;
    } cases[] = {
        {0, 2, {}},
        {2, 2, {}},
        {1, 2, {"playQueue a,b,c @0 0ms"}},
        {0, 1, {"playQueue a,b,c @2 0ms"}},
        {2, 1, {"playQueue c @0 0ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatSteps);
        SCOPED_TRACE(c.index);
        playing("a b c", c.index);
        // Cycles until the wanted mode is reached instead of a fixed number of times, so the row
        // does not depend on the mode left by the one before. Going from one to all takes two
        // steps, through off.
        while (player->loop() != LoopMode(c.repeatSteps)) {
            ASSERT_TRUE(finish(player->cycleRepeat()));
        }
        // Changing the mode may itself reach the engine; only the calls made by next are of
        // interest.
        engine.calls.clear();
        ASSERT_TRUE(finish(player->next()));
        EXPECT_EQ(engine.calls, c.calls);
    }
}

// The last song is reported as finished once in each mode. After that, off leaves the player ended
// on index 2, all wraps to index 0, and one plays c again as a queue of its own while the player's
// index stays 2.
TEST_F(PlayerTransport, TheEndOfTheQueueFollowsTheRepeatMode) {
    struct Case {
        int repeatSteps;
        QStringList calls;
        int index;
        bool ended;
    } cases[] = {
        {0, {}, 2, true},
        {1, {"playQueue a,b,c @0 0ms"}, 0, false},
        {2, {"playQueue c @0 0ms"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatSteps);
        playing("a b c", 2);
        while (player->loop() != LoopMode(c.repeatSteps)) {
            ASSERT_TRUE(finish(player->cycleRepeat()));
        }
        engine.calls.clear();
        QList<TrackRef> finished;
        // Connected anew for each row, because the slot writes to the row's own list; the
        // disconnect below has to come before that list goes out of scope.
        auto conn = QObject::connect(player.get(), &Player::trackEnded,
                                     [&](const TrackRef& t) { finished << t; });
        engine.endQueue();
        clock.advance(0);
        QObject::disconnect(conn);
        EXPECT_EQ(names(finished), "c");
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_EQ(player->index(), c.index);
        EXPECT_EQ(player->hasEnded(), c.ended);
    }
}

// Two ways to reach an end. After c, the last song, nothing follows, so play repeats index 2.
// After a, where the stop was asked for, play continues with index 1.
TEST_F(PlayerTransport, PlayAfterTheEndStartsTheFollowingSongOrTheLastAgain) {
    playing("a b c", 2);
    engine.endQueue();
    clock.advance(0);
    ASSERT_TRUE(finish(player->play()));
    EXPECT_EQ(engine.calls, QStringList({"playQueue a,b,c @2 0ms"}));

    // Stopped at the end of a song by the sleep setting: play goes on with the next one.
    playing("a b c", 0);
    ASSERT_TRUE(finish(player->setSleepEndOfTrack(true)));
    EXPECT_TRUE(engine.stopAfterCurrent);
    engine.endQueue();
    clock.advance(0);
    // The stop at the end of a song is used up by one stop: both the player's setting and the
    // engine's flag are off again.
    EXPECT_FALSE(player->sleepEndOfTrack());
    EXPECT_FALSE(engine.stopAfterCurrent);
    EXPECT_TRUE(player->hasEnded());
    // Switching the stop on and off has left entries in the log, which would spoil the exact
    // comparison below.
    engine.calls.clear();
    ASSERT_TRUE(finish(player->play()));
    EXPECT_EQ(engine.calls, QStringList({"playQueue a,b,c @1 0ms"}));
}

// The slot reads current() while the signal is being sent. If the player moved its index first,
// the text would be "a while b".
TEST_F(PlayerTransport, FinishedSongIsReportedWhileItIsStillCurrent) {
    playing("a b c", 0);
    QStringList seen;
    QObject::connect(player.get(), &Player::trackEnded, [&](const TrackRef& t) {
        seen << QStringLiteral("%1 while %2").arg(t->title, player->current()->title);
    });
    engine.advanceTo(1, true);
    engine.advanceTo(2, false);  // a start that skipped an unreadable file: nothing finished
    EXPECT_EQ(seen, QStringList({"a while a"}));
    // The index follows the engine even for a start that reports no finished song.
    EXPECT_EQ(player->index(), 2);
}

// Under repeat one the engine's index counts in its own queue of one song. Taking its 0 over as
// the player's index would jump from b to a.
TEST_F(PlayerTransport, RepeatOneKeepsTheIndexWhenTheEngineMovesOn) {
    playing("a b c", 1);
    // Two steps lead from off through all to one.
    ASSERT_TRUE(finish(player->cycleRepeat()));
    ASSERT_TRUE(finish(player->cycleRepeat()));
    ASSERT_EQ(player->loop(), LoopMode::one);
    engine.advanceTo(0, true);  // engine index 0 is the only song it holds
    EXPECT_EQ(player->index(), 1);
}

TEST_F(PlayerTransport, DelayedStartWaitsAndPlayOrPauseOverride) {
    Player::PlayOptions options;
    options.delay = 1250ms;
    options.label = QStringLiteral("アルバムから再生");
    options.name = QStringLiteral("Blue");

    // Left alone: the engine is stopped at once and the song starts after the delay.
    ASSERT_EQ(result(player->playList(list("a b c"), 1, options)), true);
    // Label, name and index already describe the new list during the delay, before the engine has
    // been given a song.
    EXPECT_EQ(player->label(), options.label);
    EXPECT_EQ(player->name(), options.name);
    EXPECT_EQ(player->index(), 1);
    EXPECT_TRUE(player->isIntroPending());
    EXPECT_EQ(engine.calls, QStringList({"stop"}));
    // One millisecond short of the delay nothing may have started; the next advance reaches
    // exactly 1250 ms.
    clock.advance(1249);
    EXPECT_EQ(engine.calls, QStringList({"stop"}));
    clock.advance(1);
    clock.advance(0);
    EXPECT_EQ(engine.calls, QStringList({"stop", "playQueue a,b,c @1 0ms"}));

    // play in the meantime starts at once, and only once.
    engine.calls.clear();
    ASSERT_EQ(result(player->playList(list("a b c"), 2, options)), true);
    clock.advance(500);
    ASSERT_TRUE(finish(player->play()));
    // In total 2500 ms since the list was given, so a delay that play had not cancelled would have
    // added a second playQueue.
    clock.advance(2000);
    EXPECT_EQ(engine.calls, QStringList({"stop", "playQueue a,b,c @2 0ms"}));

    // pause in the meantime cancels it; a later play starts at once.
    engine.calls.clear();
    ASSERT_EQ(result(player->playList(list("a b c"), 0, options)), true);
    clock.advance(500);
    ASSERT_TRUE(finish(player->pause()));
    EXPECT_FALSE(player->isIntroPending());
    // The 1250 ms mark is long past, which shows that pause dropped the start rather than
    // postponing it.
    clock.advance(5000);
    EXPECT_EQ(engine.calls, QStringList({"stop", "pause"}));
    ASSERT_TRUE(finish(player->play()));
    EXPECT_EQ(engine.calls, QStringList({"stop", "pause", "playQueue a,b,c @0 0ms"}));
}

// Toggles asked for during a start are remembered and settled at its end. The engine gets the
// queue first in each row; an odd number of toggles adds one pause, an even number adds nothing,
// so three toggles still make a single pause.
TEST_F(PlayerTransport, PauseAskedWhileASongStartsHolds) {
    // The play button toggled while the song is still starting: before the engine is asked,
    // or while the engine is still loading it.
    struct Case {
        bool engineLoading;
        int toggles;
        QStringList calls;
        bool playingAfter;
    } cases[] = {
        {false, 1, {"playQueue a,b @1 0ms", "pause"}, false},
        {true, 1, {"playQueue a,b @1 0ms", "pause"}, false},
        {false, 2, {"playQueue a,b @1 0ms"}, true},
        {true, 2, {"playQueue a,b @1 0ms"}, true},
        {true, 3, {"playQueue a,b @1 0ms", "pause"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineLoading);
        SCOPED_TRACE(c.toggles);
        engine.calls.clear();
        // Holds the engine's playQueue at a gate until openGates, which keeps the start unfinished
        // for as long as the row needs.
        if (c.engineLoading) engine.hangNext("playQueue");
        auto started = launch(player->playList(list("a b"), 1));
        if (c.engineLoading) {
            // Lets the start get as far as the engine. The rows without a gate skip this, so their
            // toggles arrive before the engine has been asked.
            clock.advance(0);
            ASSERT_EQ(engine.waitingOperations(), 1);
        }
        ASSERT_TRUE(player->isStarting());
        for (int i = 0; i < c.toggles; ++i) {
            // Answered at once, without waiting for the start; the views show it at once.
            EXPECT_TRUE(*launch(player->toggle()));
            // Starts from playing: the first toggle (i = 0) shows paused, the second playing, the
            // third paused.
            EXPECT_EQ(player->isPlaying(), i % 2 == 1);
        }
        engine.openGates();
        clock.advance(0);
        ASSERT_TRUE(started->has_value());
        EXPECT_FALSE(player->isStarting());
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_EQ(engine.playing, c.playingAfter);
        EXPECT_EQ(player->isPlaying(), c.playingAfter);
        EXPECT_EQ(player->index(), 1);
    }
}

// With a song loaded, seek is passed to the engine. After the end none is loaded, so the same seek
// starts the queue at index 1 and 30 s.
TEST_F(PlayerTransport, SeekWithoutALoadedSongStartsThereToggleFollowsPlaying) {
    playing("a b c", 1);
    ASSERT_TRUE(finish(player->seek(30s)));
    EXPECT_EQ(engine.calls, QStringList({"seek 30000ms"}));
    engine.endQueue();
    clock.advance(0);
    engine.calls.clear();
    ASSERT_TRUE(finish(player->seek(30s)));
    EXPECT_EQ(engine.calls, QStringList({"playQueue a,b,c @1 30000ms"}));

    engine.calls.clear();
    ASSERT_TRUE(finish(player->toggle()));
    ASSERT_TRUE(finish(player->toggle()));
    // The seek has loaded the song again, so toggling pauses and resumes it without a new
    // playQueue.
    EXPECT_EQ(engine.calls, QStringList({"pause", "resume"}));
}

// A start the engine turns down as stale still answers true to its caller, but must leave the
// player neither starting nor playing. A start left open would make the views wait for a song that
// never comes.
TEST_F(PlayerTransport, StaleEngineFailuresLeaveNoStartHanging) {
    engine.failNextStale("playQueue");
    ASSERT_EQ(result(player->playList(list("a b"), 0)), true);
    EXPECT_FALSE(player->isStarting());
    EXPECT_FALSE(player->isPlaying());
    // A later list is accepted.
    EXPECT_EQ(result(player->playList(list("c"), 0)), true);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(PlayerTransport, ReportsStateForTheViews) {
    int notifications = 0;
    QObject::connect(player.get(), &Observable::changed, [&] { ++notifications; });
    QVector<float> frame;
    QObject::connect(player.get(), &Player::fft, [&](const QVector<float>& f) { frame = f; });

    EXPECT_EQ(player->current(), nullptr);
    EXPECT_EQ(player->duration(), Player::Duration{0});
    playing("a b", 0);
    EXPECT_GT(notifications, 0);
    EXPECT_EQ(player->current(), song("a"));
    // While a song is loaded the engine's length counts; after the end the expected length is a
    // plain 180 s.
    EXPECT_EQ(player->duration(), engine.length);
    engine.endQueue();
    clock.advance(0);
    EXPECT_EQ(player->duration(), std::chrono::microseconds(180s));

    // Resets the count, so the check shows that one engine error makes exactly one notification.
    notifications = 0;
    engine.reportError(QStringLiteral("Couldn't load: /music/b.mp3 (missing)"));
    EXPECT_EQ(notifications, 1);
    engine.sendFrame({0.5f, 0.25f});
    EXPECT_EQ(frame, QVector<float>({0.5f, 0.25f}));
}

}  // namespace
}  // namespace orlun::testing
