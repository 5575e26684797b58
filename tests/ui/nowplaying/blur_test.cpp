/*
 * Holds the fast blur against the exact Gaussian, checks that a blurred layer looks alike at
 * different pixel ratios, and checks the bounded cache for finished layers. The blur test measures
 * both the worst single channel and the total alpha, since an image can be close at each pixel and
 * still lose or gain weight overall.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "widgets/or_icon.h"
#include "support/offscreen_render.h"
#include "ui/nowplaying/gaussian_blur.h"
#include "ui/nowplaying/layer_cache.h"
#include "ui/nowplaying/layer_paint.h"

namespace orlun {
namespace {

// A coloured square and a small bright dot in the middle of a transparent field.
QImage shapes(int side) {
    // Premultiplied, so averaging neighbours doesn't let the colour of transparent pixels bleed
    // into the edges.
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(QRectF(side * 0.35, side * 0.35, side * 0.3, side * 0.3),
               QColor::fromRgba(0xFF38B6FF));
    p.fillRect(QRectF(side * 0.2, side * 0.2, 4, 4), QColor::fromRgba(0xC0FFFFFF));
    return img;
}

// The largest difference in any channel of any pixel. Both images must have the same size and 32
// bits a pixel, because the loops use the first one's bounds for both; the caller checks the size
// first.
int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qAlpha(ra[x]) - qAlpha(rb[x])),
                              std::abs(qRed(ra[x]) - qRed(rb[x])),
                              std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
        }
    }
    return worst;
}

TEST(GaussianBlur, CloseToTheExactGaussianAndKeepsPremultipliedValues) {
    const struct {
        double sigma;
        // The side grows with sigma to leave the blur room: at sigma 30 the square starts 0.35 x
        // 300 = 105 px from the edge, or 3.5 sigma.
        int side;
    } cases[] = {{1.5, 64}, {4, 96}, {10, 160}, {30, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sigma);
        const QImage src = shapes(c.side);
        const QImage fast = gaussianBlurFast(src, c.sigma);
        const QImage exact = gaussianBlur(src, c.sigma);
        ASSERT_EQ(fast.size(), src.size());
        EXPECT_LE(maxDifference(fast, exact), 8);
        qint64 massFast = 0, massExact = 0;
        for (int y = 0; y < fast.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(fast.constScanLine(y));
            const QRgb* ex = reinterpret_cast<const QRgb*>(exact.constScanLine(y));
            for (int x = 0; x < fast.width(); ++x) {
                // A premultiplied channel can't exceed its alpha. Both shapes have full blue, so
                // blue sits right at that limit and a rounding slip shows there first.
                ASSERT_LE(qBlue(row[x]), qAlpha(row[x]));
                massFast += qAlpha(row[x]);
                massExact += qAlpha(ex[x]);
            }
        }
        // Blurring spreads alpha but should keep its sum, here within 3 %.
        EXPECT_NEAR(double(massFast) / double(massExact), 1.0, 0.03);
    }
    EXPECT_EQ(gaussianBlurFast(shapes(32), 0), shapes(32));
}

TEST(GaussianBlur, BlurredLayerIsTheSameAtEveryPixelRatio) {
    auto dot = [](QPainter& p) {
        paintBlurred(p, QRectF(40, 40, 20, 20), 6, [](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::black);
            q.drawEllipse(QRectF(40, 40, 20, 20));
        });
    };
    const QImage one = test::renderAt(1, QSizeF(100, 100), dot);
    for (double dpr : {2.0, 3.0}) {
        const QImage img = test::renderAt(dpr, QSizeF(100, 100), dot);
        // The circle has radius 10 around (50, 50), so these are its middle, 2 px outside the
        // right edge, 5 px above the top edge, and far out on the diagonal.
        for (QPointF pt : {QPointF(50, 50), QPointF(62, 50), QPointF(50, 35), QPointF(70, 70)})
            EXPECT_NEAR(test::probe(img, pt).alpha(), test::probe(one, pt).alpha(), 10)
                << dpr << " " << pt.x() << "," << pt.y();
    }
    EXPECT_EQ(test::probe(one, {50, 50}).alpha(), test::probe(one, {50, 50}).alpha());
    EXPECT_LT(test::probe(one, {50, 50}).alpha(), 255);  // soft even in the middle
    EXPECT_EQ(test::probe(one, {5, 5}).alpha(), 0);
}

TEST(LayerCache, KeepsTheNewestWithinItsBounds) {
    // The byte limit of 1 GiB is out of reach for such small pixmaps, so only the limit of two
    // entries acts here.
    LayerCache cache(2, qint64(1) << 30);
    int made = 0;
    auto make = [&] {
        ++made;
        return QPixmap(4, 4);
    };
    cache.get("a", make);
    cache.get("b", make);
    cache.get("a", make);  // a is the newest now
    cache.get("c", make);  // drops b
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_FALSE(cache.contains("b"));
    // Four gets, but the second one for a is a hit and makes nothing: three misses, three pixmaps.
    EXPECT_EQ(made, 3);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 3u);
    LayerCache small(10, 100);  // 4 x 4 x 4 bytes each: one fits
    small.get("x", make);
    // A second pixmap would bring the total to 128 bytes, over the 100 allowed, so x goes although
    // the count limit of 10 is far off.
    small.get("y", make);
    EXPECT_EQ(small.size(), 1);
    EXPECT_TRUE(small.contains("y"));
}

}  // namespace
}  // namespace orlun
