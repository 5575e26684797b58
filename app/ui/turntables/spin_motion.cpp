/*
 * Advances a phase in turns by frame time multiplied by the present speed. One call picks the
 * target and restarts the ramp, and the tick then moves the speed, adds to the phase and says
 * whether more frames are needed.
 */
#include "ui/turntables/spin_motion.h"

#include <cmath>
#include <numbers>

#include "ui/turntables/cubic_curve.h"

namespace orlun {

namespace {
double wrapTurn(double v) noexcept {
    v = std::fmod(v, 1.0);
    // fmod keeps the sign, so -0.25 becomes 0.75.
    return v < 0 ? v + 1.0 : v;
}
}  // namespace

bool SpinMotion::set(bool on, bool immediate, double rampMs) noexcept {
    const double target = on ? 1.0 : 0.0;
    if (target == _target && !immediate) return false;
    // A reversal halfway through a ramp continues from the speed reached, without a jump.
    _rampStart = _speed;
    _target = target;
    _rampElapsed = 0;
    _rampMs = immediate ? 0 : rampMs;
    if (_rampMs <= 0) _speed = _target;
    return true;
}

bool SpinMotion::tick(qint64 elapsedMs) noexcept {
    const double dt = _lastTick ? double(elapsedMs - *_lastTick) / 1000.0 : 0.0;
    _lastTick = elapsedMs;
    if (_speed != _target && _rampMs > 0) {
        _rampElapsed += dt * 1000.0;
        const double t = std::clamp(_rampElapsed / _rampMs, 0.0, 1.0);
        _speed = _rampStart + (_target - _rampStart) * smoothstep(t);
    }
    if (_speed > 0) {
        _phase = wrapTurn(_phase + dt / turnSeconds * _speed);
        return true;
    }
    return _target != 0;
}

void SpinMotion::fold(double angle) noexcept {
    _phase = wrapTurn(_phase + angle / (2 * std::numbers::pi));
}

}  // namespace orlun
