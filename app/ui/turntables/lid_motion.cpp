/*
 * Computes the lid's angle and the thud from a start angle and a progress of 0 to 1. move() takes
 * the present angle as the new start and resets the clock, advance() moves progress on and may
 * start the thud, and deg() and thudY() only read.
 */
#include "ui/turntables/lid_motion.h"

#include <algorithm>
#include <cmath>

#include "ui/turntables/cubic_curve.h"

namespace orlun {

namespace {
constexpr CubicCurve lidOpenCurve{0.3, 0.7, 0.25, 1.12};
constexpr CubicCurve lidCloseCurve{0.5, 0, 0.9, 0.4};
constexpr double openWait = 250.0 / 900.0;
constexpr double closeTurn = 0.72;
constexpr double pastShut = -1.5;
}  // namespace

LidMotion::LidMotion(bool open) noexcept : _open(open), _start(open ? openDeg : 0) {}

double LidMotion::deg(bool reduceMotion) const noexcept {
    const double a = _start;
    const double v = _v;
    if (_open) {
        if (v <= openWait) return a;
        return a + (openDeg - a) * lidOpenCurve.at((v - openWait) / (1 - openWait));
    }
    if (reduceMotion) return a * (1 - CubicCurve::easeOut.at(v));
    if (v < closeTurn) return a + (pastShut - a) * lidCloseCurve.at(v / closeTurn);
    // The last 28 % of a close rises from -1.5 degrees at v = 0.72 back to 0 at v = 1.
    return CubicCurve::easeOut.at((v - closeTurn) / (1 - closeTurn)) * -pastShut + pastShut;
}

void LidMotion::move(bool open) noexcept {
    if (open == _open) return;  // moving that way, or arrived there
    // Must be read before _open and _start change, since deg() depends on both; this lets a
    // reversal continue from the present angle.
    const double a = deg(_reduce);
    _open = open;
    _start = a;
    if (!open && std::abs(a) < 1) {
        _start = 0;
        // Full progress makes advance() return early, so this close has no thud.
        _v = 1;
        return;
    }
    _v = 0;
    _elapsed = 0;
}

void LidMotion::advance(double ms, bool reduceMotion) noexcept {
    _reduce = reduceMotion;
    // The thud is aged before the motion, so one started below keeps time 0 for its first frame.
    if (_thud >= 0) {
        _thud += ms;
        if (_thud >= thudMs) _thud = -1;
    }
    if (_v >= 1) return;
    _elapsed += ms;
    _v = std::min(1.0, _elapsed / (_open ? openMs : closeMs));
    if (_v >= 1 && !_open && _start > 5 && !reduceMotion) _thud = 0;
}

double LidMotion::thudY() const noexcept {
    if (_thud < 0) return 0;
    const double u = CubicCurve::easeOut.at(_thud / thudMs);
    // The drop reaches 2.5 units at an eased progress of 0.35 and uses the other 0.65 to return.
    if (u < 0.35) return u * thudDrop / 0.35;
    return (1 - (u - 0.35) / 0.65) * thudDrop;
}

}  // namespace orlun
