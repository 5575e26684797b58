#pragma once
// The event loop's longest stall, and the machine's noise floor beside it.
//
// StallWatch ticks a 1 ms timer on the loop: the largest gap between two ticks is the
// longest time the loop did not get back to its timers. SleepLoop is a thread sleeping 1 ms
// at a time: its longest wake-up delay is what the machine alone costs a waiting thread
// over the same period (the noise floor of the stall figure).
//
// With ORLUN_BENCH_STALL_LIST=<ms> set, every gap longer than that is listed on stderr with
// its end (CLOCK_MONOTONIC seconds, as `perf record -k CLOCK_MONOTONIC` stamps samples) and
// the CPU time the loop's thread spent in it: a gap with little CPU is the machine's, not
// the program's.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <time.h>

namespace orlun::bench {

class StallWatch {
public:
    // `counts` (optional) is asked at each tick whether the gap that ends there counts; it
    // is given whether the previous tick's `during` held, so that a gap counts when it
    // began while that state held.
    StallWatch() {
        bool listed = false;
        const int listMs = qEnvironmentVariableIntValue("ORLUN_BENCH_STALL_LIST", &listed);
        _listNs = listed && listMs > 0 ? qint64(listMs) * 1'000'000 : -1;
        _ticker.setTimerType(Qt::PreciseTimer);
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            const qint64 gap = _tick.nsecsElapsed();
            if (_listNs >= 0) list(gap);
            _longestNs = std::max(_longestNs, gap);
            if (_wasDuring) _longestDuringNs = std::max(_longestDuringNs, gap);
            _wasDuring = _during && _during();
            ++_ticks;
            _tick.restart();
        });
    }
    // The state whose stalls are counted apart (longestDuringNs).
    void setDuring(std::function<bool()> during) { _during = std::move(during); }
    // Starts a new measurement (the longest stalls start from zero).
    void start() {
        _wasDuring = false;
        _cpuAtTick = nowNs(CLOCK_THREAD_CPUTIME_ID);
        _longestNs = 0;
        _longestDuringNs = 0;
        _tick.start();
        _ticker.start();
    }
    // Runs the loop to the next tick, then stops: a long step that ended what was waited
    // for counts too (its gap ends only at the next tick).
    void stop() {
        for (const qint64 ticks = _ticks; _ticks == ticks;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        _ticker.stop();
        _wasDuring = false;
    }
    qint64 longestNs() const { return _longestNs; }
    qint64 longestDuringNs() const { return _longestDuringNs; }

private:
    static qint64 nowNs(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    void list(qint64 gap) {
        const qint64 cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        if (gap > _listNs) {
            std::fprintf(stderr, "stall %.6f s: %.3f ms, %.3f ms CPU of the loop's thread%s\n",
                         double(nowNs(CLOCK_MONOTONIC)) / 1e9, double(gap) / 1e6, double(cpu - _cpuAtTick) / 1e6,
                         _wasDuring ? " (during)" : "");
        }
        _cpuAtTick = cpu;
    }

    QTimer _ticker;
    qint64 _listNs = -1;
    qint64 _cpuAtTick = 0;  // the loop thread's CPU time at the last tick
    QElapsedTimer _tick;
    std::function<bool()> _during;
    bool _wasDuring = false;
    qint64 _longestNs = 0;
    qint64 _longestDuringNs = 0;
    qint64 _ticks = 0;
};

class SleepLoop {
public:
    ~SleepLoop() { stop(); }
    void start() {
        _stop = false;
        _longestNs = 0;
        _thread = std::thread([this] {
            QElapsedTimer timer;
            while (!_stop.load()) {
                timer.start();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                _longestNs = std::max<qint64>(_longestNs.load(), timer.nsecsElapsed() - 1'000'000);
            }
        });
    }
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    qint64 longestNs() const { return _longestNs.load(); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<qint64> _longestNs{0};
    std::thread _thread;
};

}  // namespace orlun::bench
