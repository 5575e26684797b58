/*
 * Paints a text chip sized to its label and runs a callback on a click. Label and selection are
 * set only at construction, so another state takes a new chip.
 */
#include "ui/design/design_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {

constexpr double kRadius = 14;
constexpr double kPadX = 12;
constexpr double kPadY = 5;

TextStyle chipStyle(bool selected) { return ds(12).withWeight(selected ? 700 : 400); }

}  // namespace

DesignChip::DesignChip(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    setFixedSize(sizeHint());
}

QSize DesignChip::sizeHint() const {
    const TextStyle style = chipStyle(_selected);
    // Rounds up so that the text is not cut: a 30.4 px label needs 54.4 px and gets 55. Measured
    // in the weight that is painted, as bold text is wider.
    return QSize(int(std::ceil(textWidth(_label, style) + 2 * kPadX)),
                 int(std::ceil(style.lineHeight() + 2 * kPadY)));
}

void DesignChip::paintEvent(QPaintEvent*) {
    const OrPalette& pal = OrPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 px outline falls wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_selected ? pal.accent : pal.border, 1));
    p.setBrush(_selected ? QBrush(pal.accent) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(box, kRadius, kRadius);
    paintText(p, QRectF(rect()), _label, chipStyle(_selected),
              _selected ? pal.accentInk : pal.text, Qt::AlignCenter, false);
}

void DesignChip::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DesignChip::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the chip cancels the click; an empty callback is allowed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

}  // namespace orlun
