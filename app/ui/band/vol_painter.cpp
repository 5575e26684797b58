/*
 * Draws a rounded track over the full width, centred vertically, and a fill over its left part;
 * the seek strip adds a knob. Both painters save and restore the QPainter, so the caller's pen and
 * brush survive.
 */
#include "ui/band/vol_painter.h"

#include <QPainter>
#include <algorithm>

namespace orlun {

void VolPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double y = size.height() / 2 - 2;
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, y, size.width(), 4), 2, 2);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, y, size.width() * std::clamp(value, 0.0, 1.0), 4), 2, 2);
    painter.restore();
}

double ThinSeekPainter::knobX(double value, double width) noexcept {
    const double x = value * width;
    // Keeps the whole knob inside: at width 100 its centre runs from 7 to 93. Below 14 px the
    // clamp's bounds would cross, so the knob sits in the middle.
    return width >= 2 * knobRadius ? std::clamp(x, knobRadius, width - knobRadius) : width / 2;
}

void ThinSeekPainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = size.width();
    const double y = size.height() / 2 - 2.5;
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, y, w, 5), 3, 3);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, y, value * w, 5), 3, 3);
    painter.drawEllipse(QPointF(knobX(value, w), size.height() / 2), knobRadius, knobRadius);
    painter.restore();
}

}  // namespace orlun
