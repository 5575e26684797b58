#pragma once
// CubicCurve: a unit cubic Bézier easing curve through (0, 0) and (1, 1) with the control
// points (a, b) and (c, d); the value for a progress t is found by bisecting the curve's x
// to within 0.001 and reading its y there (y may leave 0..1 for overshooting curves). The
// named curves of the motion code are constants here. Thread: any; noexcept.

namespace orlun {

struct CubicCurve {
    double a, b, c, d;

    // The curve's value at progress t (clamped to 0..1; 0 and 1 map to 0 and 1). noexcept.
    double at(double t) const noexcept;

    static const CubicCurve easeOut;
    static const CubicCurve easeOutCubic;
    static const CubicCurve easeInCubic;
    static const CubicCurve easeInQuad;
};

// t x t x (3 - 2t) for t clamped to 0..1. noexcept.
double smoothstep(double t) noexcept;

}  // namespace orlun
