/*
 * Paints one animal from the parts its motion has left. The parts are drawn into offscreen layers,
 * where the soft ones are merged into one silhouette and the sharp ones laid on top, and the
 * result gets scan lines. It then reaches the painter either over a blurred glow or, while a
 * glitch is on, as ghosts and shifted slices, and the accent parts follow last. The layers work in
 * the outer painter's coordinates and remember their own rectangle and scale, which is how each
 * picture finds its place again.
 */
#include "ui/animal_view/animal_painter.h"

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "core/clock.h"
#include "ui/animal_view/animal_motion.h"
#include "ui/animal_view/silhouette_merge.h"
#include "ui/nowplaying/gaussian_blur.h"
#include "ui/nowplaying/layer_paint.h"

namespace orlun {

namespace {

constexpr double kPi = std::numbers::pi;

// An offscreen image over a rectangle of the painter's coordinates, at its device scale,
// its top left on a device pixel (the painter only moves and scales here).
struct Layer {
    QRectF rect;  // snapped, in the painter's coordinates
    double scale = 1;
    QImage image;

    Layer(const QPainter& p, const QRectF& wanted) {
        // The lower limit keeps the divisions by scale below finite.
        scale = std::max(deviceScale(p), 1e-3);
        const double side = std::max(wanted.width(), wanted.height());
        // An oversized layer is drawn coarser instead of larger, so its scale may differ from that
        // of another layer over the same painter.
        if (side * scale > maxLayerPixels) scale = maxLayerPixels / side;
        // Edges round outward to whole pixels: at scale 2 a left edge of 1.3 becomes 1.0. The 1e-6
        // keeps a tiny rounding error from adding a pixel.
        const double l = std::floor(wanted.left() * scale + 1e-6) / scale;
        const double t = std::floor(wanted.top() * scale + 1e-6) / scale;
        const int w = std::max(1, int(std::ceil((wanted.right() - l) * scale - 1e-6)));
        const int h = std::max(1, int(std::ceil((wanted.bottom() - t) * scale - 1e-6)));
        rect = QRectF(l, t, w / scale, h / scale);
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    // A painter on the image in the outer painter's coordinates.
    void begin(QPainter& lp) {
        // The layer must stay alive while lp paints on it, and the caller ends lp before using the
        // image.
        lp.begin(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(scale, scale);
        lp.translate(-rect.topLeft());
    }
    // Draws an image of this layer's grid (same scale) at its place.
    static void put(QPainter& p, const QRectF& at, double scale, const QImage& img) {
        // The target size comes from the image's own pixels, so a reduced image fits when the
        // scale passed is reduced with it.
        p.drawImage(QRectF(at.topLeft(), QSizeF(img.width() / scale, img.height() / scale)), img);
    }
};

// The picture multiplied by the scan-line bands, rows counted in the painter's coordinates.
QImage scanLined(const QImage& body, const QRectF& rect, double scale) {
    QImage out = body;
    const double dim = AnimalPainter::scanDimAlpha / 255.0;
    for (int y = 0; y < out.height(); ++y) {
        const double at = rect.top() + (y + 0.5) / scale;
        // Subtracting the floor keeps the band between 0 and the period for negative coordinates
        // too, so the lines run on evenly above the origin.
        const double band = at - std::floor(at / AnimalPainter::scanPeriod) * AnimalPainter::scanPeriod;
        if (band < AnimalPainter::scanOpaque) continue;
        // The copy shares its pixels with body until this call detaches it, which leaves the
        // caller's picture unchanged.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            if (!qAlpha(c)) continue;
            // The pixels are premultiplied, so colour and alpha must shrink together; lowering
            // alpha alone would leave colours larger than their alpha.
            line[x] = qRgba(int(std::lround(qRed(c) * dim)), int(std::lround(qGreen(c) * dim)),
                            int(std::lround(qBlue(c) * dim)), int(std::lround(qAlpha(c) * dim)));
        }
    }
    return out;
}

// Every covered pixel in one colour, at the colour's alpha times the coverage.
QImage tinted(const QImage& body, QColor color) {
    QImage out = body;
    QPainter p(&out);
    // SourceIn takes the fill colour but scales it by the alpha already there, so empty pixels
    // stay empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

}  // namespace

// The motion is borrowed, not owned: it must outlive the painter, or be null, in which case
// paint() draws nothing.
AnimalPainter::AnimalPainter(const AnimalMotion* motion, QColor color, bool calm,
                             std::function<void()> onPaint)
    : _motion(motion), _color(color), _calm(calm), _onPaint(std::move(onPaint)) {}

void AnimalPainter::paint(QPainter& painter, QSizeF size) const {
    if (_onPaint) _onPaint();
    if (!_motion) return;
    // Calm sets both glitch and flash to zero, which leads to the steady glow.
    paintParts(painter, size, _motion->parts, _motion->kind, _color, _calm ? 0 : _motion->glitch,
               _calm ? 0 : _motion->flash, Clock::system().nowMs());
}

bool AnimalPainter::shouldRepaint(const AnimalPainter& old) const noexcept {
    // Compares the motion by address, so a pose that changed within the same motion does not
    // count; those frames need a repaint asked for elsewhere.
    return !(old._motion == _motion && old._color == _color && old._calm == _calm);
}

std::optional<QRectF> AnimalPainter::bodyRect(QSizeF size, const RigParts& parts,
                                              const AnimalKind& kind) {
    const double h = size.height();
    // Written as a negated test so that a NaN height is refused too.
    if (parts.empty() || !(h > 0)) return std::nullopt;
    const double s = kind.scale * h, cx = size.width() / 2, base = h;
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const RigPart& part : parts) {
        // How far a part reaches beyond its points, in body units: caps store full widths and are
        // halved, while dots and ellipses store radii.
        double radius;
        if (part.kind == RigPart::Poly)
            radius = 0.04;
        else if (part.kind == RigPart::Cap)
            radius = std::max(part.sizeA, part.sizeB) / 2;
        else
            radius = std::max(part.sizeA, part.sizeB);
        const double pad = radius * s;
        for (int i = 0; i < part.pointCount(); ++i) {
            const double x = cx + part.points[size_t(2 * i)] * s;
            const double y = base - part.points[size_t(2 * i + 1)] * s;
            l = std::min(l, x - pad), r = std::max(r, x + pad);
            t = std::min(t, y - pad), b = std::max(b, y + pad);
        }
    }
    // The bounds are still inverted when no part had a point, so there is nothing to draw.
    if (l > r) return std::nullopt;
    b = std::min(b, h);
    // The outline width is also the sigma of the silhouette merge, so three of them leave room for
    // its soft edge, with 1 to spare.
    const double grow = 3 * kind.outline * s + 1;
    return QRectF(QPointF(l - grow, t - grow), QPointF(r + grow, b + grow));
}

// Takes only the hue from the given colour and turns it; lightness and saturation are fixed, so
// the accent is equally vivid for dark and pale animals.
QColor AnimalPainter::acornColor(QColor color) {
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2, d = mx - mn;
    double hue = 0, sat = 0;
    if (d > 0) {
        // A positive d means l lies strictly between 0 and 1, so the divisor cannot be zero.
        sat = d / (1 - std::abs(2 * l - 1));
        if (mx == r)
            hue = 60 * std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            hue = 60 * ((b - r) / d + 2);
        else
            hue = 60 * ((r - g) / d + 4);
        if (hue < 0) hue += 360;
    }
    // Near-greys have no useful hue and get 46. Others turn so that 200.15625 lands on 46 and 240
    // on about 85.8; adding 720 keeps the fmod argument positive.
    hue = sat < 0.04 ? 46 : std::fmod(hue - 200.15625 + 46 + 720, 360.0);
    const double L = 0.62, S = 1;
    const double c = (1 - std::abs(2 * L - 1)) * S;
    const double hp = hue / 60;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    // Each sixth of the colour circle has one channel at c, one at x and one at 0. With L 0.62, c
    // is 0.76 and m 0.24, so the channels end up between 0.24 and 1.
    if (hp < 1) r1 = c, g1 = x;
    else if (hp < 2) r1 = x, g1 = c;
    else if (hp < 3) g1 = c, b1 = x;
    else if (hp < 4) g1 = x, b1 = c;
    else if (hp < 5) r1 = x, b1 = c;
    else r1 = c, b1 = x;
    const double m = L - c / 2;
    return QColor::fromRgbF(float(r1 + m), float(g1 + m), float(b1 + m), 1.0f);
}

void AnimalPainter::drawParts(QPainter& p, const RigParts& parts, QColor color, bool acorn,
                              bool sharp, double cx, double base, double s) {
    // Part coordinates grow upward from the ground line at base, so y is flipped for the screen.
    const auto px = [&](double x, double y) { return QPointF(cx + x * s, base - y * s); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const RigPart& part : parts) {
        // A pass draws only the parts matching both flags, which lets the caller give soft, sharp
        // and accent parts different treatment.
        if (part.acorn != acorn || part.sharp != sharp) continue;
        const int n = part.pointCount();
        switch (part.kind) {
        case RigPart::Dot:
            if (n < 1) break;
            p.drawEllipse(px(part.points[0], part.points[1]), part.sizeA * s, part.sizeA * s);
            break;
        case RigPart::Ell: {
            if (n < 1) break;
            p.save();
            p.translate(px(part.points[0], part.points[1]));
            // The flipped y axis reverses the sense of rotation, hence the minus sign.
            p.rotate(-part.angle * 180 / kPi);
            p.drawEllipse(QPointF(0, 0), part.sizeA * s, part.sizeB * s);
            p.restore();
            break;
        }
        case RigPart::Cap: {
            if (n < 2) break;
            const QPointF a = px(part.points[0], part.points[1]);
            const QPointF b = px(part.points[2], part.points[3]);
            const double th = std::atan2(b.y() - a.y(), b.x() - a.x());
            // The unit normal sets the corners of a quad that tapers from one width to the other;
            // the circles at both ends round it off.
            const QPointF nrm(-std::sin(th), std::cos(th));
            const double ra = part.sizeA / 2 * s, rb = part.sizeB / 2 * s;
            QPainterPath quad;
            quad.moveTo(a + nrm * ra);
            quad.lineTo(b + nrm * rb);
            quad.lineTo(b - nrm * rb);
            quad.lineTo(a - nrm * ra);
            quad.closeSubpath();
            p.drawPath(quad);
            p.drawEllipse(a, ra, ra);
            p.drawEllipse(b, rb, rb);
            break;
        }
        case RigPart::Poly: {
            if (n < 1) break;
            QPainterPath path;
            if (n > 4) {
                const auto pt = [&](int i) { return px(part.points[size_t(2 * (i % n))], part.points[size_t(2 * (i % n) + 1)]); };
                // Above four points the outline runs through the midpoints of the edges with the
                // points as curve controls, which gives a closed shape without corners. The index
                // wraps, so the last curve ends where the path began.
                path.moveTo((pt(n - 1) + pt(0)) / 2);
                for (int i = 0; i < n; ++i) path.quadTo(pt(i), (pt(i) + pt(i + 1)) / 2);
                path.closeSubpath();
                p.drawPath(path);
            } else {
                path.moveTo(px(part.points[0], part.points[1]));
                for (int i = 1; i < n; ++i) path.lineTo(px(part.points[size_t(2 * i)], part.points[size_t(2 * i + 1)]));
                path.closeSubpath();
                p.drawPath(path);
                // Shapes of up to four points keep straight edges, and a stroke with round joins
                // softens their corners; a stroke of 0 means the default 0.03.
                QPen pen(color, (part.stroke != 0 ? part.stroke : 0.03) * s, Qt::SolidLine, Qt::FlatCap,
                         Qt::RoundJoin);
                p.strokePath(path, pen);
            }
            break;
        }
        default:
            break;
        }
    }
    p.restore();
}

void AnimalPainter::paintParts(QPainter& painter, QSizeF size, const RigParts& parts,
                               const AnimalKind& kind, QColor color, double glitch, double flash,
                               qint64 nowMs) {
    const auto body = bodyRect(size, parts, kind);
    if (!body) return;
    const QRectF R = *body;
    const double h = size.height();
    const double s = kind.scale * h, cx = size.width() / 2, base = h;
    // Effects are measured in sixtieths of the view height, so they grow with the animal: a height
    // of 120 gives u 2.
    const double u = h / 60;
    const double sigma = kind.outline * s;
    // Cuts the picture at the ground line; on the other sides the limit lies well outside R.
    const QRectF C(QPointF(R.left() - 60, R.top() - 60), QPointF(R.right() + 60, h));
    const bool hasAcorn = std::any_of(parts.begin(), parts.end(), [](const RigPart& p) { return p.acorn; });
    // The bounds of every effect. Layers are kept to what their content can reach inside
    // it: the body picture lies within R, the glow within its blur spread around R.
    const double margin = 14 * u + 30;
    const QRectF L = R.adjusted(-margin, -margin, margin, margin);

    // The body picture: the merged soft silhouette, then the sharp parts, clipped to C.
    Layer bodyLayer(painter, R);
    {
        Layer soft(painter, R);
        QPainter sp;
        soft.begin(sp);
        drawParts(sp, parts, color, false, false, cx, base, s);
        // Painting must end before the image is read for the merge.
        sp.end();
        // The merge works in pixels, so sigma is multiplied by the layer's scale.
        const QImage merged = mergeSilhouette(soft.image, sigma * soft.scale, color);

        QPainter bp;
        bodyLayer.begin(bp);
        bp.setClipRect(C);
        Layer::put(bp, soft.rect, soft.scale, merged);
        // Drawn after the merge, so these parts lie on top of the silhouette and keep crisp edges.
        drawParts(bp, parts, color, false, true, cx, base, s);
        bp.end();
    }
    const QImage& bodyImage = bodyLayer.image;
    const QRectF bodyAt = bodyLayer.rect;
    const double scale = bodyLayer.scale;
    const QImage scanned = scanLined(bodyImage, bodyAt, scale);

    painter.save();
    painter.setClipRect(L, Qt::IntersectClip);
    if (glitch <= 0) {
        // A full flash widens the blur from 3.5 u to 6.3 u and, below, raises the glow's opacity
        // from 0.7 to 1.
        const double radius = 3.5 * u * (1 + 0.8 * flash);
        // Three sigmas hold nearly all of a Gaussian, so the glow is not visibly cut at the
        // layer's edge.
        const double spread = std::ceil(3 * radius) + 1;
        Layer glowLayer(painter, bodyAt.adjusted(-spread, -spread, spread, spread));
        {
            QPainter gp;
            glowLayer.begin(gp);
            Layer::put(gp, bodyAt, scale, bodyImage);
        }
        // The glow is blurred at reduced size where its sigma allows and drawn back scaled.
        const ReducedBlur glow = gaussianBlurReduced(glowLayer.image, radius * glowLayer.scale);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(painter.opacity() * (0.7 + 0.3 * flash));
        // The reduced image has fewer pixels by the factor, so dividing the scale by it stretches
        // the glow back to its full size.
        Layer::put(painter, glowLayer.rect, glowLayer.scale / glow.factor, glow.image);
        painter.restore();
        Layer::put(painter, bodyAt, scale, scanned);
    } else {
        // The seed changes every 45 ms, so frames within one such slot show the same glitch and
        // its pace does not follow the frame rate. The order of the draws below decides the look.
        std::mt19937_64 random(quint64(nowMs / 45));
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const double r1 = uniform(random), r2 = uniform(random);
        // At glitch 0.45 the ghosts move between 0.95 u and about 3.3 u to either side.
        const double d = (1 + 2.5 * r1) * (glitch + 0.5) * u;
        // Ghosts move by d, slices by at most 15 g u: the group reaches that far beside R.
        const double reach = std::ceil(std::max(d, 15 * glitch * u)) + 1;
        Layer group(painter, bodyAt.adjusted(-reach, 0, reach, 0).intersected(L));
        QPainter gp;
        group.begin(gp);
        for (const auto& [offset, ghost] : {std::pair{-d, QColor::fromRgba(0xBFFF3B6B)},
                                            std::pair{d, QColor::fromRgba(0xBF00E5FF)}}) {
            gp.save();
            gp.translate(offset, 0);
            Layer::put(gp, bodyAt, scale, tinted(bodyImage, ghost));
            gp.restore();
        }
        // Gives four to eight slices; the inner limit covers a draw that rounds up to 5.
        const int n = 4 + std::min(int(uniform(random) * 5), 4);
        double y0 = L.top();
        for (int j = 0; j < n; ++j) {
            // Each cut strays by at most 0.35 of a slice, so the cuts stay in order, and the last
            // slice ends at the bottom so that no strip is left out.
            const double y1 =
                j == n - 1 ? L.bottom() : L.top() + (j + 1 + (uniform(random) - 0.5) * 0.7) / n * L.height();
            const double rs = uniform(random), ra = uniform(random);
            // About a third of the slices may move by up to 15 times glitch times u, the others by
            // up to 4.
            const double amplitude = ra < 0.35 ? 30 : 8;
            const double shift = (rs - 0.5) * amplitude * glitch * u;
            if (y1 > y0) {
                gp.save();
                // The clip is set before the shift, so the band stays in place and only the
                // picture inside it moves.
                gp.setClipRect(QRectF(QPointF(L.left() - 40 * u, y0), QPointF(L.right() + 40 * u, y1)));
                gp.translate(shift, 0);
                Layer::put(gp, bodyAt, scale, scanned);
                gp.restore();
            }
            y0 = std::max(y0, y1);
        }
        gp.end();
        painter.save();
        // Ghosts and slices were gathered in one layer so that they dim as a single picture. At
        // glitch 0.45 this happens in about 9 % of the slots.
        painter.setOpacity(painter.opacity() * (r2 < 0.2 * glitch ? 0.45 : 1.0));
        Layer::put(painter, group.rect, group.scale, group.image);
        painter.restore();
    }

    if (hasAcorn) {
        // Behind the body: the accent shows only where the silhouette leaves it uncovered.
        Layer acorn(painter, R);
        QPainter ap;
        acorn.begin(ap);
        ap.setClipRect(C);
        drawParts(ap, parts, acornColor(color), true, true, cx, base, s);
        ap.setClipping(false);
        // DestinationOut erases the accent by the body's coverage, so it can be painted after the
        // body and still seem to lie behind it.
        ap.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        Layer::put(ap, bodyAt, scale, bodyImage);
        ap.end();
        Layer::put(painter, acorn.rect, acorn.scale, acorn.image);
    }
    painter.restore();
}

}  // namespace orlun
