/*
 * Draws one icon in a fixed square box and turns a left press and release on it into a call of the
 * tap action. Hover and press are plain flags set by the mouse events; hover feeds both the
 * background and the default colour, so entering and leaving repaint.
 */
#include "ui/band/band_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "widgets/or_icon.h"
#include "widgets/or_palette.h"

namespace orlun {

namespace {
constexpr double pad = 3;
}

BandIcon::BandIcon(QString icon, QString label, std::function<void()> onTap, double size,
                   std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      _icon(std::move(icon)),
      _label(std::move(label)),
      _onTap(std::move(onTap)),
      _size(size),
      _color(color) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(_label);
    setAttribute(Qt::WA_Hover);
    const int side = boxSide(_size);
    setFixedSize(side, side);
}

// Rounded up so that a fractional size still fits: 17 gives 23, and 16.5 (22.5 with padding) gives
// 23 too.
int BandIcon::boxSide(double size) noexcept { return int(std::ceil(size + 2 * pad)); }

QSize BandIcon::sizeHint() const {
    const int side = boxSide(_size);
    return {side, side};
}

void BandIcon::setIcon(const QString& icon) {
    if (icon == _icon) return;
    _icon = icon;
    update();
}

// No repaint: the label appears only in the tooltip.
void BandIcon::setLabel(const QString& label) {
    _label = label;
    setToolTip(label);
}

void BandIcon::setColor(std::optional<QColor> color) {
    if (color == _color) return;
    _color = color;
    update();
}

// A set colour wins and ignores hover; the palette's colour is slightly transparent until hovered.
QColor BandIcon::shownColor() const {
    if (_color) return *_color;
    QColor c = OrPalette::of(this).bandText;
    if (!_hover) c.setAlphaF(0.86f);
    return c;
}

void BandIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hover) {
        QColor bg = OrPalette::of(this).bandText;
        bg.setAlphaF(0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(0, 0, _size + 2 * pad, _size + 2 * pad), 6, 6);
    }
    p.translate(pad, pad);
    IconPainter{_icon, _size, shownColor(), false}.paint(p, QSizeF(_size, _size));
}

void BandIcon::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void BandIcon::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

void BandIcon::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton;
}

void BandIcon::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the box before releasing abandons the click. The flag is cleared before the
    // action runs, so the action finds the press finished.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    _pressed = false;
    if (click && _onTap) _onTap();
}

}  // namespace orlun
