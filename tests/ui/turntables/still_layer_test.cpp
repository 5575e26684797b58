// A still layer copied from its kept image gives the same pixels as drawing it directly,
// at any scale, pixel ratio and sub-pixel placement, and draws again only when something
// it depends on changed.

#include <gtest/gtest.h>

#include <QPainterPath>

#include "support/offscreen_render.h"
#include "ui/turntables/still_layer.h"

namespace orlun {
namespace {

// Antialiased shapes with soft edges, a gradient and text-free curves.
void drawing(QPainter& p) {
    QLinearGradient g(10, 10, 90, 70);
    g.setColorAt(0, QColor(255, 120, 0, 200));
    g.setColorAt(1, QColor(0, 80, 255, 90));
    p.setBrush(g);
    p.setPen(QPen(QColor(20, 20, 20, 160), 1.3));
    p.drawEllipse(QRectF(12.3, 8.7, 70.5, 55.2));
    QPainterPath arc;
    arc.moveTo(5, 70);
    arc.cubicTo(30, 20, 60, 95, 95, 30);
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
}

int maxDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, test::colorDistance(a.pixelColor(x, y), b.pixelColor(x, y)));
    return worst;
}

TEST(StillLayer, CopiesGiveTheDirectPixels) {
    const struct {
        double dpr;
        double scale;
        QPointF offset;
        bool opaqueBackground;
    } cases[] = {
        {1, 1, {0, 0}, false},    {2, 1, {10.25, 3.5}, false}, {2, 0.45, {7.3, 11.9}, false},
        {1.5, 1.7, {3.1, 0.6}, false}, {2, 1, {10.25, 3.5}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpr << " " << c.scale << " " << c.offset.x());
        const auto scene = [&](const std::function<void(QPainter&)>& layer) {
            return test::renderAt(c.dpr, QSizeF(200, 160), [&](QPainter& p) {
                if (c.opaqueBackground) p.fillRect(QRectF(0, 0, 200, 160), QColor(40, 90, 40));
                p.translate(c.offset);
                p.scale(c.scale, c.scale);
                layer(p);
            });
        };
        const QImage direct = scene([](QPainter& p) { drawing(p); });
        StillLayer layer;
        const auto viaLayer = [&](QPainter& p) {
            layer.paint(p, QRectF(0, 0, 100, 100), "k", drawing);
        };
        const QImage first = scene(viaLayer);
        const QImage copied = scene(viaLayer);
        EXPECT_EQ(layer.redraws(), 1) << "the second frame is a copy";
        EXPECT_LE(maxDifference(direct, first), c.opaqueBackground ? 1 : 0);
        EXPECT_EQ(copied, first);
    }
}

TEST(StillLayer, DrawsAgainOnlyForANewKeyScaleOrPlacement) {
    StillLayer layer;
    int draws = 0;
    const auto frame = [&](const QByteArray& key, double scale, QPointF offset, double turn = 0) {
        test::renderAt(2, QSizeF(200, 200), [&](QPainter& p) {
            p.translate(offset);
            p.rotate(turn);
            p.scale(scale, scale);
            layer.paint(p, QRectF(0, 0, 100, 100), key, [&](QPainter& q) {
                ++draws;
                drawing(q);
            });
        });
    };
    frame("a", 1, {5, 5});
    frame("a", 1, {5, 5});
    frame("a", 1, {6, 7});  // whole device pixels away: still a copy
    EXPECT_EQ(draws, 1);
    frame("b", 1, {6, 7});
    EXPECT_EQ(draws, 2);
    frame("b", 1.25, {6, 7});
    EXPECT_EQ(draws, 3);
    frame("b", 1.25, {6.25, 7});  // half a device pixel
    EXPECT_EQ(draws, 4);
    frame("b", 1.25, {6.25, 7}, 10);  // turned: drawn directly, every time
    frame("b", 1.25, {6.25, 7}, 10);
    EXPECT_EQ(draws, 6);
    EXPECT_EQ(layer.redraws(), 4);
}

}  // namespace
}  // namespace orlun
