/*
 * Renders SVG icon text in a given colour and paints it at a logical size, with an optional glow.
 * IconPainter::paint() works out the device pixels, gets the sharp image from the cache in
 * renderIcon(), and for a glow draws two blurred copies beneath it. The blurred copies are not
 * cached, so a glowing icon runs gaussianBlur() twice on each paint. OrIcon only holds the values
 * and settles an unset glow from the current palette when painting.
 */
#include "widgets/or_icon.h"

#include <QCache>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <vector>

#include "widgets/desk_theme.h"

namespace orlun {

namespace {

QString withColor(const QString& svg, const QColor& color) {
    QString text = svg;
    // SVG colours carry no alpha: the colour's alpha goes to the whole drawing.
    text.replace(QStringLiteral("currentColor"), color.name(QColor::HexRgb));
    return text;
}

}  // namespace

// The key joins size, colour with alpha, and the text, so each combination has its own entry.
// Entries have the default cost of 1, which makes the limit 200 images whatever their size. The
// result is a QImage sharing its pixels with the cached one, so it stays valid after the cache
// drops that entry.
QImage renderIcon(const QString& svg, int pixels, const QColor& color) {
    static QCache<QString, QImage> cache(200);
    const QString key = QString::number(pixels) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') + svg;
    if (QImage* hit = cache.object(key)) return *hit;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the drawing covers only part of them.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(withColor(svg, color).toUtf8());
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
    }
    // The cache takes ownership of the heap copy and deletes it on eviction.
    cache.insert(key, new QImage(image));
    return image;
}

// Blurs rows into `tmp`, then columns of `tmp` into the result. A Gaussian splits this way, so
// each pixel costs two runs of the kernel instead of its square. A sigma of 1.5 gives radius
// ceil(4.5) = 5 and 11 weights. A sigma of zero or less, or a null image, returns the converted
// input unblurred.
QImage gaussianBlur(const QImage& src, double sigma) {
    // Premultiplied channels can be averaged directly; otherwise the colour of transparent pixels
    // would bleed into the edges.
    QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || in.isNull()) return in;
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[i + radius];
    }
    // Weights summing to 1 keep the brightness of even areas unchanged.
    for (double& k : kernel) k /= sum;
    const int w = in.width(), h = in.height();
    // Doubles delay rounding until the second pass is done, and size_t keeps the product from
    // overflowing int.
    std::vector<double> tmp(size_t(w) * h * 4, 0.0);
    // Horizontal pass.
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int xx = x + k;
                // The skipped weight is not shared out among the rest, so the image fades towards
                // its borders.
                if (xx < 0 || xx >= w) continue;
                const QRgb c = row[xx];
                const double f = kernel[k + radius];
                acc[0] += qAlpha(c) * f, acc[1] += qRed(c) * f;
                acc[2] += qGreen(c) * f, acc[3] += qBlue(c) * f;
            }
            double* t = &tmp[(size_t(y) * w + x) * 4];
            for (int i = 0; i < 4; ++i) t[i] = acc[i];
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int yy = y + k;
                if (yy < 0 || yy >= h) continue;
                const double* t = &tmp[(size_t(yy) * w + x) * 4];
                const double f = kernel[k + radius];
                for (int i = 0; i < 4; ++i) acc[i] += t[i] * f;
            }
            auto c8 = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = c8(acc[0]);
            // Premultiplied pixels need each colour channel to be no greater than alpha; the cap
            // holds that even when floating-point error tips a rounding.
            row[x] = qRgba(std::min(c8(acc[1]), a), std::min(c8(acc[2]), a),
                           std::min(c8(acc[3]), a), a);
        }
    }
    return out;
}

void IconPainter::paint(QPainter& painter, QSizeF) const {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At least one pixel, so that a tiny size still gives a valid image.
    const int px = std::max(1, int(std::lround(size * dpr)));
    const QRectF box(0, 0, size, size);
    if (glow) {
        // Glow layers drawn around the icon with room for the blur to spread.
        auto layer = [&](const QColor& c, double sigma) {
            // Room for the whole blur radius in device pixels. For size 16, sigma 4.5 and ratio 2
            // this is 27, so the image is 32 + 54 = 86 pixels wide and is drawn 16 + 27 = 43
            // logical units wide, at the same scale as the icon.
            const int pad = int(std::ceil(sigma * 3 * dpr));
            QImage sharp = renderIcon(icon, px, c);
            QImage padded(px + 2 * pad, px + 2 * pad, QImage::Format_ARGB32_Premultiplied);
            padded.fill(Qt::transparent);
            {
                QPainter p(&padded);
                p.drawImage(pad, pad, sharp);
            }
            QImage blurred = gaussianBlur(padded, sigma * dpr);
            const double padL = pad / dpr;
            painter.drawImage(QRectF(-padL, -padL, size + 2 * padL, size + 2 * padL), blurred);
        };
        // The wide layer goes first, the tighter one over it and the sharp icon last.
        layer(argb(0x5238B6FF), 4.5);
        layer(argb(0x9996D7FF), 1.5);
    }
    painter.drawImage(box, renderIcon(icon, px, color));
}

OrIcon::OrIcon(QString icon, double size, QColor color, std::optional<bool> glow,
               QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _size(size), _color(color), _glow(glow) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Relies on _size being set already by the initialiser list; a fractional size is rounded up
    // to a whole square.
    setFixedSize(sizeHint());
}

void OrIcon::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    update();
}

void OrIcon::setIcon(const QString& icon) {
    if (icon == _icon) return;
    _icon = icon;
    update();
}

bool OrIcon::glowing() const {
    // An explicit false also wins over the palette.
    if (_glow) return *_glow;
    return OrPalette::of(this).isDark;
}

QSize OrIcon::sizeHint() const {
    const int s = int(std::ceil(_size));
    return {s, s};
}

void OrIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    IconPainter{_icon, _size, _color, glowing()}.paint(p, size());
}

}  // namespace orlun
