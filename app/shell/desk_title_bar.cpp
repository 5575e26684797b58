/*
 * Paints the strip that stands in for the system title bar and turns mouse input on it into window
 * moves and maximising. A left press only remembers its point; the move handler starts the drag
 * once the pointer has gone far enough, and a release or double click forgets the point. Window
 * changes go through WindowOps and act on the top-level window().
 */
#include "shell/desk_title_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/desk_colors.h"
#include "widgets/logo_view.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "desktop/window_ops.h"

namespace orlun {

DeskTitleBar::DeskTitleBar(double nameWidth, QWidget* parent)
    : QWidget(parent), _nameWidth(nameWidth) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DeskTitleBar::setNameWidth(double width) {
    if (width == _nameWidth) return;
    _nameWidth = width;
    update();
}

QRectF DeskTitleBar::iconRect() const { return {double(buttonsSpace), (barHeight - 16) / 2.0, 16, 16}; }

void DeskTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), DeskColors::of(this).titleBar);
    p.save();
    p.setClipRect(QRectF(0, 0, _nameWidth, height()));
    const QRectF icon = iconRect();
    QPainterPath round;
    round.addRoundedRect(icon, 4, 4);
    p.setClipPath(round, Qt::IntersectClip);
    // Asked for in device pixels so the icon stays sharp: a ratio of 2 gives 32 px for the 16 px
    // square.
    const int px = int(16 * devicePixelRatioF());
    p.drawImage(icon, appIconImage(px));
    p.restore();
    const double x = icon.right() + 8;
    p.setClipRect(QRectF(0, 0, _nameWidth, height()));
    // The text starts at x = 96 + 16 + 8 = 120, so a name width of 160 leaves it 40 px; below 120
    // its width is held at 0.
    paintText(p, QRectF(x, 0, std::max(0.0, _nameWidth - x), height()),
              QStringLiteral("Orlun Player"), ds(12).withWeight(500), OrPalette::of(this).text);
}

void DeskTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _pressAt = event->position().toPoint();
    event->accept();
}

void DeskTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressAt || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - *_pressAt).manhattanLength() <
        QApplication::startDragDistance()) {
        return;
    }
    // Cleared before the drag starts, so one press starts at most one window drag.
    _pressAt.reset();
    WindowOps::current().startDrag(window());
}

void DeskTitleBar::mouseReleaseEvent(QMouseEvent*) { _pressAt.reset(); }

void DeskTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    _pressAt.reset();
    WindowOps& ops = WindowOps::current();
    if (ops.isMaximized(window())) ops.unmaximize(window());
    else ops.maximize(window());
}

}  // namespace orlun
