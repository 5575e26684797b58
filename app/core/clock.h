#pragma once
// The time seam: wall-clock "now", a monotonic stopwatch and one-shot timers.
// Production uses SystemClock (QTimer, QElapsedTimer); tests use ManualClock and move
// time by hand. Thread: main thread only.

#include <QtGlobal>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

#include <qcoro/qcorotask.h>

namespace orlun {

class Clock {
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    // Wall-clock milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
    // Monotonic milliseconds since an arbitrary start; never goes back.
    virtual qint64 elapsedMs() const = 0;
    // Runs fn once after delayMs (0 = on the next turn of the loop). Never fires
    // synchronously inside startTimer.
    virtual TimerId startTimer(qint64 delayMs, std::function<void()> fn) = 0;
    // Stops a pending timer; unknown or fired ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;

    // The process-wide system clock.
    static Clock& system();
};

// A timer owned by an object: stops itself when destroyed or restarted.
class ClockTimer {
public:
    explicit ClockTimer(Clock& clock = Clock::system()) : _clock(&clock) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // One shot after delayMs; a running timer is replaced.
    void start(qint64 delayMs, std::function<void()> fn);
    // Every periodMs until stopped (the callback may stop or restart it).
    void startRepeating(qint64 periodMs, std::function<void()> fn);
    void stop();
    bool isActive() const noexcept { return _id != 0; }
    Clock& clock() const noexcept { return *_clock; }

private:
    void arm();
    Clock* _clock;
    Clock::TimerId _id = 0;
    qint64 _period = 0;
    std::shared_ptr<std::function<void()>> _fn;
};

// co_await sleepFor(clock, ms): resumes on the main loop after ms of that clock's time.
QCoro::Task<> sleepFor(Clock& clock, qint64 ms);

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    qint64 nowMs() const override;
    qint64 elapsedMs() const override;
    TimerId startTimer(qint64 delayMs, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

// Virtual time for tests: nothing fires until advance() moves time past a timer's due time.
// Timers due at the same instant fire in the order they were started.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startNowMs = 1'700'000'000'000) : _now(startNowMs) {}
    qint64 nowMs() const override { return _now; }
    qint64 elapsedMs() const override { return _elapsed; }
    TimerId startTimer(qint64 delayMs, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;

    // Moves time forward by ms, firing due timers in order (timers they start fire too
    // when due within the span). Time at each callback equals its due time.
    void advance(qint64 ms);
    // Sets the wall clock (e.g. a jump backwards) without touching the monotonic time.
    void setNowMs(qint64 now) { _now = now; }
    int pendingTimers() const noexcept { return int(_timers.size()); }

private:
    struct Key {
        qint64 due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    qint64 _now;
    qint64 _elapsed = 0;
    TimerId _next = 1;
    std::map<Key, std::function<void()>> _timers;
};

}  // namespace orlun
