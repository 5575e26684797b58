#include "playback/player_deadline.h"

#include <coroutine>
#include <exception>
#include <memory>

namespace orlun {

namespace {

// Shared by the operation, the timer and the waiting coroutine; whichever of the first
// two ends first settles it and resumes the waiter.
struct Race {
    std::coroutine_handle<> waiter;
    bool settled = false;
    bool timedOut = false;
    std::exception_ptr failure;
    Clock::TimerId timer = 0;
};

// Holds a plain pointer; the waiting coroutine's own shared_ptr keeps the race alive. (GCC 12
// destroys an aggregate-initialised awaiter temporary twice, so an owning member would be
// released once too often.)
struct RaceAwaiter {
    Race* race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    void await_resume() const noexcept {}
};

void settle(Race& race) {
    race.settled = true;
    if (auto waiter = std::exchange(race.waiter, {})) waiter.resume();
}

QCoro::Task<> runOperation(std::shared_ptr<Race> race, Clock* clock, QCoro::Task<> op) {
    std::exception_ptr failure;
    try {
        co_await std::move(op);
    } catch (...) {
        failure = std::current_exception();
    }
    if (race->settled) co_return;  // the time ran out first
    if (race->timer != 0) clock->cancelTimer(race->timer);
    race->failure = failure;
    settle(*race);
}

}  // namespace

QCoro::Task<bool> finishWithin(Clock& clock, qint64 limitMs, QCoro::Task<> op) {
    auto race = std::make_shared<Race>();
    // Runs eagerly; an operation that ends at once settles the race before the timer starts.
    runOperation(race, &clock, std::move(op));
    if (!race->settled) {
        race->timer = clock.startTimer(limitMs, [race] {
            race->timer = 0;
            if (race->settled) return;
            race->timedOut = true;
            settle(*race);
        });
    }
    co_await RaceAwaiter{race.get()};
    if (race->failure) std::rethrow_exception(race->failure);
    co_return !race->timedOut;
}

}  // namespace orlun
