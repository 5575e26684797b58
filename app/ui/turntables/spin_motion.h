#pragma once
// SpinMotion: the record's turning. A phase in turns (0..1) advanced by the frame time at a
// speed factor (0..1, one turn in 1.8 s at full speed); starting and stopping ramp the speed
// with a smoothstep over a given length (0 = jump). The owner ticks it with the frame
// clock's time while it asks to. Thread: main thread; noexcept throughout.

#include <QtGlobal>
#include <optional>

namespace orlun {

class SpinMotion {
public:
    static constexpr double turnSeconds = 1.8;
    static constexpr double startRampMs = 380;
    static constexpr double stopRampMs = 450;

    // Sets the target speed (1 on, 0 off); `rampMs` 0 (or `immediate`) jumps. The same
    // target again changes nothing unless `immediate`. Answers whether anything changed:
    // the owner then starts its ticker when it is not running (forgetting the last tick).
    bool set(bool on, bool immediate, double rampMs) noexcept;
    // One frame at `elapsedMs` of the frame clock; answers whether to keep ticking.
    bool tick(qint64 elapsedMs) noexcept;
    // Forgets the previous frame's time (the next tick advances nothing).
    void forgetLastTick() noexcept { _lastTick.reset(); }

    // Folds a scratch angle (radians) into the phase, kept in 0..1.
    void fold(double angle) noexcept;

    double phase() const noexcept { return _phase; }
    void setPhase(double phase) noexcept { _phase = phase; }
    double speed() const noexcept { return _speed; }
    double target() const noexcept { return _target; }

private:
    double _phase = 0;
    double _speed = 0;
    double _rampStart = 0;
    double _target = 0;
    double _rampMs = 0;
    double _rampElapsed = 0;
    std::optional<qint64> _lastTick;
};

}  // namespace orlun
