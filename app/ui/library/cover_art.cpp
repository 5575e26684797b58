/*
 * Serves covers to a widget's paint code without blocking and draws them. CoverArt::cover answers
 * from its own pixmaps, then from bytes the library has cached, and otherwise starts a load and
 * returns a null pixmap, for which paintCover draws the placeholder. When the load ends, the
 * result is stored and the owner is repainted, and that paint calls cover() again and finds it.
 */
#include "ui/library/cover_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

#include "library/media_library.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"

namespace orlun {

CoverArt::CoverArt(QWidget* owner) : QObject(owner), _owner(owner) {}

// A side of 100 at a ratio of 1.5 is 150 pixels and becomes 160; a side of 106 gives 159 and
// shares that size. A side of 20 at a ratio of 1 rounds to 32 and is raised to 96.
int CoverArt::decodeSize(double side, double devicePixelRatio) {
    const double pixels = std::ceil(side * devicePixelRatio / 32.0) * 32.0;
    return static_cast<int>(std::clamp(pixels, 96.0, 1024.0));
}

QPixmap CoverArt::cover(const Track& track, double side) {
    if (!_library && _owner) {
        // Looked up at first use: the owner is in its window by then.
        if (auto* scope = findScope<AppScope>(_owner)) _library = scope->services()->library;
    }
    if (!_library) return {};
    const int size = decodeSize(side, _owner ? _owner->devicePixelRatioF() : 1.0);
    const QPair<qint64, int> key(track.id, size);
    const auto it = _covers.constFind(key);
    if (it != _covers.constEnd()) return *it;
    if (const auto bytes = _library->cachedArtwork(track.id, size)) {
        QPixmap pix;
        pix.loadFromData(*bytes);
        // The pixmap is stored even if the bytes could not be decoded, so later paints don't try
        // them again.
        _covers.insert(key, pix);
        return pix;
    }
    // Paints may come many times while a load runs; `_asked` keeps them from starting another. A
    // key is never taken out of it, so a failed load isn't repeated by this object either.
    if (_asked.contains(key) || _library->hasArtworkEntry(track.id, size)) return {};
    _asked.insert(key);
    // The pointers and the key are passed as parameters and not captured: parameters are copied
    // into the coroutine's frame, while the lambda object is gone after this statement, before the
    // coroutine resumes.
    [](QPointer<CoverArt> self, QPointer<MediaLibrary> library, QPair<qint64, int> key) -> QCoro::Task<> {
        auto loading = library->artwork(key.first, key.second);
        const auto bytes = co_await std::move(loading);
        // The widget, and this object with it, may have been deleted during the wait.
        if (!self) co_return;
        QPixmap pix;
        if (bytes) pix.loadFromData(*bytes);
        // A song without a cover is stored as a null pixmap, which later calls return straight
        // away.
        self->_covers.insert(key, pix);
        if (self->_owner) self->_owner->update();
    }(QPointer<CoverArt>(this), _library, key);
    return {};
}

void paintCover(QPainter& painter, const QRectF& rect, const QPixmap& pixmap, const CoverLook& look,
                const OrPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (look.circle) {
        clip.addEllipse(rect);
    } else if (look.radius > 0) {
        clip.addRoundedRect(rect, look.radius, look.radius);
    } else {
        clip.addRect(rect);
    }
    painter.setClipPath(clip);
    if (pixmap.isNull()) {
        QLinearGradient fill(rect.topLeft(), rect.bottomRight());
        fill.setColorAt(0, palette.surfaceAlt);
        fill.setColorAt(1, palette.border);
        painter.fillRect(rect, fill);
        const double icon = rect.width() * 0.32;
        painter.save();
        painter.translate(rect.center().x() - icon / 2, rect.center().y() - icon / 2);
        IconPainter{DeskIcons::note(), icon, palette.textDim}.paint(painter);
        painter.restore();
    } else {
        // Cover the rectangle, cropping the longer side.
        const QSizeF src = pixmap.size() / pixmap.devicePixelRatio();
        // The larger scale fills both sides. For a 400x300 image at pixel ratio 1 in a 200x200
        // rectangle the scales are 0.5 and 0.667; 0.667 shows 300x300 of the image, starting at x
        // 50, so 50 is cropped left and right.
        const double scale = std::max(rect.width() / src.width(), rect.height() / src.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                          shown.width(), shown.height());
        painter.drawPixmap(rect, pixmap, from);
    }
    if (look.sheen) {
        QLinearGradient gloss(rect.topLeft(), QPointF(rect.left() + rect.width() * 0.35, rect.bottom()));
        gloss.setColorAt(0, QColor(255, 255, 255, 56));
        gloss.setColorAt(0.45, QColor(255, 255, 255, 10));
        // The step from faint white to clear between 0.45 and 0.46 gives the gloss a sharp
        // slanting edge; past it nothing is added.
        gloss.setColorAt(0.46, QColor(255, 255, 255, 0));
        painter.fillRect(rect, gloss);
    }
    painter.restore();
}

}  // namespace orlun
