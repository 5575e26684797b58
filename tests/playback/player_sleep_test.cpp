// The sleep timer: its fade over the last 8 s in 100 ms steps, the pause at its end, and
// how pausing, cancelling and the stop at the end of the song interact with it.

#include "player_fixture.h"

namespace orlun::testing {
namespace {

using PlayerSleep = PlayerFixture;

// Volume set at clock time `ms`, or -1 when none was set then.
double volumeAt(const FakeAudioEngine& engine, qint64 ms) {
    double v = -1;
    for (const auto& [at, value] : engine.volumeLog) {
        if (at == ms) v = value;
    }
    return v;
}

TEST_F(PlayerSleep, TimerFadesOverItsLastEightSecondsThenPausesAndRestoresTheVolume) {
    struct Case {
        std::chrono::milliseconds after;
        qint64 fadeFrom;  // clock ms at which the fade begins
    } cases[] = {{60s, 52'000}, {8s, 0}, {5s, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        playing("a b", 0);
        engine.volumeLog.clear();
        const qint64 t0 = clock.elapsedMs();
        const qint64 wall0 = clock.nowMs();
        player->setSleepTimer(c.after);
        EXPECT_EQ(player->sleepAt(), wall0 + c.after.count());
        EXPECT_EQ(player->sleepFor(), c.after);
        engine.volumeLog.clear();  // the setting itself restores the volume to 1

        clock.advance(c.fadeFrom + 99);
        EXPECT_TRUE(engine.volumeLog.empty());
        EXPECT_EQ(player->isSleepFading(), true);
        clock.advance(1);
        EXPECT_DOUBLE_EQ(volumeAt(engine, t0 + c.fadeFrom + 100), 1.0 - 100.0 / 8000.0);
        clock.advance(3900);
        EXPECT_DOUBLE_EQ(volumeAt(engine, t0 + c.fadeFrom + 4000), 0.5);
        clock.advance(3999);
        EXPECT_TRUE(engine.playing);
        EXPECT_FALSE(engine.calls.contains("pause"));

        clock.advance(1);  // 8 s into the fade
        clock.advance(0);
        EXPECT_EQ(engine.calls, QStringList({"pause"}));
        EXPECT_FALSE(engine.playing);
        ASSERT_GE(engine.volumeLog.size(), 2u);
        EXPECT_EQ(engine.volumeLog[engine.volumeLog.size() - 2].second, 0.0);
        EXPECT_EQ(engine.volume, 1.0);
        EXPECT_EQ(player->sleepAt(), std::nullopt);
        EXPECT_EQ(player->sleepFor(), std::nullopt);
        EXPECT_FALSE(player->isSleepFading());
        const size_t steps = engine.volumeLog.size();
        clock.advance(10'000);
        EXPECT_EQ(engine.volumeLog.size(), steps);
    }
}

TEST_F(PlayerSleep, PausingCancelsTheTimerOnlyOnceTheFadeHasBegun) {
    struct Case {
        qint64 pauseAt;
        bool keepsTimer;
        QStringList callsAt60s;
    } cases[] = {
        {20'000, true, {"pause", "pause"}},  // the timer still pauses at its end
        {55'000, false, {"pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pauseAt);
        playing("a b", 0);
        const qint64 t0 = clock.elapsedMs();
        player->setSleepTimer(60s);
        clock.advance(c.pauseAt);
        ASSERT_TRUE(finish(player->pause()));
        EXPECT_EQ(player->sleepAt().has_value(), c.keepsTimer);
        if (!c.keepsTimer) {
            EXPECT_EQ(engine.volume, 1.0);
        }
        clock.advance(t0 + 60'000 - clock.elapsedMs());
        clock.advance(0);
        EXPECT_EQ(engine.calls, c.callsAt60s);
        EXPECT_EQ(engine.volume, 1.0);
        player->setSleepTimer(std::nullopt);
    }
}

TEST_F(PlayerSleep, CancellingMidFadeRestoresTheVolumeAndKeepsPlaying) {
    playing("a b", 0);
    player->setSleepTimer(10s);
    clock.advance(6000);
    ASSERT_LT(engine.volume, 0.6);
    player->setSleepTimer(std::nullopt);
    EXPECT_EQ(engine.volume, 1.0);
    EXPECT_EQ(player->sleepAt(), std::nullopt);
    clock.advance(20'000);
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_EQ(engine.volume, 1.0);
}

TEST_F(PlayerSleep, TimerAndStopAtTheEndOfTheSongCancelEachOther) {
    playing("a b", 0);
    player->setSleepTimer(30min);
    ASSERT_TRUE(finish(player->setSleepEndOfTrack(true)));
    EXPECT_EQ(player->sleepAt(), std::nullopt);
    EXPECT_TRUE(player->sleepEndOfTrack());
    EXPECT_TRUE(engine.stopAfterCurrent);

    player->setSleepTimer(15min);
    clock.advance(0);
    EXPECT_FALSE(player->sleepEndOfTrack());
    EXPECT_FALSE(engine.stopAfterCurrent);
    EXPECT_TRUE(player->sleepAt().has_value());
    EXPECT_EQ(engine.calls,
              QStringList({"setStopAfterCurrent on", "setStopAfterCurrent off"}));

    // Neither was running a fade, so nothing pauses.
    clock.advance(14 * 60'000);
    EXPECT_FALSE(engine.calls.contains("pause"));
    EXPECT_EQ(engine.volume, 1.0);
}

}  // namespace
}  // namespace orlun::testing
