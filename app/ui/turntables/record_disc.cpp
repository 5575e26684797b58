/*
 * Shows a single still record as a see-through widget that ignores the mouse. The loader, owned
 * through Qt's parent link, supplies the label image and triggers a repaint when it changes.
 */
#include "ui/turntables/record_disc.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/artwork_loader.h"
#include "ui/turntables/disc.h"

namespace orlun {

RecordDisc::RecordDisc(MediaLibrary* library, std::optional<Track> track, double size,
                       QWidget* parent)
    : QWidget(parent), _size(size), _loader(new ArtworkLoader(library, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Widgets have whole-pixel sizes: a size of 100.4 gets a 101 pixel square, while the disc is
    // still drawn at 100.4.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(_loader, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
    setTrack(std::move(track));
}

void RecordDisc::setTrack(std::optional<Track> track) {
    // Without a track the loader is given no id, which clears the request for the former track.
    _loader->setTrack(track ? std::optional<qint64>(track->id) : std::nullopt, artworkSize);
    update();
}

void RecordDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Disc{discRadius, _loader->image()}.paint(p, QSizeF(_size, _size));
}

}  // namespace orlun
