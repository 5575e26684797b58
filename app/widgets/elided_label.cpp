/*
 * Paints a single line of text whose size hint is the full text and whose minimum width is zero,
 * so a layout can squeeze it.
 */
#include "widgets/elided_label.h"

#include <QPainter>
#include <cmath>

namespace orlun {

ElidedLabel::ElidedLabel(QString text, TextStyle style,
                         std::function<QColor(const OrPalette&)> ink, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _style(std::move(style)), _ink(std::move(ink)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    // A new text changes the size hint, so the layout must ask again; a repaint alone would keep
    // the old width.
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up, since a width of 80.2 cut to 80 would be too narrow for the text.
    return {int(std::ceil(textWidth(_text, _style))), int(std::ceil(_style.lineHeight()))};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, int(std::ceil(_style.lineHeight()))}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const OrPalette& palette = OrPalette::of(this);
    paintText(p, rect(), _text, _style, _ink ? _ink(palette) : palette.text);
}

}  // namespace orlun
