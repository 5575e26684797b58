#pragma once
// A cover square: shadows outside it, the picture scaled to cover it (centred, overflow
// cropped) clipped to its rounded corners, and optionally the glass sheen (a 1 px light
// border and a light fading over the top-left part). Thread: main thread.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include "ui/nowplaying/box_shadow.h"

class QPainter;

namespace orlun {

struct ArtworkPainter {
    QImage image;
    double radius = 0;
    QList<BoxShadow> shadows;
    bool sheen = false;

    bool operator==(const ArtworkPainter& o) const noexcept {
        return image.cacheKey() == o.image.cacheKey() && radius == o.radius &&
               shadows == o.shadows && sheen == o.sheen;
    }
    bool operator!=(const ArtworkPainter& o) const noexcept { return !(*this == o); }

    // Draws the square filling `size` at the origin; the shadows reach outside it.
    void paint(QPainter& painter, QSizeF size) const;

    // How far the shadows reach outside the square on any side.
    static double shadowReach(const QList<BoxShadow>& shadows) noexcept;
};

// Draws `image` scaled to cover `rect` (centred, overflow cropped).
void drawCovering(QPainter& painter, const QRectF& rect, const QImage& image);

}  // namespace orlun
