/*
 * Paints a transfer lane and moves its dot with time. setLook() supplies everything that is drawn;
 * follow() combines state, visibility and the animation gate into one decision, to be subscribed
 * to the frame clock or not. Whatever can alter one of those inputs calls follow(). While
 * subscribed, step() advances _pos and asks for a repaint, and paintEvent() only reads.
 */
#include "ui/sync/plain_courier.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "widgets/animation_gate.h"
#include "widgets/or_icon.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
constexpr double kEndWidth = 92;
constexpr double kIconSize = 22;
constexpr double kLapMs = 1600;  // one run from end to end
}  // namespace

PlainCourier::PlainCourier(QWidget* parent) : CourierView(parent) {
    // The lane paints only parts of its area, so Qt must still fill the background beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&AnimationGate::instance(), &Observable::changed, this, [this] { follow(); });
}

PlainCourier::~PlainCourier() {
    // The clock callback captures this, so a live subscription is ended before the object goes.
    if (_tick) FrameClock::shared().unsubscribe(*_tick);
}

CourierFactory PlainCourier::factory() {
    return [](QWidget* parent) -> CourierView* { return new PlainCourier(parent); };
}

QSize PlainCourier::sizeHint() const { return {360, _look.height}; }

void PlainCourier::setLook(const CourierLook& look) {
    if (look == _look) return;
    const bool heightChanged = look.height != _look.height;
    // Read before _look is overwritten. Entering done puts the dot at 1 and leaving done restarts
    // it at 0; a change between paused and running keeps its place.
    const bool wasDone = _look.state == CourierState::done;
    _look = look;
    if (look.state == CourierState::done) _pos = 1;
    else if (wasDone) _pos = 0;
    setAccessibleName(look.spokenLabel);
    setMinimumHeight(look.height);
    if (heightChanged) updateGeometry();
    follow();
    update();
}

void PlainCourier::showEvent(QShowEvent* event) {
    CourierView::showEvent(event);
    follow();
}

void PlainCourier::hideEvent(QHideEvent* event) {
    CourierView::hideEvent(event);
    follow();
}

// May be called at any time: _tick holds a value exactly while subscribed, so repeated calls
// neither subscribe twice nor unsubscribe twice.
void PlainCourier::follow() {
    const bool move = _look.state == CourierState::running && isVisible() && AnimationGate::instance().allowed();
    if (move && !_tick) {
        // Forgets the old time, so a pause is not counted as travel when the dot moves again.
        _lastMs.reset();
        _tick = FrameClock::shared().subscribe(this, [this](qint64 nowMs) { step(nowMs); });
    } else if (!move && _tick) {
        FrameClock::shared().unsubscribe(*_tick);
        _tick.reset();
    }
}

void PlainCourier::step(qint64 nowMs) {
    if (_lastMs) {
        // One step counts for at most 100 ms, or 0.0625 of a lap, so a stalled clock causes no big
        // jump. The position wraps: 0.995 plus 16 ms (0.01) becomes 0.005.
        const double dt = std::clamp(double(nowMs - *_lastMs), 0.0, 100.0);
        _pos = std::fmod(_pos + dt / kLapMs, 1.0);
    }
    _lastMs = nowMs;
    update();
}

void PlainCourier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QColor ink = _look.textColor.isValid() ? _look.textColor : QColor(Qt::white);
    QColor dim = ink;
    dim.setAlphaF(0.65);

    // The two ends: icon over label.
    const auto drawEnd = [&](const CourierEnd& end, double x) {
        // Rendered in device pixels for sharpness, then drawn at logical size: a ratio of 1.25
        // gives 27.5, rounded up to 28.
        const QImage icon = renderIcon(end.icon, int(std::ceil(kIconSize * devicePixelRatioF())), ink);
        p.drawImage(QRectF(x + (kEndWidth - kIconSize) / 2, r.top() + 8, kIconSize, kIconSize), icon);
        paintText(p, QRectF(x, r.top() + 8 + kIconSize + 4, kEndWidth, 16), end.label, ds(11), dim, Qt::AlignCenter);
    };
    drawEnd(_look.first, r.left());
    drawEnd(_look.second, r.right() - kEndWidth);

    // The track between the ends, the texts above it.
    const double left = r.left() + kEndWidth + 6;
    const double right = r.right() - kEndWidth - 6;
    const double trackY = r.bottom() - 16;
    if (!_look.title.isEmpty()) {
        paintText(p, QRectF(left, r.top() + 6, right - left, 18), _look.title, ds(12.5).withWeight(700), ink,
                  Qt::AlignCenter);
    }
    if (!_look.detail.isEmpty()) {
        paintText(p, QRectF(left, r.top() + 26, right - left, 16), _look.detail, ds(11.5), dim, Qt::AlignCenter);
    }
    // Each end takes 92 plus a gap of 6, so a lane 196 wide or less has no room for a track or
    // dot.
    if (right <= left) return;
    QColor track = _look.color;
    track.setAlphaF(0.3);
    p.setPen(QPen(track, 2, Qt::DashLine, Qt::RoundCap));
    p.drawLine(QPointF(left, trackY), QPointF(right, trackY));

    // The runner: toward the second end when sending, toward "This PC" when receiving.
    const double along = _look.direction == CourierDirection::receive ? 1 - _pos : _pos;
    const double x = left + (right - left) * along;
    QColor glow = _look.color;
    glow.setAlphaF(_look.state == CourierState::running ? 0.35 : 0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(x, trackY), 9, 9);
    p.setBrush(_look.color);
    p.drawEllipse(QPointF(x, trackY), 5, 5);
}

}  // namespace orlun
