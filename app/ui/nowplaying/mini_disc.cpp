/*
 * Draws a dark disc with a round cover and a light hole on top, in that order, since each layer
 * covers the one before. The loader supplies the cover and triggers a repaint when it reports a
 * change; paintDisc() holds no state, so it can draw on other painters too.
 */
#include "ui/nowplaying/mini_disc.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/artwork_painter.h"

namespace orlun {

MiniDisc::MiniDisc(MediaLibrary* library, std::optional<Track> track, double size,
                   QWidget* parent)
    : QWidget(parent), _size(size), _loader(new ArtworkLoader(library, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so that a fractional disc is not cut off: 52.5 gives a widget of 53, while
    // painting still uses 52.5.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    connect(_loader, &ArtworkLoader::changed, this, qOverload<>(&QWidget::update));
    // Called after the connection is made, so no change signal from the loader is missed.
    setTrack(std::move(track));
}

void MiniDisc::setTrack(std::optional<Track> track) {
    _loader->setTrack(track ? std::optional<qint64>(track->id) : std::nullopt, coverDecodeSize);
    update();
}

void MiniDisc::paintDisc(QPainter& p, double s, const QImage& cover) {
    const QPointF c(s / 2, s / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient disc(c, s / 2);
    disc.setColorAt(0, QColor::fromRgba(0xFF1E2024));
    disc.setColorAt(0.5, QColor::fromRgba(0xFF141518));
    disc.setColorAt(1, QColor::fromRgba(0xFF0D0E10));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, s / 2, s / 2);
    const double a = 0.84 * s;
    const QRectF art(c.x() - a / 2, c.y() - a / 2, a, a);
    QPainterPath circle;
    circle.addEllipse(art);
    p.save();
    // Intersecting keeps a clip the caller has set; the inner save and restore limit this one to
    // the cover.
    p.setClipPath(circle, Qt::IntersectClip);
    drawCovering(p, art, cover);
    p.restore();
    const double hole = 0.08 * s / 2;
    p.setBrush(QColor::fromRgba(0xFFD9DEE4));
    p.drawEllipse(c, hole, hole);
    p.restore();
}

void MiniDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDisc(p, _size, _loader->image());
}

}  // namespace orlun
