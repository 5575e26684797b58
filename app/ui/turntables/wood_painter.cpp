/*
 * Shades a plinth already on the painter and sets the platter on it, laying no grain of its own.
 * WoodBase calls draw() directly over its texture, while paint() wraps the same drawing in a
 * separate design layer. Light and dark finishes differ only in the strength of three edge tones.
 */
#include "ui/turntables/wood_painter.h"

#include <QPainter>
#include <cmath>

#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/wood_texture.h"

namespace orlun {

void WoodPainter::draw(QPainter& p) const {
    const bool light = WoodTexture::isLight(finish);
    const QRectF plinth(4, 4, 392, 392);
    const QPainterPath s = rrectPath(plinth, 30);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    insetShadow(p, s, rgbAlpha(255, 240, 215, light ? 0.7 : 0.35), QPointF(0, 2), 0);
    insetShadow(p, s, rgbAlpha(40, 20, 5, light ? 0.16 : 0.32), QPointF(0, -10), 24);
    // Inset and radius shrink together (30 - 1.5 = 28.5) to keep the corners concentric; this line
    // covers 1 to 2 units inside the edge, the next 0 to 1.
    strokePath(p, rrectPath(plinth.adjusted(1.5, 1.5, -1.5, -1.5), 28.5), 1.0, argb(0x14FFFFFF));
    strokePath(p, rrectPath(plinth.adjusted(0.5, 0.5, -0.5, -0.5), 29.5), 1.0,
               rgbAlpha(70, 40, 15, light ? 0.35 : 0.6));
    const QRectF inlay(10, 10, 380, 380);
    insetShadow(p, rrectPath(inlay, 25), argb(0x0F000000), QPointF(0, 1), 0);
    strokePath(p, rrectPath(inlay.adjusted(0.5, 0.5, -0.5, -0.5), 24.5), 1.0, argb(0x1AFFFFFF));

    p.save();
    p.setClipPath(s, Qt::IntersectClip);
    // Clockwise from up, 155 degrees runs the varnish from about (117, 22) to (283, 378).
    const double rad = 155.0 * M_PI / 180.0;
    const QPointF c = plinth.center();
    const double half = plinth.width() / 2;
    QLinearGradient varnish(c + QPointF(-std::sin(rad) * half, std::cos(rad) * half),
                            c + QPointF(std::sin(rad) * half, -std::cos(rad) * half));
    varnish.setStops(stopsOf({{0, 0x29FFFFFF}, {0.32, 0x00FFFFFF}, {0.7, 0x00FFFFFF}, {1.0, 0x0FFFFFFF}}));
    fillPath(p, rrectPath(plinth, 0), varnish);
    // The tint starts at 0.6 of the radius, about 200 units out, so it darkens the corners and
    // spares the edge middles, 196 away.
    QRadialGradient vignette(c, 0.85 * plinth.width());
    vignette.setStops(stopsOf({{0, 0x001E0F05}, {0.6, 0x001E0F05}, {1.0, 0x2E1E0F05}}));
    fillPath(p, rrectPath(plinth, 0), vignette);
    p.restore();

    paintPlatter(p, argb(0x8C000000), {BoxShadow{argb(0x593C1E0A), QPointF(0, 3), 10, 0}}, 6);
    p.restore();
}

void WoodPainter::paint(QPainter& p, QSizeF size) const {
    paintDesignLayer(p, size, QStringLiteral("woodfinish/%1").arg(int(finish)),
                     QRectF(0, 0, 400, 400), [this](QPainter& q) { draw(q); });
}

}  // namespace orlun
