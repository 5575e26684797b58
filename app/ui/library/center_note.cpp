/*
 * Draws the text centred over the whole widget, looking the palette up on every paint so that a
 * repaint uses the colours then in force.
 */
#include "ui/library/center_note.h"

#include <QPainter>

#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {

CenterNote::CenterNote(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {}

void CenterNote::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    paintText(painter, QRectF(rect()), _text, ds(13).withColor(p.textDim), p.textDim, Qt::AlignCenter);
}

}  // namespace orlun
