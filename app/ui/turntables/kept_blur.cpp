/*
 * Draws blurred shapes under a turning painter from a store shared by all callers, so a new angle
 * costs one image draw and no blur. paintKeptBlur joins the caller's key with the grown bounds,
 * sigma and layer scale, renders and blurs only when that text is not stored, then draws the
 * picture through the painter's own transform. keptBlurredFill feeds a filled path through the
 * same route. The angle never enters the key.
 */
#include "ui/turntables/kept_blur.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/nowplaying/gaussian_blur.h"
#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/body_paint.h"

namespace orlun {

namespace {

// A handful of arms, looks and scales at most; the store is emptied when it grows past this.
constexpr int maxKept = 64;

struct Kept {
    QHash<QString, ReducedBlur> pictures;
    int made = 0;
};

Kept& kept() {
    static Kept k;
    return k;
}

}  // namespace

void paintKeptBlur(QPainter& p, const QString& key, const QRectF& bounds, double sigma,
                   const std::function<void(QPainter&)>& draw) {
    const QTransform t = p.deviceTransform();
    // The transform types are ordered, so this takes identity, translation and scaling; only
    // rotation, shear or projection goes on to the store.
    if (sigma <= 0 || t.type() <= QTransform::TxScale) {
        paintBlurred(p, bounds, sigma, draw);
        return;
    }
    // The same layer paintBlurred makes under a turned painter: the grown bounds at the
    // device scale, bounded in size.
    const QRectF rect = bounds.adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
    const double s = layerScale(p, rect);
    // The arg calls bind to the literal alone, so a percent sign in the caller's key is left as it
    // is. Twelve digits of scale absorb the rounding that differs from angle to angle.
    const QString full = key + QStringLiteral("|%1,%2,%3,%4|%5@%6")
                                   .arg(rect.x())
                                   .arg(rect.y())
                                   .arg(rect.width())
                                   .arg(rect.height())
                                   .arg(sigma)
                                   .arg(s, 0, 'g', 12);
    Kept& k = kept();
    auto it = k.pictures.find(full);
    if (it == k.pictures.end()) {
        // Clearing comes before the insert, because clearing afterwards would leave `it` dangling.
        // The 65th distinct picture therefore starts an empty store.
        if (k.pictures.size() >= maxKept) k.pictures.clear();
        it = k.pictures.insert(full, gaussianBlurReduced(renderLayer(rect, s, draw), sigma * s));
        ++k.made;
    }
    const ReducedBlur& b = it.value();
    // Picture pixels per unit: with s = 2 and a factor of 4 this is 0.5, so an image 20 pixels
    // wide covers 40 units.
    const double scale = s / b.factor;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect.topLeft(), QSizeF(b.image.width() / scale, b.image.height() / scale)),
                b.image);
    p.restore();
}

void keptBlurredFill(QPainter& p, const QString& key, const QPainterPath& path, const QBrush& brush,
                     double sigma) {
    paintKeptBlur(p, key, path.boundingRect(), sigma, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        fillPath(q, path, brush);
    });
}

void clearKeptBlurs() { kept().pictures.clear(); }

int keptBlursMade() noexcept { return kept().made; }

}  // namespace orlun
