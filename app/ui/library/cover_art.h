#pragma once
// Song covers for the card screens: CoverArt fetches covers through the media library's
// artwork cache for one widget and repaints the widget when one arrives; paintCover draws a
// cover (or the placeholder while there is none) with rounded corners or clipped to a
// circle, optionally with the glass sheen. Thread: main thread.

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>

#include "library/track.h"

class QPainter;
class QWidget;

namespace orlun {

class MediaLibrary;
struct OrPalette;

class CoverArt : public QObject {
    Q_OBJECT
public:
    // Covers come from the media library of the app scope above `owner` (looked up at the
    // first request).
    explicit CoverArt(QWidget* owner);

    // The decode size of a cover `side` px wide on `owner`'s screen: side times the device
    // pixel ratio, rounded up to a multiple of 32 (so a resize rarely asks again), within
    // 96..1024.
    static int decodeSize(double side, double devicePixelRatio);

    // The cover of `track` at the decode size for `side`; a null pixmap while it loads and
    // when the song has none. A load is started once per song and size.
    QPixmap cover(const Track& track, double side);

private:
    QPointer<QWidget> _owner;
    QPointer<MediaLibrary> _library;
    QHash<QPair<qint64, int>, QPixmap> _covers;
    QSet<QPair<qint64, int>> _asked;
};

struct CoverLook {
    double radius = 0;   // corner radius
    bool circle = false; // clipped to a circle (radius ignored)
    bool sheen = false;  // the glossy highlight over the upper part
};

// Draws `pixmap` scaled to cover `rect` (cropped to its aspect), or the placeholder (a quiet
// fill with a note) when it is null.
void paintCover(QPainter& painter, const QRectF& rect, const QPixmap& pixmap, const CoverLook& look,
                const OrPalette& palette);

}  // namespace orlun
