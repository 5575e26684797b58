/*
 * Paints the current image of its own loader across the whole widget, and repaints when that
 * loader reports a change.
 */
#include "ui/nowplaying/art_image.h"

#include <QPainter>

#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/artwork_painter.h"

namespace orlun {

ArtImage::ArtImage(MediaLibrary* library, std::optional<Track> track, int decodeSize,
                   QWidget* parent)
    : QWidget(parent), _loader(new ArtworkLoader(library, this)) {
    connect(_loader, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
    setTrack(std::move(track), decodeSize);
}

void ArtImage::setTrack(std::optional<Track> track, int decodeSize) {
    // Just the track's id matters to the loader; without a track it gets nullopt, which leads to
    // the placeholder.
    _loader->setTrack(track ? std::optional<qint64>(track->id) : std::nullopt, decodeSize);
    update();
}

void ArtImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawCovering(p, QRectF(rect()), _loader->image());
}

}  // namespace orlun
