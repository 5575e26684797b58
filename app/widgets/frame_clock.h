#pragma once
// Frame ticks for animations: one 16 ms timer on the injectable clock that runs only while
// something subscribes. A subscriber gets the clock's monotonic time at each tick. The
// process uses shared(); tests install a clock of their own with setShared().
// Thread: main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

#include "core/clock.h"

namespace orlun {

class FrameClock {
public:
    using Id = quint64;
    static constexpr qint64 frameMs = 16;

    explicit FrameClock(Clock& clock);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    Clock& clock() const noexcept { return _timer.clock(); }
    // Calls `tick` at every frame while `owner` lives, until unsubscribe().
    Id subscribe(QObject* owner, std::function<void(qint64 nowMs)> tick);
    void unsubscribe(Id id);
    bool running() const noexcept { return _timer.isActive(); }
    int subscribers() const noexcept { return int(_subs.size()); }

    static FrameClock& shared();
    // Replaces the shared instance (tests); null restores the system one.
    static void setShared(FrameClock* clock);

private:
    void tick();
    struct Sub {
        QPointer<QObject> owner;
        std::function<void(qint64)> fn;
    };
    ClockTimer _timer;
    std::map<Id, Sub> _subs;
    Id _next = 1;
};

}  // namespace orlun
