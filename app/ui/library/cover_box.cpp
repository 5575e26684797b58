/*
 * Paints one track's cover, or the placeholder without a track, at a side fixed on construction;
 * its CoverArt repaints it once a load ends.
 */
#include "ui/library/cover_box.h"

#include <QPainter>
#include <cmath>

#include "widgets/or_palette.h"

namespace orlun {

CoverBox::CoverBox(std::optional<Track> track, double side, CoverLook look, QWidget* parent)
    : QWidget(parent), _track(std::move(track)), _side(side), _look(look), _art(new CoverArt(this)) {
    // Rounded up, so a side of 150.5 gets 151 pixels and isn't cut.
    const int px = int(std::ceil(side));
    setFixedSize(px, px);
}

void CoverBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap pix = _track ? _art->cover(*_track, _side) : QPixmap();
    paintCover(painter, QRectF(0, 0, _side, _side), pix, _look, OrPalette::of(this));
}

}  // namespace orlun
