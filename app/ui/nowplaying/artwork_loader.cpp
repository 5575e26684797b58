/*
 * Turns a track id and decode size into a picture, using the library's cache first and an
 * asynchronous request otherwise. setTrack records the key and calls load, which shows a cached
 * answer or starts fetch; both end in show, the one place that replaces the picture and signals.
 * The key and the loaded flag decide whether a late answer still counts.
 */
#include "ui/nowplaying/artwork_loader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "core/async.h"
#include "library/media_library.h"

namespace orlun {

namespace {

// A quiet blue square with a record and a note on it: our own placeholder cover.
QImage drawPlaceholder() {
    constexpr int side = 512;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, side, side);
    bg.setColorAt(0, QColor::fromRgba(0xFF24344D));
    bg.setColorAt(1, QColor::fromRgba(0xFF0F1C2F));
    p.fillRect(img.rect(), bg);
    const QPointF c(side / 2.0, side / 2.0);
    QRadialGradient disc(c, 150);
    disc.setColorAt(0, QColor::fromRgba(0xFF2B3B55));
    disc.setColorAt(1, QColor::fromRgba(0xFF1A2638));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, 150, 150);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0x1AFFFFFF), 2));
    // Grooves at radii 60, 78, 96, 114 and 132; the next step, 150, would fall on the disc's edge.
    for (int r = 60; r < 150; r += 18) p.drawEllipse(c, r, r);
    // A quaver: head, stem and flag.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF7CC2E6));
    p.drawEllipse(QPointF(236, 300), 26, 20);
    p.drawRect(QRectF(256, 180, 10, 122));
    QPainterPath flag;
    flag.moveTo(266, 180);
    flag.cubicTo(290, 200, 318, 214, 306, 256);
    flag.cubicTo(300, 230, 284, 220, 266, 214);
    flag.closeSubpath();
    p.drawPath(flag);
    p.end();
    return img;
}

}  // namespace

ArtworkLoader::ArtworkLoader(MediaLibrary* library, QObject* parent)
    : QObject(parent), _library(library) {
    if (_library) {
        connect(_library, &MediaLibrary::artworkVersionChanged, this,
                &ArtworkLoader::onArtChanged);
    }
}

const QImage& ArtworkLoader::placeholder() {
    static const QImage image = drawPlaceholder();
    return image;
}

void ArtworkLoader::setTrack(std::optional<qint64> trackId, int decodeSize) {
    const Key key{trackId, decodeSize};
    // The initial key equals a request for no track at size 0, so _hasKey is what lets such a
    // first request through.
    if (_hasKey && key == _key) return;
    _hasKey = true;
    _key = key;
    _loaded = false;
    load();
}

void ArtworkLoader::load() {
    if (_loaded) return;
    const auto [id, size] = _key;
    if (!id) {
        _loaded = true;
        show(std::nullopt);
        return;
    }
    if (!_library) {
        _loaded = true;
        show(std::nullopt);
        return;
    }
    // The entry may itself hold no picture; show then clears to the placeholder without a request.
    if (_library->hasArtworkEntry(*id, size)) {
        _loaded = true;
        show(_library->cachedArtwork(*id, size));
        return;
    }
    startDetached(fetch(_key));
}

QCoro::Task<> ArtworkLoader::fetch(Key key) {
    QPointer<ArtworkLoader> self(this);
    // Either object can be destroyed during the wait, so both are watched through QPointers. The
    // key is passed by value and lives on in the coroutine.
    QPointer<MediaLibrary> library = _library;
    const auto answer = co_await library->artwork(*key.first, key.second);
    // An answer for an earlier key is dropped. Two fetches for the same key can overlap when
    // onArtChanged runs during a wait; the first answer sets _loaded and the second stops here.
    if (!self || !library || self->_key != key || self->_loaded) co_return;
    self->_loaded = true;
    // No entry behind a none: the request failed (failures are not kept), so the picture
    // shown before stays; a kept none means the song has no picture.
    if (!answer && !library->hasArtworkEntry(*key.first, key.second)) co_return;
    self->show(answer);
}

void ArtworkLoader::show(std::optional<QByteArray> bytes) {
    if (!bytes) {
        // Clearing when the placeholder is already showing stays silent, which spares the
        // listeners a repaint.
        const bool was = !_image.isNull() || _bytes;
        _bytes.reset();
        _image = QImage();
        if (was) Q_EMIT changed();
        return;
    }
    // The same encoded bytes need neither decoding nor a signal.
    if (_bytes == bytes) return;
    QImage decoded = QImage::fromData(*bytes);
    if (decoded.isNull()) return;  // undecodable: keep what is shown
    // Bytes and image change together before the signal, so a listener reads a matching pair.
    _bytes = std::move(bytes);
    _image = std::move(decoded);
    Q_EMIT changed();
}

void ArtworkLoader::onArtChanged() {
    const auto [id, size] = _key;
    // An entry that still exists means this track's picture was not dropped, so there is nothing
    // to ask for.
    if (!id || !_library || _library->hasArtworkEntry(*id, size)) return;
    _loaded = false;
    load();
}

}  // namespace orlun
