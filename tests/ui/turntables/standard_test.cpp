#include <gtest/gtest.h>

#include "body_test_util.h"
#include "ui/turntables/arm_painter.h"
#include "ui/turntables/standard_base_painter.h"

namespace orlun {
namespace {

using test::colorDistance;
using test::GlowColour;
using test::probe;
using test::renderDesign;

constexpr StdBody bodies[] = {StdBody::auto_, StdBody::navy,   StdBody::black, StdBody::white,
                              StdBody::silver, StdBody::red, StdBody::sky};

TEST(StandardBase, BodyRowsAndAuto) {
    EXPECT_EQ(StandardBasePainter::colorsOf(StdBody::auto_, true).colors[0], 0xFF1D2E47u);
    EXPECT_EQ(StandardBasePainter::colorsOf(StdBody::auto_, false).colors[0], 0xFFFFFFFFu);
    const struct {
        StdBody body;
        bool darkBody;
        QRgb middle;
    } rows[] = {{StdBody::navy, true, 0xFF142236},  {StdBody::black, true, 0xFF1C1E22},
                {StdBody::white, false, 0xFFF1F4FA}, {StdBody::silver, false, 0xFFD4D9DF},
                {StdBody::red, true, 0xFF962630},   {StdBody::sky, false, 0xFF93D0EC}};
    for (const auto& r : rows) {
        for (bool dark : {false, true}) {
            const StdBodyColors c = StandardBasePainter::colorsOf(r.body, dark);
            EXPECT_EQ(c.darkBody, r.darkBody);
            EXPECT_EQ(c.colors[1], r.middle);
        }
    }
    // Switching the interface mode alone repaints the base.
    EXPECT_NE((StandardBasePainter{true, true, false, StdBody::auto_}),
              (StandardBasePainter{false, true, false, StdBody::auto_}));
}

TEST(StandardBase, EveryBodyDrawsAtBothScales) {
    GlowColour reset;
    for (StdBody body : bodies) {
        for (double dpr : {1.0, 2.0}) {
            const QImage img = renderDesign(StandardBasePainter{true, false, false, body}, dpr);
            const StdBodyColors row = StandardBasePainter::colorsOf(body, true);
            // The plinth's middle band (on the 160 degree gradient) near the left edge, below
            // the platter's reach; the platter's dark face at the record centre.
            const QColor plinth = probe(img, QPointF(200, 390));
            EXPECT_EQ(plinth.alpha(), 255);
            const QColor mid = QColor::fromRgba(row.colors[1]);
            const QColor last = QColor::fromRgba(row.colors[2]);
            EXPECT_LE(std::min(colorDistance(plinth, mid), colorDistance(plinth, last)), 40)
                << int(body) << " at " << dpr;
            EXPECT_LE(colorDistance(probe(img, QPointF(180, 206)), QColor(0x2B, 0x2E, 0x34)), 12);
            // Corners are round (radius 46): the corner pixel is empty or only shadow.
            EXPECT_LT(probe(img, QPointF(6, 6)).alpha(), 200);
        }
    }
}

TEST(StandardBase, GlowRingFollowsGlowAndPlaying) {
    GlowColour reset;
    // On the ring line (radius 174.75) left of the platter, in a dark interface.
    const QPointF onRing(180 - 174.75, 206);
    const QImage off = renderDesign(StandardBasePainter{true, false, true, StdBody::black}, 1);
    const QImage playing = renderDesign(StandardBasePainter{true, true, true, StdBody::black}, 1);
    const QImage paused = renderDesign(StandardBasePainter{true, true, false, StdBody::black}, 1);
    EXPECT_GT(probe(playing, onRing).blue(), probe(off, onRing).blue() + 100);
    EXPECT_GT(probe(playing, onRing).blue(), probe(paused, onRing).blue() + 40);
}

TEST(StandardArm, StylusPlacesAcrossTheRecord) {
    const struct {
        double angle, distance;
    } cases[] = {{-24, 225}, {-2.5, 148}, {0, 139}, {17, 74}};
    for (const auto& c : cases) {
        EXPECT_NEAR(test::distanceFromRecord(ArmPainter::stylusAt(c.angle)), c.distance, 2.5)
            << c.angle;
    }
}

TEST(StandardArm, PivotLightsOnlyWhenDarkWithGlow) {
    GlowColour reset;
    const QColor halo = QColor::fromRgba(0xFF38B6FF);
    // Right of the pivot, past the collar (radius 23 at (350, 62)): the halo's reach, where
    // otherwise only the pivot's black shadow falls.
    const QPointF beside(350 + 29, 62);
    for (double dpr : {1.0, 2.0}) {
        const QImage lit = renderDesign(ArmPainter{0, true, true, halo}, dpr);
        const QImage unlit = renderDesign(ArmPainter{0, true, false, halo}, dpr);
        EXPECT_GT(probe(lit, beside).blue(), probe(lit, beside).red() + 40);
        EXPECT_LT(probe(unlit, beside).blue(), 30);
        const QImage lightGlow = renderDesign(ArmPainter{0, false, true, halo}, dpr);
        const QImage lightPlain = renderDesign(ArmPainter{0, false, false, halo}, dpr);
        EXPECT_EQ(lightGlow, lightPlain);
        // The tube lies along the arm: (350, 62) + 120 units down the tube frame.
        const QPointF onTube = ArmPainter::pivot +
                               QPointF(-std::sin(14.2 * M_PI / 180), std::cos(14.2 * M_PI / 180)) * 120;
        EXPECT_EQ(probe(lit, onTube).alpha(), 255);
        // A positive angle swings the head toward the record centre.
        const QImage swung = renderDesign(ArmPainter{17, true, false, halo}, dpr);
        EXPECT_LT(probe(swung, onTube).alpha(), 255);
    }
}

}  // namespace
}  // namespace orlun
