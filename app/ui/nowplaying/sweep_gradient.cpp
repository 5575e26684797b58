/*
 * Converts clockwise colour sweeps into Qt's counter-clockwise conical gradients, with conicAt
 * spacing its colours evenly and handing them to clockwiseSweep.
 */
#include "ui/nowplaying/sweep_gradient.h"

#include <QColor>

namespace orlun {

QConicalGradient clockwiseSweep(QPointF center, double startDeg, const QGradientStops& stops) {
    QConicalGradient g(center, -startDeg);
    QGradientStops mirrored;
    mirrored.reserve(stops.size());
    // Walking backwards keeps the mirrored positions ascending: stops at 0, 0.3, 1 become 0, 0.7,
    // 1.
    for (auto it = stops.crbegin(); it != stops.crend(); ++it)
        mirrored.append({1.0 - it->first, it->second});
    g.setStops(mirrored);
    return g;
}

QConicalGradient conicAt(const QList<QRgb>& colors, QPointF center, double startDeg,
                         double /*radius*/) {
    QGradientStops stops;
    const qsizetype n = colors.size();
    // A single colour takes position 0, which avoids dividing by zero.
    for (qsizetype i = 0; i < n; ++i)
        stops.append({n > 1 ? double(i) / double(n - 1) : 0.0, QColor::fromRgba(colors[i])});
    return clockwiseSweep(center, startDeg - 90.0, stops);
}

}  // namespace orlun
