/*
 * Sizes itself around a cover square and its shadows, and hands the drawing to an ArtworkPainter
 * built afresh for each paint. setSpec fixes the widget size and asks the loader for the picture;
 * the loader's change signal brings the repaint.
 */
#include "ui/nowplaying/artwork.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/nowplaying/artwork_loader.h"

namespace orlun {

Artwork::Artwork(MediaLibrary* library, ArtworkSpec look, QWidget* parent)
    : QWidget(parent), _loader(new ArtworkLoader(library, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(_loader, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
    setSpec(std::move(look));
}

int Artwork::decodeSizeFor(double side, double dpr) noexcept {
    // A side of 100 at ratio 2 gives 200; 20 at ratio 1 is raised to 96, and 600 at ratio 2 is cut
    // to 1024.
    return int(std::lround(std::clamp(side * dpr, 96.0, 1024.0)));
}

double Artwork::shadowMargin() const noexcept {
    return std::ceil(ArtworkPainter::shadowReach(_spec.shadows));
}

void Artwork::setSpec(ArtworkSpec look) {
    _spec = std::move(look);
    // A size of 200.5 with a margin of 24 gives 249, rounded up so the last shadow pixels are not
    // cut.
    const int side = int(std::ceil(_spec.size + 2 * shadowMargin()));
    setFixedSize(side, side);
    reload();
    update();
}

// Calling this repeatedly is cheap: the loader ignores a request whose track id and decode size
// are unchanged.
void Artwork::reload() {
    const int decode = _spec.decodeSize.value_or(decodeSizeFor(_spec.size, devicePixelRatioF()));
    _loader->setTrack(_spec.track ? std::optional<qint64>(_spec.track->id) : std::nullopt,
                      decode);
}

ArtworkPainter Artwork::painter() const {
    return ArtworkPainter{_loader->image(), _spec.radius, _spec.shadows, _spec.sheen};
}

void Artwork::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double m = shadowMargin();
    // The painter draws its square at the origin, so the origin moves inside the shadow margin.
    p.translate(m, m);
    painter().paint(p, QSizeF(_spec.size, _spec.size));
}

void Artwork::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal) reload();
    QWidget::changeEvent(event);
}

void Artwork::showEvent(QShowEvent* event) {
    reload();  // the pixel ratio is known once shown
    QWidget::showEvent(event);
}

}  // namespace orlun
