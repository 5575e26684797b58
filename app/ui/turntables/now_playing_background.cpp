/*
 * Fills the area with a vertical palette gradient, then lays two translucent or fading elliptical
 * glows over it, chosen by theme. The widget only reads the theme at each paint and hands over its
 * size, so it keeps no drawing state.
 */
#include "ui/turntables/now_playing_background.h"

#include <QPainter>
#include <QRadialGradient>

#include "widgets/or_palette.h"

namespace orlun {

namespace {
// Radii and centre are fractions of the area's width and height, so glows stretch with the window;
// stop is the fraction of the radius where the glow has faded out.
struct Glow {
    QRgb color;
    double rx, ry, cx, cy, stop;
};
constexpr Glow darkGlows[] = {{0x2938B6FF, 1.0, 0.45, 0.5, 1.0, 0.7},
                              {0x1FF7895F, 0.8, 0.4, 0.5, 0.22, 0.7}};
constexpr Glow lightGlows[] = {{0xFFDBE4FB, 0.9, 0.5, 1.0, 0.72, 0.7},
                               {0xFFFFFFFF, 1.2, 0.6, 0, 0, 0.6}};

void paintGlow(QPainter& p, QSizeF size, const Glow& g) {
    const double rx = g.rx * size.width();
    const double ry = g.ry * size.height();
    // An empty area would make the division and the inverted transform below meaningless.
    if (rx <= 0 || ry <= 0) return;
    QColor c = QColor::fromRgba(g.color);
    // The same colour at zero alpha, so only the opacity fades.
    QColor clear = c;
    clear.setAlpha(0);
    QRadialGradient grad(QPointF(0, 0), rx);
    grad.setColorAt(0, c);
    grad.setColorAt(g.stop, clear);
    grad.setColorAt(1, clear);
    p.save();
    // A circle of radius rx squeezed vertically to ry, around its centre.
    p.translate(g.cx * size.width(), g.cy * size.height());
    // At 800 x 600 the first dark glow has rx 800 and ry 270, a vertical scale of 0.3375.
    p.scale(1, ry / rx);
    const QTransform back = p.transform().inverted();
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    // The area is mapped back into the squeezed coordinates so that the rectangle still covers all
    // of it.
    p.drawRect(back.mapRect(QRectF(QPointF(0, 0), size).translated(0, 0)).intersected(
        QRectF(-1e6, -1e6, 2e6, 2e6)));
    p.restore();
}
}  // namespace

void BgPainter::paint(QPainter& p, QSizeF size) const {
    const OrPalette& pal = dark ? OrPalette::dark() : OrPalette::light();
    QLinearGradient bg(0, 0, 0, size.height());
    bg.setColorAt(0, pal.bgGradient[0]);
    bg.setColorAt(1, pal.bgGradient[1]);
    p.fillRect(QRectF(QPointF(0, 0), size), bg);
    for (const Glow& g : dark ? darkGlows : lightGlows) paintGlow(p, size, g);
}

NowPlayingBackground::NowPlayingBackground(QWidget* parent) : QWidget(parent) {
    // Qt skips erasing the background, so the gradient must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void NowPlayingBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BgPainter{OrPalette::of(this).isDark}.paint(p, QSizeF(size()));
}

}  // namespace orlun
