// Letting go of files for a rewrite: which files are held, what stops, and what resumes.

#include "player_fixture.h"

namespace orlun::testing {
namespace {

// Puts the player into a known state, runs an action under withFilesReleased and compares the
// engine's call log at three moments: while the action runs, right after it, and some time later.
class PlayerRelease : public PlayerFixture {
protected:
    enum class Before { playing, paused, introPending };

    // Leaves song b, index 1 of a, b, c, current in each state. The delayed case stops 500 ms into
    // a 1250 ms delay, so the start is still 750 ms away when a test takes over.
    void prepare(Before state) {
        if (state == Before::introPending) {
            Player::PlayOptions options;
            options.delay = 1250ms;
            playing("a b c", 1, options);
            clock.advance(500);
            return;
        }
        playing("a b c", 1);
        // A position other than zero lets the tests tell a resume at 42000ms from a fresh start at
        // 0ms.
        ASSERT_TRUE(finish(player->seek(42s)));
        if (state == Before::paused) {
            ASSERT_TRUE(finish(player->pause()));
        }
        // Drops the calls made by the setup, so the expected lists hold only what the release
        // itself asks for.
        engine.calls.clear();
    }

    // What the engine looked like while the action ran.
    struct During {
        QStringList calls;
        bool songLoaded = false;
        QSet<QString> held;
    };

    // An action that takes 300 ms of virtual time, like a tag write.
    std::function<QCoro::Task<int>()> rewrite(During& seen, bool fail = false) {
        // The coroutine reads its captures through the closure, also after the sleep, so the
        // std::function has to live until the action has finished. The captured reference likewise
        // needs the caller's During to outlive it.
        return [this, &seen, fail]() -> QCoro::Task<int> {
            seen.calls = engine.calls;
            seen.songLoaded = engine.loaded.has_value();
            seen.held = engine.held;
            // The log was copied just before; emptying it here leaves only the calls made after
            // the action began, which are the release and a possible restart.
            engine.calls.clear();
            co_await orlun::sleepFor(clock, 300);
            if (fail) throw ArgumentError(QStringLiteral("write failed"));
            co_return 7;
        };
    }
};

TEST_F(PlayerRelease, HoldsTheGivenFilesAndResumesOnlyWhatWasPlaying) {
    struct Case {
        const char* what;
        Before state;
        QStringList paths;
        QStringList during;
        bool loadedDuring;
        QStringList after;
    } cases[] = {
        {"the playing song", Before::playing, {"/music/b.mp3"},
         {"stop", "holdFiles /music/b.mp3"}, false,
         {"releaseFiles /music/b.mp3", "playQueue a,b,c @1 42000ms"}},
        {"a backslash is a file-name character, not a separator", Before::playing,
         {"/music\\b.mp3"}, {"holdFiles /music\\b.mp3"}, true, {"releaseFiles /music\\b.mp3"}},
        {"the paused song stays stopped", Before::paused, {"/music/b.mp3"},
         {"stop", "holdFiles /music/b.mp3"}, false, {"releaseFiles /music/b.mp3"}},
        {"other songs only", Before::playing, {"/music/c.mp3", "/music/x.mp3"},
         {"holdFiles /music/c.mp3,/music/x.mp3"}, true,
         {"releaseFiles /music/c.mp3,/music/x.mp3"}},
        {"a path differing in case is another file", Before::playing, {"/Music/b.mp3"},
         {"holdFiles /Music/b.mp3"}, true, {"releaseFiles /Music/b.mp3"}},
        {"a delayed start of the song starts after the rewrite", Before::introPending,
         {"/music/b.mp3"}, {"holdFiles /music/b.mp3"}, false,
         {"releaseFiles /music/b.mp3", "playQueue a,b,c @1 0ms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.state);
        During seen;
        auto answer = launch(player->withFilesReleased<int>(c.paths, rewrite(seen)));
        // Moves no virtual time, so the action has recorded its view but still has its 300 ms to
        // wait.
        clock.advance(0);
        EXPECT_EQ(seen.calls, c.during);
        EXPECT_EQ(seen.songLoaded, c.loadedDuring);
        // A QSet has no fixed order, so the held paths are sorted before they are joined.
        QStringList held(seen.held.begin(), seen.held.end());
        held.sort();
        // In each row the last call before the action is holdFiles. Cutting at the first space
        // leaves its path list, such as "/music/c.mp3,/music/x.mp3", which must equal what the
        // engine holds.
        EXPECT_EQ(held.join(u','), c.during.last().section(u' ', 1));
        EXPECT_FALSE(answer->has_value());

        clock.advance(300);
        clock.advance(0);
        EXPECT_EQ(*answer, 7);
        EXPECT_EQ(engine.calls, c.after);
        EXPECT_TRUE(engine.held.isEmpty());
        // The delayed start does not wait out its delay: 500 + 300 = 800 ms have passed of 1250,
        // yet the song has been started and nothing is pending.
        EXPECT_FALSE(player->isIntroPending());
        engine.calls.clear();
        // Goes well past the original 1250 ms, so a timer left behind would show up as a second
        // playQueue.
        clock.advance(5000);  // nothing more starts later
        EXPECT_TRUE(engine.calls.isEmpty());
    }
}

TEST_F(PlayerRelease, PausedSongShowsItsParkedPositionAndPlaysOnFromIt) {
    prepare(Before::paused);
    During seen;
    auto answer = launch(player->withFilesReleased<int>({"/music/b.mp3"}, rewrite(seen)));
    clock.advance(300);
    clock.advance(0);
    ASSERT_EQ(*answer, 7);
    // The engine has no song to report on, so the 42 s checked next must be kept by the player.
    EXPECT_FALSE(engine.loaded.has_value());
    EXPECT_EQ(player->position(), std::chrono::microseconds(42s));
    EXPECT_FALSE(player->isPlaying());
    engine.calls.clear();
    ASSERT_TRUE(finish(player->play()));
    // The song has to be queued again at its parked position, since a plain resume would find
    // nothing loaded.
    EXPECT_EQ(engine.calls, QStringList({"playQueue a,b,c @1 42000ms"}));
    EXPECT_EQ(player->position(), std::chrono::microseconds(42s));
}

TEST_F(PlayerRelease, FailureOfTheActionIsPassedOnAfterTheSongResumes) {
    prepare(Before::playing);
    During seen;
    QStringList callsWhenFailed;
    QString failure;
    auto task = player->withFilesReleased<int>({"/music/b.mp3"}, rewrite(seen, true));
    // This lambda captures nothing because its closure is a temporary that is gone while the
    // coroutine still sleeps. Parameters are kept in the coroutine's own frame, and the references
    // point to locals of the test.
    [](QCoro::Task<int> t, FakeAudioEngine& e, QStringList& calls,
       QString& message) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const ArgumentError& err) {
            // Copying the log at the moment of the catch proves the order: files released and song
            // restarted before the caller sees the exception.
            calls = e.calls;
            message = err.message();
        }
    }(std::move(task), engine, callsWhenFailed, failure);
    clock.advance(300);
    clock.advance(0);
    EXPECT_EQ(failure, "write failed");
    EXPECT_EQ(callsWhenFailed,
              QStringList({"releaseFiles /music/b.mp3", "playQueue a,b,c @1 42000ms"}));
    EXPECT_TRUE(engine.held.isEmpty());
}

// With an empty queue there is nothing to stop or resume, but the files are still held and
// released around the action.
TEST_F(PlayerRelease, WorksWithoutAnythingQueued) {
    During seen;
    std::function<QCoro::Task<void>()> action = []() -> QCoro::Task<void> { co_return; };
    ASSERT_TRUE(finish(player->withFilesReleased<void>({"/music/a.mp3"}, action)));
    EXPECT_EQ(engine.calls,
              QStringList({"holdFiles /music/a.mp3", "releaseFiles /music/a.mp3"}));
}

}  // namespace
}  // namespace orlun::testing
