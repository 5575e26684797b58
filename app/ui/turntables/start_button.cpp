/*
 * A round button without a face of its own, whose label follows the playback state and whose only
 * drawing is the focus ring.
 */
#include "ui/turntables/start_button.h"

#include <QPainter>

#include "settings/l10n.h"

namespace orlun {

StartButton::StartButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setPlaying(false);
}

void StartButton::setPlaying(bool playing) {
    const QString label = playing ? dt(QStringLiteral("一時停止"), QStringLiteral("Pause")) : dt(QStringLiteral("再生"), QStringLiteral("Play"));
    setText(label);
    setAccessibleName(label);
}

bool StartButton::hitButton(const QPoint& pos) const {
    const QPointF c = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - c;
    const double r = width() / 2.0;
    // Limits clicks to the circle: in a 60 px button, (5, 5) gives 1250 against 900 and misses.
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void StartButton::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xCC38B6FF), 2));
    p.setBrush(Qt::NoBrush);
    // The inset keeps the 2 px pen inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
}

}  // namespace orlun
