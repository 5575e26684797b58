/*
 * Maps animation progress to eased values, either by solving a cubic Bézier numerically or with
 * the closed smoothstep polynomial.
 */
#include "ui/turntables/cubic_curve.h"

#include <algorithm>
#include <cmath>

namespace orlun {

namespace {
double bezier(double p1, double p2, double m) noexcept {
    return 3 * p1 * (1 - m) * (1 - m) * m + 3 * p2 * (1 - m) * m * m + m * m * m;
}
}  // namespace

const CubicCurve CubicCurve::easeOut{0.0, 0.0, 0.58, 1.0};
const CubicCurve CubicCurve::easeOutCubic{0.215, 0.61, 0.355, 1.0};
const CubicCurve CubicCurve::easeInCubic{0.55, 0.055, 0.675, 0.19};
const CubicCurve CubicCurve::easeInQuad{0.55, 0.085, 0.68, 0.53};

double CubicCurve::at(double t) const noexcept {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0) return t;
    double lo = 0, hi = 1;
    // Bisection needs x to grow with m, which holds while a and c lie in 0..1. For easeOut at t =
    // 0.5, m = 0.5 gives x = 0.3425, too small, so the search moves to the upper half.
    for (int i = 0; i < 64; ++i) {
        const double mid = (lo + hi) / 2;
        const double x = bezier(a, c, mid);
        if (std::abs(t - x) < 0.001) return bezier(b, d, mid);
        if (x < t) lo = mid;
        else hi = mid;
    }
    return bezier(b, d, (lo + hi) / 2);
}

double smoothstep(double t) noexcept {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace orlun
