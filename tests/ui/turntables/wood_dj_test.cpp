/*
 * Draws the painters and pictures behind the wood and DJ players offscreen, one at a time, and
 * checks chosen pixels, alphas and computed points against fixed values. A painter is handed as a
 * small value to renderDesign with a device pixel ratio, and probe reads the picture back at a
 * design point, so the same coordinates serve at ratios 1 and 2. Most expectations are tolerances
 * or comparisons, which leave room for smoothing and grain. The arrays of woods and finishes drive
 * the loops, so a failure can come from one colour only.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "body_test_util.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/dj_base_painter.h"
#include "ui/turntables/dj_controls_painter.h"
#include "ui/turntables/dj_pivot_painter.h"
#include "ui/turntables/wood_base.h"
#include "ui/turntables/wood_painter.h"
#include "ui/turntables/wood_texture.h"

namespace orlun {
namespace {

using test::colorDistance;
using test::GlowColour;
using test::probe;
using test::renderDesign;

// The loops over this list are what cover each wood; one missing here would be skipped by them
// without a failure.
constexpr WoodColor woods[] = {WoodColor::oak,  WoodColor::light, WoodColor::white, WoodColor::black,
                               WoodColor::blue, WoodColor::green, WoodColor::red};
constexpr DjFinish finishes[] = {DjFinish::black, DjFinish::silver, DjFinish::white};

// Samples every eighth pixel across and down. The tests use the result only to rank textures of
// one size against each other, not as an exact value.
double meanLightness(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); y += 8)
        for (int x = 0; x < img.width(); x += 8) sum += img.pixelColor(x, y).lightnessF();
    return sum / ((img.height() / 8 + 1) * (img.width() / 8 + 1));
}

TEST(WoodTexture, SevenDistinctStableGrains) {
    EXPECT_EQ(WoodTexture::assetName(WoodColor::oak), "assets/players/wood_oak_520.jpg");
    EXPECT_EQ(WoodTexture::assetName(WoodColor::white), "assets/players/wood_white_520.jpg");
    QList<qint64> keys;
    for (WoodColor w : woods) {
        // Held by reference, not copied: the address comparison below means something only if both
        // calls hand out the same stored picture.
        const QImage& tex = WoodTexture::of(w);
        EXPECT_EQ(tex.size(), QSize(520, 520));
        EXPECT_EQ(&tex, &WoodTexture::of(w));  // made once
        keys.append(tex.cacheKey());
        // Grain: the picture is not flat.
        int lo = 255, hi = 0;
        // Walks the middle row in steps of three, 174 samples from x 0 to 519. With lo starting at
        // 255 and hi at 0, the first sample sets both.
        for (int x = 0; x < 520; x += 3) {
            const int l = tex.pixelColor(x, 260).lightness();
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
        EXPECT_GT(hi - lo, 12) << int(w);
    }
    // QImage compares by content, so a green generated afresh must match the kept one pixel for
    // pixel. Randomness that differed from call to call would fail here.
    EXPECT_EQ(WoodTexture::generate(WoodColor::green), WoodTexture::of(WoodColor::green));
    // Light woods are lighter than dark ones.
    EXPECT_GT(meanLightness(WoodTexture::of(WoodColor::light)), meanLightness(WoodTexture::of(WoodColor::oak)));
    EXPECT_GT(meanLightness(WoodTexture::of(WoodColor::white)), meanLightness(WoodTexture::of(WoodColor::black)));
}

TEST(WoodBase, EveryFinishDrawsAtBothScales) {
    for (WoodColor w : woods) {
        for (double dpr : {1.0, 2.0}) {
            const QImage img = renderDesign(WoodBase{w}, dpr);
            // The wood near the top left (inside the inlay), the platter in the middle.
            const QColor wood = probe(img, QPointF(60, 30));
            EXPECT_EQ(wood.alpha(), 255);
            const QImage& tex = WoodTexture::of(w);
            const QColor texMid = tex.pixelColor(260, 260);
            // The probe and the texture's centre show different bits of grain, so only lightness
            // is compared, and loosely.
            EXPECT_LE(std::abs(wood.lightness() - texMid.lightness()), 70) << int(w);
            EXPECT_LE(colorDistance(probe(img, QPointF(180, 206)), QColor(0x2B, 0x2E, 0x34)), 12);
            // Radius-30 corners.
            EXPECT_LT(probe(img, QPointF(5, 5)).alpha(), 200);
            // A radius of 30 cuts the diagonal about 8.8 units in from the plinth's corner on each
            // axis (30 - 30/√2). The probe at 14 is past that and must be solid; the one at 5 may
            // be partly covered.
            EXPECT_EQ(probe(img, QPointF(14, 14)).alpha(), 255);
        }
    }
}

TEST(WoodPainter, LightWoodsTakeTheLighterShading) {
    // The dark outer edge (stroke at 0.5 inside the plinth) over a transparent canvas: its
    // alpha is 0.35 for light woods, 0.6 for dark ones.
    const QPointF edge(200, 395.5);
    // The painter is drawn without WoodBase under it: an opaque body below the stroke would hide
    // the alpha being measured.
    const int light = probe(renderDesign(WoodPainter{WoodColor::light}, 1), edge).alpha();
    const int white = probe(renderDesign(WoodPainter{WoodColor::white}, 1), edge).alpha();
    const int oak = probe(renderDesign(WoodPainter{WoodColor::oak}, 1), edge).alpha();
    const int red = probe(renderDesign(WoodPainter{WoodColor::red}, 1), edge).alpha();
    EXPECT_EQ(light, white);
    EXPECT_EQ(oak, red);
    // 0.35 and 0.6 of 255 are about 89 and 153, some 64 levels apart, so a gap above 20 tells the
    // shadings apart without fixing either alpha.
    EXPECT_GT(oak, light + 20);
}

TEST(DjBase, HairlinesAndStrobeRows) {
    EXPECT_EQ(DjBasePainter::hairlines(), 131);
    const QPointF first = DjBasePainter::strobeDot(0, 0);
    // Dot 0 of the outer row lies straight to the right of the record's centre (180, 206), at
    // radius 171.5.
    EXPECT_NEAR(first.x(), 180 + 171.5, 1e-9);
    EXPECT_NEAR(first.y(), 206, 1e-9);
    const QPointF inner = DjBasePainter::strobeDot(1, 0);
    // The inner row starts 0.03 radians further round, at radius 166: its first dot is near
    // (345.9, 211.0). As y grows downwards, a positive angle turns clockwise on the screen.
    EXPECT_NEAR(std::atan2(inner.y() - 206, inner.x() - 180), 0.03, 1e-9);
    EXPECT_NEAR(std::hypot(inner.x() - 180, inner.y() - 206), 166, 1e-9);
}

TEST(DjBase, EveryFinishDrawsAndGlowLightsTheStrobe) {
    GlowColour reset;
    for (DjFinish f : finishes) {
        for (double dpr : {1.0, 2.0}) {
            const QImage lit = renderDesign(DjBasePainter{f, true, true}, dpr);
            const QImage plain = renderDesign(DjBasePainter{f, false, true}, dpr);
            const QPointF dot = DjBasePainter::strobeDot(0, 25);
            EXPECT_LE(colorDistance(probe(lit, dot), QColor(0x7F, 0xD6, 0xFF)), 30);
            EXPECT_LE(colorDistance(probe(plain, dot), QColor(0x3A, 0x3F, 0x46)), 30);
            // Between two dots of the outer row only the glow's halo differs.
            const QPointF between = (DjBasePainter::strobeDot(0, 25) + DjBasePainter::strobeDot(0, 26)) / 2;
            // Blue is the strongest channel of the lit colour (0x7FD6FF), so the halo shows there
            // even where it is faint.
            EXPECT_GT(probe(lit, between).blue(), probe(plain, between).blue());
            // The mat under the record and the plinth's corner.
            EXPECT_LE(colorDistance(probe(plain, QPointF(180, 206)), QColor(0x18, 0x19, 0x1C)), 4);
            EXPECT_EQ(probe(plain, QPointF(20, 392)).alpha(), 255);
        }
    }
}

TEST(DjParts, ControlsArmAndPivotDrawInEveryFinish) {
    GlowColour reset;
    for (DjFinish f : finishes) {
        for (bool glow : {false, true}) {
            const QImage controls = renderDesign(DjControlsPainter{f, glow, true}, 2);
            // The lamp: accent light when glowing, else the finish's grey.
            const QColor lamp = probe(controls, QPointF(30, 30));
            // Glow outranks the finish: lit, all three want the same blue; unlit, black has a grey
            // of its own while silver and white share the lighter one.
            const QColor want = glow ? QColor(0x7F, 0xD6, 0xFF)
                                     : (f == DjFinish::black ? QColor(0x3B, 0x3F, 0x46)
                                                             : QColor(0x9A, 0xA1, 0xA9));
            EXPECT_LE(colorDistance(lamp, want), 6);
            // The pitch slot and fader.
            EXPECT_LE(colorDistance(probe(controls, QPointF(384, 230)), QColor(0x07, 0x08, 0x0A)), 4);
            EXPECT_LE(colorDistance(probe(controls, QPointF(384, 290.1)), QColor(0x2A, 0x2E, 0x34)), 8);

            const QImage pivot = renderDesign(DjPivotPainter{f, glow, true}, 2);
            EXPECT_EQ(probe(pivot, QPointF(346, 74)).alpha(), 255);
            EXPECT_EQ(probe(pivot, QPointF(311, 30)).alpha(), 255);
        }
    }
    // The arm: the tube along its S path, the stripe lit by glow.
    const QImage arm = renderDesign(DjArmPainter{0, true, true}, 2);
    // armPath is given for the arm at 0 degrees, so its points can be probed directly only in the
    // picture drawn at that angle.
    EXPECT_EQ(probe(arm, DjArmPainter::armPath().pointAtPercent(0.5)).alpha(), 255);
    const QImage turned = renderDesign(DjArmPainter{20, true, true}, 2);
    // At 20 degrees the tube must have left this spot. Below 255, rather than exactly 0, still
    // allows something translucent there.
    EXPECT_LT(probe(turned, DjArmPainter::armPath().pointAtPercent(0.9)).alpha(), 255);
}

TEST(DjArm, StylusPlaces) {
    const struct {
        double angle, distance;
    } cases[] = {{-18, 211}, {-2, 153}, {20, 74}};
    // Larger angles bring the stylus inwards: 211 is outside the strobe ring at 171.5, 153 and 74
    // are within it. That is about 3.6 units a degree, so the tolerance of 3 is less than one
    // degree of error.
    for (const auto& c : cases)
        EXPECT_NEAR(test::distanceFromRecord(DjArmPainter::stylusAt(c.angle)), c.distance, 3)
            << c.angle;
}

}  // namespace
}  // namespace orlun
