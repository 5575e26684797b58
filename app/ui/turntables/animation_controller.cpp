/*
 * Moves a value towards 1 by frame callbacks. A nonzero _tick marks a run, and each new run or set
 * value first drops the old subscription.
 */
#include "ui/turntables/animation_controller.h"

#include <algorithm>

#include "widgets/animation_gate.h"
#include "widgets/frame_clock.h"

namespace orlun {

AnimationController::AnimationController(qint64 durationMs, FrameClock& frames, QObject* parent)
    : Observable(parent), _durationMs(durationMs), _frames(frames) {}

AnimationController::~AnimationController() { stop(); }

void AnimationController::setValue(double value) {
    stop();
    _value = std::clamp(value, 0.0, 1.0);
    notifyChanged();
}

void AnimationController::stop() {
    if (_tick == 0) return;
    _frames.unsubscribe(_tick);
    _tick = 0;
}

void AnimationController::forward() {
    stop();
    if (_durationMs <= 0 || _value >= 1 || !AnimationGate::instance().allowed()) {
        _value = 1;
        notifyChanged();
        Q_EMIT completed();
        return;
    }
    _from = _value;
    _startMs = _frames.clock().elapsedMs();
    _tick = _frames.subscribe(this, [this](qint64 ms) { frame(ms); });
    notifyChanged();
}

void AnimationController::frame(qint64 ms) {
    // From 0.25 with a duration of 1000 ms, 300 ms later gives 0.55.
    const double v = _from + double(ms - _startMs) / double(_durationMs);
    _value = std::min(v, 1.0);
    // Ends the run before notifying, so listeners see animating() as false at 1. The value is read
    // again afterwards because a listener may have set it back.
    if (_value >= 1) stop();
    notifyChanged();
    if (_value >= 1) Q_EMIT completed();
}

}  // namespace orlun
