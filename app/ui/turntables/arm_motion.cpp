/*
 * Eases an angle towards its target by elapsed time, so the speed does not depend on the frame
 * rate.
 */
#include "ui/turntables/arm_motion.h"

#include <algorithm>
#include <cmath>

namespace orlun {

double ArmMotion::target(const ArmAngles& angles, bool playing, double progress) noexcept {
    if (!playing) return angles.rest;
    if (!std::isfinite(progress)) progress = 0;
    return angles.start + (angles.end - angles.start) * std::clamp(progress, 0.0, 1.0);
}

bool ArmMotion::tick(qint64 elapsedMs, bool playing, bool* moved) noexcept {
    const double dt = _lastTick ? double(elapsedMs - *_lastTick) / 1000.0 : 1.0 / 60.0;
    _lastTick = elapsedMs;
    const double before = _deg;
    bool keep = true;
    if (std::abs(_target - _deg) >= settle) {
        // A 1/60 s frame covers about 8.8% of the gap: 10 degrees away moves 0.88.
        _deg += (_target - _deg) * (1 - std::exp(-dt / timeConstant));
    } else {
        // Snaps the last bit, since the easing alone only nears the target.
        _deg = _target;
        keep = playing;
    }
    if (moved) *moved = _deg != before;
    return keep;
}

}  // namespace orlun
