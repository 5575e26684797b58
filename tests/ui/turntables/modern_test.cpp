#include <gtest/gtest.h>

#include <cmath>

#include "body_test_util.h"
#include "ui/nowplaying/layer_cache.h"
#include "ui/turntables/modern_arm_painter.h"
#include "ui/turntables/modern_body_colors.h"
#include "ui/turntables/modern_geometry.h"
#include "ui/turntables/modern_lid_painter.h"
#include "ui/turntables/modern_shell_painter.h"

namespace orlun {
namespace {

using test::colorDistance;
using test::GlowColour;
using test::probe;
using test::renderDesign;

constexpr ModernBody bodies[] = {ModernBody::yellow, ModernBody::red,    ModernBody::mint,
                                 ModernBody::sky,    ModernBody::white,  ModernBody::black,
                                 ModernBody::orange, ModernBody::pink,   ModernBody::purple};

// Where the lid shows a lid point, by the closed form of the lid's perspective.
QPointF lidPoint(QPointF at, double deg) {
    const double t = deg * M_PI / 180, u = at.x() - 640, v = at.y() - 206;
    const double w = 1 + u * std::sin(t) / 1100;
    return QPointF((u * std::cos(t) + 440) / w + 200, v / w + 206);
}

TEST(ModernGeometry, StadiumEnds) {
    const QRectF box = stad(206, 70).boundingRect();
    EXPECT_DOUBLE_EQ(box.left(), 110);
    EXPECT_DOUBLE_EQ(box.right(), 710);
    EXPECT_DOUBLE_EQ(box.top(), 136);
    EXPECT_DOUBLE_EQ(box.bottom(), 276);
    EXPECT_TRUE(stad(206, 70).contains(QPointF(180, 206)));
    EXPECT_FALSE(stad(206, 70).contains(QPointF(112, 140)));  // outside the round end
    EXPECT_DOUBLE_EQ(lidOpenness(11), 0.5);
    EXPECT_DOUBLE_EQ(lidOpenness(23.5), 1.0);
    EXPECT_DOUBLE_EQ(lidOpenness(-1.5), 0.0);
}

TEST(ModernGeometry, LidMatrixTurnsAboutTheHinge) {
    EXPECT_TRUE(lidMatrix(0).isIdentity() ||
                lidMatrix(0).map(QPointF(123.5, 77)) == QPointF(123.5, 77));
    const QPointF points[] = {{110, 206}, {110, 136}, {180, 206}, {640, 150}, {710, 276}, {400, 300}};
    for (double deg : {0.0, 5.0, 11.0, 22.0, 23.5}) {
        const QTransform m = lidMatrix(deg);
        for (const QPointF& at : points) {
            const QPointF got = m.map(at), want = lidPoint(at, deg);
            EXPECT_NEAR(got.x(), want.x(), 0.01) << deg << " " << at.x();
            EXPECT_NEAR(got.y(), want.y(), 0.01) << deg << " " << at.y();
        }
    }
    const QTransform open = lidMatrix(22);
    EXPECT_NEAR(open.map(QPointF(110, 206)).x(), 137.3, 0.1);
    // Grows about (200, 206) by about 1.22 at the left end.
    EXPECT_NEAR(open.map(QPointF(110, 256)).y() - 206, 50 * 1.22, 0.3);
    // The hinge line stays.
    EXPECT_NEAR(open.map(QPointF(640, 150)).x(), 640, 1e-3);
    EXPECT_NEAR(open.map(QPointF(640, 150)).y(), 150, 1e-3);
}

TEST(ModernArm, StylusFromOuterEdgeToRunOut) {
    EXPECT_NEAR(test::distanceFromRecord(ModernArmPainter::stylusAt(1)), 156, 2.5);
    EXPECT_NEAR(test::distanceFromRecord(ModernArmPainter::stylusAt(36)), 87, 2.5);
}

TEST(ModernBody, EveryColourDrawsShellArmAndLid) {
    GlowColour reset;
    for (ModernBody body : bodies) {
        const ModernBodyColors c = ModernBodyColors::of(body);
        for (double dpr : {1.0, 2.0}) {
            // The shell's side shows below the closed lid (between y 276 and 286).
            const QImage shell = renderDesign(ModernShellPainter{body}, dpr, 720);
            EXPECT_LE(colorDistance(probe(shell, QPointF(500, 281)), QColor::fromRgba(c.shade)), 6);
            EXPECT_LE(colorDistance(probe(shell, QPointF(700, 216)), QColor::fromRgba(c.shade)), 6);

            const QImage lid = renderDesign(ModernLidPainter{body, true, 0}, dpr, 720);
            // The window is a hole: the label shows through it.
            EXPECT_LT(probe(lid, QPointF(180, 206)).alpha(), 120);
            // The body's gradient: its main colour at 0.42 of the lid's height, right of the
            // display panel.
            EXPECT_LE(colorDistance(probe(lid, QPointF(680, 195)), QColor::fromRgba(c.main)), 12)
                << int(body);
            // The display panel and its window.
            EXPECT_LE(colorDistance(probe(lid, QPointF(500, 230)), QColor(0x15, 0x17, 0x1B)), 16);
            EXPECT_LE(colorDistance(probe(lid, QPointF(330, 194)), QColor(0x07, 0x09, 0x0A)), 6);

            const QImage arm = renderDesign(ModernArmPainter{body, 1}, dpr);
            // The head's stripe in the body's main colour.
            QTransform head;
            head.translate(330, 262);
            head.rotate(1);
            head.translate(-330, -262);
            head.translate(260, 338);
            head.rotate(42.6);
            EXPECT_LE(colorDistance(probe(arm, head.map(QPointF(0, -4))), QColor::fromRgba(c.main)), 12);
        }
    }
}

TEST(ModernLid, WindowRingIsLightOnlyOnTheBlackBody) {
    GlowColour reset;
    // On the ring of radius 66 down and right of the window, and the lid's face beside it.
    const QPointF dir(std::cos(M_PI / 4), std::sin(M_PI / 4));
    const QPointF onRing = QPointF(180, 206) + dir * 66;
    for (ModernBody body : {ModernBody::black, ModernBody::white, ModernBody::yellow}) {
        const QImage lid = renderDesign(ModernLidPainter{body, true, 0}, 2, 720);
        const QColor ring = probe(lid, onRing);
        const QColor face = probe(lid, QPointF(180, 206) + dir * 69);
        if (body == ModernBody::black) {
            EXPECT_GT(ring.lightness(), face.lightness());
        } else {
            EXPECT_LT(ring.lightness(), face.lightness());
        }
    }
}

TEST(ModernLid, OpeningAddsTheRaisedShadow) {
    GlowColour reset;
    // Below and left of the lid's left end: only the raised lid's shadow reaches there.
    const QPointF below(150, 298);
    const QImage closed = renderDesign(ModernLidPainter{ModernBody::sky, true, 0}, 1, 720);
    const QImage open = renderDesign(ModernLidPainter{ModernBody::sky, true, 1}, 1, 720);
    EXPECT_LT(probe(closed, below).alpha(), 8);
    EXPECT_GT(probe(open, below).alpha(), 20);
    EXPECT_NE((ModernLidPainter{ModernBody::sky, true, 0.5}),
              (ModernLidPainter{ModernBody::sky, true, 0.6}));
}

TEST(ModernLid, RestingShadowsComeFromTheCacheMovingOnesDoNot) {
    GlowColour reset;
    LayerCache& cache = LayerCache::shared();
    cache.clear();
    cache.resetCounts();
    renderDesign(ModernLidPainter{ModernBody::red, true, 0.37}, 1, 720);
    renderDesign(ModernLidPainter{ModernBody::red, true, 0.38}, 1, 720);
    EXPECT_EQ(cache.hits() + cache.misses(), 0u);
    for (double a : {0.0, 1.0}) {
        cache.resetCounts();
        const QImage first = renderDesign(ModernLidPainter{ModernBody::red, true, a}, 1, 720);
        // Another body at rest shares the shadow picture.
        const QImage again = renderDesign(ModernLidPainter{ModernBody::mint, true, a}, 1, 720);
        EXPECT_EQ(cache.misses(), 1u) << a;
        EXPECT_EQ(cache.hits(), 1u) << a;
        EXPECT_EQ(probe(first, QPointF(150, 298)).alpha(), probe(again, QPointF(150, 298)).alpha());
    }
}

}  // namespace
}  // namespace orlun
