/*
 * Computes the chevrons afresh from the running time on each paint, so no animation state is kept
 * here; distances count from the start end and are mirrored only for a backward lane.
 */
#include "ui/animal_courier/courier_road.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orlun {

CourierRoad::CourierRoad(bool forward, QColor color, QColor roadColor, std::optional<double> phase)
    : _forward(forward), _color(color), _roadColor(roadColor), _phase(phase) {}

std::vector<CourierRoad::Chevron> CourierRoad::chevrons(double width) const {
    std::vector<Chevron> out;
    // Only the remainder within one gap matters: after 1 s the drift is 26 px, so the first tip
    // stands at 6 and the next at 26. A negative phase leaves a negative remainder, which one
    // added gap brings back into range.
    double d = std::fmod(_phase.value_or(0) * drift, gap);
    if (d < 0) d += gap;
    for (; d < width; d += gap) {
        // The nearer end decides the fade: a tip 8 px in gets 0.5 × 0.5 = 0.25 alpha.
        const double f = std::clamp(std::min(d, width - d) / fade, 0.0, 1.0);
        out.push_back({_forward ? d : width - d, 0.5 * f});
    }
    return out;
}

void CourierRoad::paint(QPainter& p, QSizeF size) const {
    const double W = size.width();
    const double y = size.height() - lineLift;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(_roadColor, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1, y), QPointF(W - 1, y));
    const double s = _forward ? 1 : -1;
    for (const Chevron& c : chevrons(W)) {
        QColor ink = _color;
        ink.setAlphaF(float(c.alpha));
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(QPointF(c.tip - 3.2 * s, y - 3.2));
        path.lineTo(c.tip, y);
        path.lineTo(c.tip - 3.2 * s, y + 3.2);
        p.drawPath(path);
    }
    p.restore();
}

bool CourierRoad::shouldRepaint(const CourierRoad& old) const noexcept {
    return _phase != old._phase || _color != old._color || _roadColor != old._roadColor ||
           _forward != old._forward;
}

}  // namespace orlun
