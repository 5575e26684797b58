/*
 * Checks change notification, detached coroutines, worker calls and a lane that runs tasks one
 * after another. The timed tests sleep on a ManualClock, so a task resumes when the test advances
 * the clock and no real time has to pass. Tasks report back through captured or referenced locals,
 * which have to outlive them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/async.h"
#include "core/clock.h"
#include "core/observable.h"
#include "support/wait_for.h"

using namespace orlun;

namespace {
class Counter : public Observable {
public:
    void bump() {
        // The value changes before the signal goes out; the other way round the listener would
        // collect 0 and 1.
        ++value;
        notifyChanged();
    }
    int value = 0;
};
}  // namespace

TEST(Observable, NotifiesListenersAfterEachMutation) {
    Counter c;
    std::vector<int> seen;
    QObject::connect(&c, &Observable::changed, [&] { seen.push_back(c.value); });
    c.bump();
    c.bump();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));  // listeners see the new state
}

TEST(Async, DetachedTaskRunsToItsEndAndSwallowsFailures) {
    ManualClock clock;
    bool ran = false;
    // Clock and flag are parameters, not captures, because this closure is a temporary that dies
    // at the end of the statement while the coroutine frame keeps its parameters.
    startDetached([](ManualClock& c, bool& r) -> QCoro::Task<> {
        co_await sleepFor(c, 10);
        r = true;
        throw std::runtime_error("dropped");
    }(clock, ran));
    clock.advance(10);
    EXPECT_TRUE(ran);
}

TEST(Async, WorkerResultAndExceptionReachTheAwaiter) {
    int v = test::waitFor(runInWorker([x = 20] { return x + 22; }));
    EXPECT_EQ(v, 42);
    EXPECT_THROW(test::waitFor(runInWorker([]() -> int { throw std::runtime_error("bad"); })),
                 std::runtime_error);
}

TEST(SerialLane, RunsOperationsInCallOrderAndSurvivesFailures) {
    ManualClock clock;
    SerialLane lane;
    std::vector<std::string> log;
    auto op = [&](std::string name, qint64 ms, bool fail) {
        return [&, name, ms, fail]() -> QCoro::Task<int> {
            log.push_back(name + "+");
            co_await sleepFor(clock, ms);
            log.push_back(name + "-");
            // Throwing after the "-" entry lets a failed operation still log both of its marks.
            if (fail) throw std::runtime_error("fail");
            co_return 1;
        };
    };
    int okCount = 0;
    auto run = [&](std::function<QCoro::Task<int>()> f) -> QCoro::Task<> {
        try {
            okCount += co_await lane.run<int>(std::move(f));
        } catch (...) {
        }
    };
    // The first operation is the slowest and fails, so any overlap would put "b+" ahead of "a-".
    startDetached(run(op("a", 100, true)));
    startDetached(run(op("b", 10, false)));
    startDetached(run(op("c", 10, false)));
    EXPECT_TRUE(lane.busy());
    // The lane hands over through the event loop; drive both clocks until all ran.
    for (int i = 0; i < 50 && log.size() < 6; ++i) {
        // At 10 ms a turn "a" needs ten turns; the cap of 50 turns a stuck lane into a failed
        // comparison instead of a hang.
        clock.advance(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
    EXPECT_EQ(okCount, 2);
}
