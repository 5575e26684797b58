/*
 * Drives timers and a coroutine from a ManualClock whose time moves only through advance(), so due
 * times are checked to the millisecond without real waiting. The first two tests fix the clock's
 * own order and the time its callbacks see; the others build ClockTimer and sleepFor on it. The
 * clock is declared before whatever refers to it, so it outlives them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"

using namespace orlun;

TEST(ManualClock, FiresDueTimersInOrderWithTimeAtDue) {
    ManualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    clock.startTimer(300, [&] { fired.push_back({3, clock.elapsedMs()}); });
    clock.startTimer(100, [&] { fired.push_back({1, clock.elapsedMs()}); });
    clock.startTimer(100, [&] { fired.push_back({2, clock.elapsedMs()}); });
    const auto cancelled = clock.startTimer(200, [&] { fired.push_back({99, 0}); });
    clock.cancelTimer(cancelled);

    clock.advance(99);
    EXPECT_TRUE(fired.empty());
    // Time goes from 99 to 349, passing 100 and 300. Callbacks see their own due time, not the
    // target of the advance, and timers due together fire in the order they were started.
    clock.advance(250);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], (std::pair<int, qint64>{1, 100}));
    EXPECT_EQ(fired[1], (std::pair<int, qint64>{2, 100}));
    EXPECT_EQ(fired[2], (std::pair<int, qint64>{3, 300}));
    EXPECT_EQ(clock.elapsedMs(), 349);
    EXPECT_EQ(clock.nowMs(), 1349);
}

TEST(ManualClock, TimersStartedByCallbacksFireWithinTheSameAdvance) {
    ManualClock clock;
    std::vector<qint64> at;
    std::function<void()> tick = [&] {
        at.push_back(clock.elapsedMs());
        if (at.size() < 3) clock.startTimer(50, tick);
    };
    clock.startTimer(50, tick);
    clock.advance(1000);
    EXPECT_EQ(at, (std::vector<qint64>{50, 100, 150}));
}

TEST(ClockTimer, RepeatsUntilStoppedAndRestartReplaces) {
    ManualClock clock;
    int ticks = 0;
    ClockTimer timer(clock);
    // The advance has room for ten ticks; stopping from inside the third callback has to prevent
    // the other seven.
    timer.startRepeating(100, [&] {
        if (++ticks == 3) timer.stop();
    });
    clock.advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.isActive());

    int first = 0, second = 0;
    timer.start(400, [&] { ++first; });
    clock.advance(300);
    timer.start(400, [&] { ++second; });  // a debounce: the earlier shot never fires
    // Counted from the first start, this reaches 699: past the first shot's 400, one short of the
    // second's 700.
    clock.advance(399);
    EXPECT_EQ(first + second, 0);
    clock.advance(1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(ClockTimer, DestroyedTimerNeverFires) {
    ManualClock clock;
    int fired = 0;
    {
        ClockTimer timer(clock);
        timer.start(10, [&] { ++fired; });
    }
    clock.advance(100);
    EXPECT_EQ(fired, 0);
    // The clock must have let go of the timer as well, not just have kept its callback silent.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(SleepFor, ResumesOnlyWhenManualTimeReachesTheDelay) {
    ManualClock clock;
    int stage = 0;
    auto task = [](ManualClock& c, int& s) -> QCoro::Task<> {
        s = 1;
        co_await sleepFor(c, 500);
        s = 2;
    }(clock, stage);
    // The coroutine runs at once up to its first suspension, before any advance.
    EXPECT_EQ(stage, 1);
    clock.advance(499);
    EXPECT_EQ(stage, 1);
    clock.advance(1);
    EXPECT_EQ(stage, 2);
}
