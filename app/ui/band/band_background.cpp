/*
 * Draws the background through the pixel cache, with the palette's dark flag as its key.
 */
#include "ui/band/band_background.h"

#include <QPainter>

#include "ui/turntables/now_playing_background.h"
#include "widgets/or_palette.h"

namespace orlun {

BandBackground::BandBackground(QWidget* parent) : QWidget(parent) {
    // Qt skips erasing first, so each paint must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BandBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const BgPainter bg{OrPalette::of(this).isDark};
    const QSizeF box(size());
    _cache.draw(p, box, bg.dark ? 1 : 0, [&](QPainter& cp) { bg.paint(cp, box); });
}

}  // namespace orlun
