#pragma once
// Sweep gradients that run clockwise on screen. QConicalGradient runs counter-clockwise, so
// the stops are mirrored (t -> 1 - t) and the start angle negated. Thread: any.

#include <QConicalGradient>
#include <QGradientStops>
#include <QList>
#include <QPointF>
#include <QRgb>

namespace orlun {

// A full-circle sweep around `center` whose position 0 lies `startDeg` degrees clockwise
// from three o'clock and whose positions grow clockwise. noexcept beyond allocation.
QConicalGradient clockwiseSweep(QPointF center, double startDeg, const QGradientStops& stops);

// The turned-metal shader: the colours evenly spaced over the full circle, the first at
// `startDeg` measured clockwise from twelve o'clock. Lists end with their first colour so
// the seam does not show. `radius` only bounds the square the sweep is laid over.
QConicalGradient conicAt(const QList<QRgb>& colors, QPointF center, double startDeg,
                         double radius);

}  // namespace orlun
