/*
 * Sizes itself to its text and draws a one-pixel frame round it.
 */
#include "ui/band/format_badge.h"

#include <QPainter>
#include <cmath>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

namespace {
TextStyle badgeStyle(const QColor& color) { return ds(11).withWeight(700).withColor(color); }
}  // namespace

FormatBadge::FormatBadge(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void FormatBadge::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // The size is fixed, so it has to be set again for each new text.
    setFixedSize(sizeHint());
    update();
}

QSize FormatBadge::sizeHint() const {
    if (_text.isEmpty()) return {0, 0};
    // Padding on both sides plus two border pixels: a text 25.3 wide gives 37.3, rounded up to 38.
    // The colour does not matter for measuring.
    const double w = textWidth(_text, badgeStyle(Qt::black)) + 2 * padH + 2;
    return {int(std::ceil(w)), int(lineHeight + 2)};
}

void FormatBadge::paintEvent(QPaintEvent*) {
    if (_text.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the frame sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    paintText(p, QRectF(1 + padH, 1, width() - 2 - 2 * padH, lineHeight), _text,
              badgeStyle(pal.textDim), pal.textDim, Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace orlun
