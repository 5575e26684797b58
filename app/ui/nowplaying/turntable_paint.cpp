/*
 * Draws the shared turntable parts by composing a few primitives: shadows and halos are plain path
 * fills or strokes handed to paintBlurred as callbacks. The platter and the glow ring wrap their
 * drawing in paintCachedLayer, under a key built from the inputs that change the picture. Colours
 * for the ring come from acc, which reads the process-wide glow colour at the moment of painting,
 * so that colour has to be set before the paint that should use it. A new input that affects a
 * cached drawing must also enter its key.
 */
#include "ui/nowplaying/turntable_paint.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "ui/nowplaying/layer_paint.h"

namespace orlun {

namespace {

// The slot is a function-local static, created empty on first use; empty means no glow colour has
// been chosen. Access to the value has no lock, so it belongs to one thread.
std::optional<QColor>& glowSlot() noexcept {
    static std::optional<QColor> color;
    return color;
}

QColor withAlpha(QColor c, double alpha) {
    // The clamp keeps products such as alpha times a dimming factor inside the 0 to 1 range that
    // setAlphaF accepts.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Uses the 8-bit ARGB value in hex, so two colours that differ only in alpha still get different
// keys.
QString colorKey(const QColor& c) { return QString::number(c.rgba(), 16); }

void strokeCircle(QPainter& p, QPointF c, double r, double width, const QColor& color) {
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
}

}  // namespace

void setCurrentGlowColor(std::optional<QColor> color) noexcept { glowSlot() = color; }
std::optional<QColor> currentGlowColor() noexcept { return glowSlot(); }

QColor towardWhite(const QColor& c, double t) noexcept {
    // Rounds to the nearest integer: a channel of 56 with t = 0.45 gives 56 + 199 x 0.45 = 145.55,
    // stored as 146. Results stay within 0 to 255 as long as t is between 0 and 1.
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(c.red(), 255), mix(c.green(), 255), mix(c.blue(), 255),
                  mix(c.alpha(), 255));
}

Acc acc(bool dark) noexcept {
    // A chosen glow colour overrides the mode: dark has no effect here, and the three lighter
    // tones are derived from the chosen colour. In the fallback below, dark changes just light and
    // runner.
    if (const auto c = currentGlowColor()) {
        return {*c, towardWhite(*c, 0.45), towardWhite(*c, 0.25), towardWhite(*c, 0.12)};
    }
    const QColor light = QColor::fromRgba(dark ? 0xFF7FD6FF : 0xFF5CC2FF);
    return {QColor::fromRgba(0xFF38B6FF), light, QColor::fromRgba(0xFF5FC6FF), light};
}

QPainterPath rrectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void insetShadow(QPainter& p, const QPainterPath& shape, const QColor& color, QPointF offset,
                 double blur) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // IntersectClip narrows a clip the caller has already set instead of replacing it, and the
    // restore at the end brings the caller's clip back.
    p.setClipPath(shape, Qt::IntersectClip);
    // The band has to be wider than the blur can reach, or its outer edge would fade into the
    // shape. With blur 10 it extends 40 beyond the bounds, while three sigmas are 15.
    const double grow = 2 * blur + 20;
    const QRectF outerRect = shape.boundingRect().adjusted(-grow, -grow, grow, grow);
    const QPainterPath moved = shape.translated(offset);
    QPainterPath band;
    if (outerRect.contains(moved.boundingRect())) {
        // The moved shape lies inside the rectangle: an odd-even fill of the two is their
        // difference, without the cost of a boolean path operation.
        band.addRect(outerRect);
        band.addPath(moved);
        band.setFillRule(Qt::OddEvenFill);
    } else {
        // A large offset can push the moved shape past the rectangle. An odd-even fill would then
        // paint the part sticking out, so a real subtraction is needed.
        QPainterPath outer;
        outer.addRect(outerRect);
        band = outer.subtracted(moved);
    }
    const double sigma = blurSigma(blur);
    auto fill = [&](QPainter& q) {
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawPath(band);
    };
    if (blur > 0) {
        // Only what the blur can carry into the shape is drawn into the layer.
        const QRectF reach = shape.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma,
                                                           3 * sigma);
        paintBlurred(p, reach, sigma, [&](QPainter& q) {
            // Colour up to three sigmas outside reach can still blur into it, so the clip is that
            // much wider: with blur 10, reach extends 15 beyond the shape and the clip 30.
            q.setClipRect(reach.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma));
            fill(q);
        });
    } else {
        fill(p);
    }
    p.restore();
}

void dropShadow(QPainter& p, const QPainterPath& path, const QColor& color, QPointF offset,
                double blur) {
    const QPainterPath moved = path.translated(offset);
    paintBlurred(p, moved.boundingRect(), blurSigma(blur), [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawPath(moved);
    });
}

void paintPlatter(QPainter& p, const QColor& insetColor, const QList<BoxShadow>& shadows,
                  double insetBlur) {
    // The key lists the inset colour and blur, then the colour, offset and blur of each shadow in
    // order. Leaving one out would let two different platters share a layer.
    QString key = QStringLiteral("platter/%1/%2").arg(colorKey(insetColor)).arg(insetBlur);
    double reach = 0;
    for (const BoxShadow& s : shadows) {
        key += QStringLiteral("/%1,%2,%3,%4")
                   .arg(colorKey(s.color))
                   .arg(s.offset.x())
                   .arg(s.offset.y())
                   .arg(s.blur);
        // Takes the farthest extent of the shadows so the layer does not cut them off. An offset
        // of (0, 12) with blur 30 needs 12 + 3 x 15 = 57, which makes r 225. With no shadows the
        // layer is just the disc's square.
        reach = std::max(reach, std::max(std::abs(s.offset.x()), std::abs(s.offset.y())) +
                                    3 * blurSigma(s.blur));
    }
    const double r = platterRadius + reach;
    const QRectF rect(recordCentre.x() - r, recordCentre.y() - r, 2 * r, 2 * r);
    paintCachedLayer(p, key, rect, [&](QPainter& q) {
        // The order matters: the opaque disc covers the middle of the drop shadows and leaves
        // their outer parts visible, and the inset shadow has to go on top of the disc.
        for (const BoxShadow& s : shadows) {
            QPainterPath disc;
            disc.addEllipse(recordCentre, platterRadius, platterRadius);
            dropShadow(q, disc, s.color, s.offset, s.blur);
        }
        QRadialGradient g(recordCentre, platterRadius);
        g.setColorAt(0, QColor::fromRgba(0xFF2B2E34));
        g.setColorAt(0.7, QColor::fromRgba(0xFF1B1D22));
        g.setColorAt(1.0, QColor::fromRgba(0xFF121317));
        q.setPen(Qt::NoPen);
        q.setBrush(g);
        q.drawEllipse(recordCentre, platterRadius, platterRadius);
        const QRectF box(recordCentre.x() - platterRadius, recordCentre.y() - platterRadius,
                         2 * platterRadius, 2 * platterRadius);
        insetShadow(q, rrectPath(box, platterRadius), insetColor, QPointF(0, 2), insetBlur);
    });
}

void drawGlowRing(QPainter& p, bool dark, bool playing) {
    const Acc a = acc(dark);
    const double k = playing ? 1.0 : 0.35;
    struct Halo {
        double sigma, alpha;
    };
    // Sigma falls and alpha rises from the first halo to the last, so the wide faint glow lies
    // under the tight bright one. Each alpha is then scaled by k: 0.85 becomes about 0.3 when not
    // playing.
    const Halo layers[3] = {dark ? Halo{30, 0.45} : Halo{27, 0.16},
                            dark ? Halo{14, 0.85} : Halo{12, 0.32},
                            dark ? Halo{5, 1.0} : Halo{4, 0.55}};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double haloR = 174.75;
    // The margin of 2 holds the outer half of the stroke, 1.25 here and exactly 2 for the core
    // stroke below.
    const QRectF ring(recordCentre.x() - haloR - 2, recordCentre.y() - haloR - 2,
                      2 * haloR + 4, 2 * haloR + 4);
    for (const Halo& h : layers) {
        paintBlurred(p, ring, h.sigma, [&](QPainter& q) {
            strokeCircle(q, recordCentre, haloR, 2.5, withAlpha(a.base, h.alpha * k));
        });
    }
    const double coreR = 171.75;
    const QRectF core(recordCentre.x() - coreR - 2, recordCentre.y() - coreR - 2,
                      2 * coreR + 4, 2 * coreR + 4);
    paintBlurred(p, core, dark ? 7 : 6, [&](QPainter& q) {
        strokeCircle(q, recordCentre, coreR, 4.0, withAlpha(a.base, (dark ? 0.6 : 0.35) * k));
    });
    // Drawn last and without blur, so the line stays crisp above the halos and the core.
    strokeCircle(p, recordCentre, haloR, 2.5, withAlpha(a.light, k));
    p.restore();
}

void paintGlowRing(QPainter& p, bool dark, bool playing) {
    const Acc a = acc(dark);
    // Sigmas, alphas and dimming all follow from dark and playing, and the drawing uses just base
    // and light of the accents, so these four values identify the picture.
    const QString key = QStringLiteral("glowring/%1/%2/%3/%4")
                            .arg(dark)
                            .arg(playing)
                            .arg(colorKey(a.base), colorKey(a.light));
    // Ring radius, stroke margin and three times the largest sigma, 30 in dark mode: 266.75 in
    // total. Raising a halo's sigma above 30 means raising this too, or the glow is cut off at the
    // layer's edge.
    const double reach = 174.75 + 2 + 3 * 30;
    const QRectF rect(recordCentre.x() - reach, recordCentre.y() - reach, 2 * reach, 2 * reach);
    paintCachedLayer(p, key, rect, [&](QPainter& q) { drawGlowRing(q, dark, playing); });
}

QLinearGradient lin160(const QList<QColor>& colors, const QList<double>& stops) {
    const double rad = 160.0 * M_PI / 180.0;
    const QPointF centre(200, 200);
    const double half = 196;
    // The line runs from about (133, 16) to (267, 384). The corners (4, 4) and (396, 396) project
    // beyond its ends, where Qt's default pad spread continues the first or last colour.
    const QPointF begin = centre + QPointF(-std::sin(rad) * half, std::cos(rad) * half);
    const QPointF end = centre + QPointF(std::sin(rad) * half, -std::cos(rad) * half);
    QLinearGradient g(begin, end);
    // Colours and stops are paired by index; surplus entries of the longer list are ignored.
    for (qsizetype i = 0; i < colors.size() && i < stops.size(); ++i)
        g.setColorAt(stops[i], colors[i]);
    return g;
}

}  // namespace orlun
