/*
 * Drives a growing, fading circle from frame ticks: start() subscribes, each tick records the time
 * and repaints the owner, and stop() unsubscribes once the duration is reached.
 */
#include "widgets/ink_ripple.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "widgets/animation_gate.h"

namespace orlun {

InkRipple::~InkRipple() { stop(); }

void InkRipple::start(QPointF center) {
    stop();
    if (!AnimationGate::instance().allowed() || !_owner) return;
    // Kept so that stop() unsubscribes from the same clock even if the shared one is replaced
    // meanwhile.
    _frames = &FrameClock::shared();
    _center = center;
    _start = _now = _frames->clock().elapsedMs();
    _sub = _frames->subscribe(_owner, [this](qint64 now) {
        _now = now;
        if (now - *_start >= durationMs) stop();
        if (_owner) _owner->update();
    });
}

void InkRipple::stop() {
    if (_frames && _sub) _frames->unsubscribe(_sub);
    _sub = 0;
    _frames = nullptr;
    _start.reset();
}

void InkRipple::paint(QPainter& p, const QPainterPath& clip, const QColor& color) const {
    if (!_start || !_owner) return;
    const double t = std::clamp(double(_now - *_start) / durationMs, 0.0, 1.0);
    const QRectF r = clip.boundingRect();
    const double reach = std::hypot(r.width(), r.height());
    QColor c = color;
    // Fade and growth share `t`: at 150 of 300 ms it is 0.5, giving half the alpha and a radius of
    // 0.65 of the clip's diagonal.
    c.setAlphaF(c.alphaF() * (1.0 - t));
    p.save();
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double radius = reach * (0.3 + 0.7 * t);
    p.drawEllipse(_center, radius, radius);
    p.restore();
}

}  // namespace orlun
