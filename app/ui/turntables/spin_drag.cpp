/*
 * Turns pointer movement during a drag into an accumulated angle. Begin resets the state and picks
 * one of two modes: scratching measures the pointer's angle about the centre and returns seconds
 * for each move, while seeking follows the change in the direction of travel and returns nothing.
 * TargetMs then maps an angle to a clamped song position.
 */
#include "ui/turntables/spin_drag.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlun {

namespace {
constexpr double pi = std::numbers::pi;
double distance(QPointF a, QPointF b) noexcept { return std::hypot(a.x() - b.x(), a.y() - b.y()); }
}  // namespace

double SpinDrag::angleOf(QPointF point, QPointF centre) noexcept {
    return std::atan2(point.y() - centre.y(), point.x() - centre.x());
}

double SpinDrag::wrap(double step) noexcept {
    // One correction is enough for the difference of two atan2 results: from 3.1 to -3.1 the raw
    // step is -6.2, which becomes about +0.08.
    if (step > pi) step -= 2 * pi;
    if (step < -pi) step += 2 * pi;
    return step;
}

void SpinDrag::begin(QPointF point, QPointF centre, qint64 startMs, bool wasPlaying,
                     bool scratching, qint64 songId) noexcept {
    _centre = centre;
    _pointerAngle = angleOf(point, centre);
    _heading.reset();
    _trail = {point};
    _startMs = startMs;
    _wasPlaying = wasPlaying;
    _scratching = scratching;
    _songId = songId;
    _angle = 0.0;
}

std::optional<double> SpinDrag::update(QPointF point) noexcept {
    // Without a begun drag there is no angle to add to.
    if (!_angle) return std::nullopt;
    if (_scratching) {
        const double a = angleOf(point, _centre);
        const double step = wrap(a - _pointerAngle);
        _pointerAngle = a;
        *_angle += step;
        return step / (2 * pi) * scratchSecondsPerTurn;
    }
    // Tiny moves are dropped, as their direction would be mostly jitter.
    if (!_trail.isEmpty() && distance(point, _trail.last()) < minStep) return std::nullopt;
    _trail.append(point);
    int found = -1;
    // Searches backwards for the latest point far enough away to give a steady heading.
    for (int i = int(_trail.size()) - 2; i >= 0; --i) {
        if (distance(_trail[i], point) >= headingSpan) {
            found = i;
            break;
        }
    }
    if (found < 0) return std::nullopt;
    const QPointF from = _trail[found];
    // Older points are no longer needed, which keeps the trail short.
    _trail.erase(_trail.begin(), _trail.begin() + found);
    const double heading = std::atan2(point.y() - from.y(), point.x() - from.x());
    double step = 0;
    if (_heading) {
        step = wrap(heading - *_heading);
        // A turn of more than 120 degrees between two headings adds nothing, but the new heading
        // still becomes the base for the next step.
        if (std::abs(step) > 2 * pi / 3) step = 0;
    }
    _heading = heading;
    *_angle += step;
    return std::nullopt;
}

qint64 SpinDrag::targetMs(qint64 startMs, double angle, qint64 durationMs) noexcept {
    const double ms = double(startMs) + angle / (2 * pi) * seekSecondsPerTurn * 1000;
    // A negative duration counts as 0, so the clamp's bounds stay in order.
    return std::llround(std::clamp(ms, 0.0, double(std::max<qint64>(durationMs, 0))));
}

}  // namespace orlun
