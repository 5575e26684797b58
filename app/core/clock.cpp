/*
 * Runs callbacks after a delay, either on Qt timers or on virtual time moved by hand. ClockTimer
 * and sleepFor use only the Clock interface, so they work with both. A timer leaves its clock's
 * map before its callback runs, so the callback may start or cancel timers, and cancelling its own
 * id does nothing.
 */
#include "core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <unordered_map>

namespace orlun {

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

// ---- ClockTimer ----

void ClockTimer::start(qint64 delayMs, std::function<void()> fn) {
    stop();
    _period = 0;
    _fn = std::make_shared<std::function<void()>>(std::move(fn));
    // The lambda holds its own reference to the callback, so a callback that calls start again,
    // which replaces _fn, does not destroy itself while it runs. Clearing _id first makes isActive
    // false inside it.
    _id = _clock->startTimer(delayMs, [this, fn = _fn] {
        _id = 0;
        (*fn)();
    });
}

void ClockTimer::startRepeating(qint64 periodMs, std::function<void()> fn) {
    stop();
    // With a period of 0 the timer would re-arm at the same due time, and ManualClock::advance
    // could loop forever.
    _period = qMax<qint64>(1, periodMs);
    _fn = std::make_shared<std::function<void()>>(std::move(fn));
    arm();
}

void ClockTimer::arm() {
    _id = _clock->startTimer(_period, [this, fn = _fn] {
        _id = 0;
        arm();  // re-arm first so the callback may stop us
        (*fn)();
    });
}

void ClockTimer::stop() {
    if (_id != 0) {
        _clock->cancelTimer(_id);
        _id = 0;
    }
    _period = 0;
}

// ---- sleepFor ----

namespace {
struct SleepAwaiter {
    Clock& clock;
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        clock.startTimer(ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

QCoro::Task<> sleepFor(Clock& clock, qint64 ms) { co_await SleepAwaiter{clock, ms}; }

// ---- SystemClock ----

struct SystemClock::Impl {
    QElapsedTimer elapsed;
    TimerId next = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> timers;
};

SystemClock::SystemClock() : _d(std::make_unique<Impl>()) { _d->elapsed.start(); }
SystemClock::~SystemClock() {
    for (auto& [id, t] : _d->timers) delete t.data();
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }
qint64 SystemClock::elapsedMs() const { return _d->elapsed.elapsed(); }

Clock::TimerId SystemClock::startTimer(qint64 delayMs, std::function<void()> fn) {
    const TimerId id = _d->next++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        _d->timers.erase(id);
        // The timer is still emitting its own signal here, so its deletion has to wait for the
        // event loop.
        timer->deleteLater();
        fn();
    });
    _d->timers.emplace(id, timer);
    // The interval is passed as an int: -5 becomes 0, and 3,000,000,000 is capped at 2,147,483,647
    // ms.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancelTimer(TimerId id) {
    auto it = _d->timers.find(id);
    if (it == _d->timers.end()) return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    _d->timers.erase(it);
}

// ---- ManualClock ----

Clock::TimerId ManualClock::startTimer(qint64 delayMs, std::function<void()> fn) {
    const TimerId id = _next++;
    _timers.emplace(Key{_elapsed + qMax<qint64>(0, delayMs), id}, std::move(fn));
    return id;
}

void ManualClock::cancelTimer(TimerId id) {
    for (auto it = _timers.begin(); it != _timers.end(); ++it) {
        if (it->first.id == id) {
            _timers.erase(it);
            return;
        }
    }
}

// From 100, advance(50) aims for 150. A timer due at 120 moves the time to 120, and one its
// callback starts with a delay of 30 is due at 150, so it fires in this same call.
void ManualClock::advance(qint64 ms) {
    const qint64 target = _elapsed + qMax<qint64>(0, ms);
    while (!_timers.empty() && _timers.begin()->first.due <= target) {
        auto node = _timers.extract(_timers.begin());
        const qint64 step = node.key().due - _elapsed;
        _elapsed += step;
        _now += step;
        node.mapped()();
    }
    _now += target - _elapsed;
    _elapsed = target;
}

}  // namespace orlun
