/*
 * Draws a row of level bars, each centred on the middle height, in one of two ways. barRect sizes
 * the bars for both, from the fixed outline of shapeOf and the level that bandOf picks. When dark
 * is set, the bars go into a layer of the MeterGlow and its glow is laid under them; otherwise
 * each bar gets a gradient directly. The layer has to be filled before glow() runs, which also
 * sets lit() and inked().
 */
#include "ui/band/meter_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/band/paint_cache.h"
#include "ui/band/meter_glow.h"

namespace orlun {

namespace {

QColor lerp(const QColor& a, const QColor& b, double t) {
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

}  // namespace

double MeterPainter::shapeOf(int i, int count) noexcept {
    const double m = (count - 1) / 2.0;
    const double d = i - m;
    const double q = m > 0 ? d / m : 0.0;
    // The bell falls from 1 at the middle to about 0.11 at the ends and the sine makes neighbours
    // uneven; the result stays within 0.18 and 1.
    return std::exp(-2.2 * q * q) * 0.82 * (0.55 + 0.45 * std::abs(std::sin(1.7 * i))) + 0.18;
}

int MeterPainter::bandOf(int i, int count) noexcept {
    const double m = (count - 1) / 2.0;
    const int half = (count + 1) / 2;
    // Levels mirror around the middle: 5 bars take bands 2, 1, 0, 1, 2 and 4 bars take 1, 0, 0, 1.
    return std::clamp(int(std::floor(std::abs(i - m))), 0, std::max(half - 1, 0));
}

QRectF MeterPainter::barRect(int i, QSizeF size) const {
    const double g = shapeOf(i, count);
    const int e = bandOf(i, count);
    const double level = e < int(levels.size()) ? levels[size_t(e)] : 0.0;
    const double rest = 0.35 * g;
    // With g = 1 and a height of 40, level 0 gives 14 and level 1 gives 40; smaller results are
    // held at 4.
    const double h = std::max((rest + (0.6 + 0.4 * g - rest) * level) * size.height(), 4.0);
    const double x = size.width() / count * (i + 0.5) - 1.5;
    return QRectF(x, (size.height() - h) / 2, 3, h);
}

void MeterPainter::paint(QPainter& painter, QSizeF size) const {
    MeterGlow fresh;
    paint(painter, size, fresh);
}

void MeterPainter::paint(QPainter& painter, QSizeF size, MeterGlow& kept) const {
    if (count <= 1) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (dark) {
        // The bars are drawn once, opaque, into a layer; their glow is made from the layer's
        // alpha and laid under it, then the layer is drawn at the bars' own alpha.
        const QColor bar = color ? *color : QColor::fromRgba(0xFF5FD0FF);
        QColor glow = color ? *color : QColor::fromRgba(0xB35FD0FF);
        if (color) glow.setAlphaF(0.7f);
        QColor opaque = bar;
        opaque.setAlpha(255);
        const double dpr = PaintCache::scaleOf(painter);
        // Room for the glow to spread past the bars, over three times its sigma of 3.
        const int pad = 10;
        QImage& layer = kept.layer(QSize(int(std::ceil((size.width() + 2 * pad) * dpr)),
                                         int(std::ceil((size.height() + 2 * pad) * dpr))),
                                   dpr);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setPen(Qt::NoPen);
            lp.setBrush(opaque);
            lp.translate(pad, pad);
            for (int i = 0; i < count; ++i) lp.drawRoundedRect(barRect(i, size), 1.5, 1.5);
        }
        // Only the rows that hold something are laid, whole pixels to whole pixels.
        const auto lay = [&](const QImage& picture, QRect rows) {
            if (rows.isEmpty()) return;
            painter.drawImage(QRectF(QPointF(-pad, -pad + rows.y() / dpr), QSizeF(rows.size()) / dpr), picture, rows);
        };
        const double opacity = painter.opacity();
        const QImage& glowPicture = kept.glow(3.0 * dpr, glow.rgba());  // finds the rows first
        lay(glowPicture, kept.lit());
        // The layer is opaque, so the bar's alpha comes in here, on top of the caller's opacity.
        painter.setOpacity(opacity * bar.alphaF());
        lay(layer, kept.inked());
        painter.restore();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QRectF r = barRect(i, size);
        QLinearGradient fill(r.topLeft(), r.bottomLeft());
        // A given colour starts a quarter of the way to white and ends as itself.
        const QColor top = color ? lerp(*color, Qt::white, 0.25) : QColor::fromRgba(0xFF5AA9FF);
        const QColor bottom = color ? *color : QColor::fromRgba(0xFF1565D8);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, 1.5, 1.5);
    }
    painter.restore();
}

}  // namespace orlun
