/*
 * Draws rig parts into offscreen images and then compares whole images or probes single pixels.
 * Rig coordinates start at the middle of the box's bottom edge, with y upwards, and are scaled by
 * the kind's scale times the box height; the paint helper adds a margin of 60 on each side. The
 * glitch pattern depends on the time passed in, so a fixed time makes two renders comparable.
 * Poses come from an AnimalMotion where a real animal is needed and from one or two handmade parts
 * where exact geometry counts.
 */
#include "ui/animal_view/animal_painter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>

#include "support/offscreen_render.h"
#include "ui/animal_view/animal_motion.h"

namespace orlun {
namespace {

const QSizeF kBox(112, 56);
const QColor kBlue = QColor::fromRgba(0xFF7FD6FF);
constexpr qint64 kNow = 1'700'000'000'035;  // 45 x 37777777778 + 25

// Positions in the image are box positions plus 60. For the default box the rig origin is
// therefore at (60 + 56, 60 + 56), the sum used by the pixel probes below.
QImage paint(const RigParts& parts, const AnimalKind& kind, double glitch, double flash,
             qint64 now = kNow, QSizeF box = kBox, double dpr = 1, QColor color = kBlue) {
    // The box sits inside a larger canvas: the animal draws beyond it.
    const QSizeF canvas(box.width() + 120, box.height() + 120);
    return test::renderAt(dpr, canvas, [&](QPainter& p) {
        p.translate(60, 60);
        AnimalPainter::paintParts(p, box, parts, kind, color, glitch, flash, now);
    });
}

bool transparent(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y))) return false;
    return true;
}

RigParts sittingCat() {
    AnimalMotion m(animalKindOf("cat"));
    // A step of no time builds the parts without moving any weight, so this is the starting pose,
    // fully seated.
    m.step(false, QStringLiteral("sit"), false, 0, 0, 120, false);
    return m.parts;
}

TEST(AnimalPainterTest, NothingToDrawLeavesTheCanvasTransparent) {
    const AnimalKind& cat = animalKindOf("cat");
    // Full flash is asked for, to show that the effect hangs on the parts and adds nothing of its
    // own when there are none.
    EXPECT_TRUE(transparent(paint({}, cat, 0, 1)));
    EXPECT_TRUE(transparent(paint(sittingCat(), cat, 0, 1, kNow, QSizeF(112, 0))));
    EXPECT_FALSE(AnimalPainter::bodyRect(QSizeF(112, 0), sittingCat(), cat));
    // The counterpart to the checks above: the same cat in a proper box does leave pixels, so an
    // empty canvas there means something.
    EXPECT_FALSE(transparent(paint(sittingCat(), cat, 0, 0)));
}

TEST(AnimalPainterTest, BodyRectOfACatInItsBox) {
    const AnimalKind& cat = animalKindOf("cat");
    EXPECT_NEAR(cat.scale * 56, 44.053, 1e-3);
    EXPECT_NEAR(cat.outline * cat.scale * 56, 1.307, 1e-3);
    const RigParts one{RigPart::dot(0, 0.5, 0.1)};
    const auto r = AnimalPainter::bodyRect(kBox, one, cat);
    ASSERT_TRUE(r);
    // The margin is three outline widths plus one pixel: 3 x 1.307 + 1 = 4.92. For the dot this
    // puts the top at 56 - 26.43 - 4.92 = 24.65 and the bottom at 56 - 17.62 + 4.92 = 43.30.
    const double s = cat.scale * 56, grow = 3 * cat.outline * s + 1;
    EXPECT_NEAR(grow, 4.92, 5e-3);
    EXPECT_NEAR(r->left(), 56 - 0.1 * s - grow, 1e-9);
    EXPECT_NEAR(r->top(), 56 - 0.6 * s - grow, 1e-9);
    EXPECT_NEAR(r->bottom(), 56 - 0.4 * s + grow, 1e-9);
    // A part of an unknown kind is not drawn but widens the rectangle; the bottom stops at
    // the box bottom.
    RigPart odd = RigPart::dot(2, -1, 0.1);
    odd.kind = 7;
    const auto wide = AnimalPainter::bodyRect(kBox, {one[0], odd}, cat);
    EXPECT_NEAR(wide->right(), 56 + 2.1 * s + grow, 1e-9);
    EXPECT_NEAR(wide->bottom(), 56 + grow, 1e-9);
    EXPECT_EQ(paint({one[0], odd}, cat, 0, 0), paint(one, cat, 0, 0));
}

TEST(AnimalPainterTest, CalmDrawsGlitchAndFlashAsRest) {
    AnimalMotion loud(animalKindOf("cat")), quiet(animalKindOf("cat"));
    loud.step(false, QStringLiteral("gallop"), true, 0.1, 0.3, 120, false);
    // Both motions share the same geometry, so a difference between the images can come from
    // glitch and flash alone.
    quiet.parts = loud.parts;
    loud.glitch = 1;
    loud.flash = 1;
    const auto render = [](const AnimalPainter& p) { return test::renderPainter(p, 2, kBox); };
    EXPECT_EQ(render(AnimalPainter(&loud, kBlue, true)), render(AnimalPainter(&quiet, kBlue, false)));
    // Without calm the same pair must differ; otherwise the equality above would also hold if the
    // effects were not drawn at all.
    EXPECT_NE(render(AnimalPainter(&loud, kBlue, false)), render(AnimalPainter(&quiet, kBlue, false)));
}

TEST(AnimalPainterTest, GlitchPatternHoldsFor45Milliseconds) {
    const AnimalKind& cat = animalKindOf("cat");
    const RigParts parts = sittingCat();
    // Integer division rounds down to the start of a slot: from an offset of 25 ms back to 0. The
    // last millisecond of the slot is then 44 later, and 45 begins the next pattern.
    const qint64 start = (kNow / 45) * 45;
    const QImage a = paint(parts, cat, 0.8, 0, start);
    EXPECT_EQ(a, paint(parts, cat, 0.8, 0, start + 44));
    EXPECT_NE(a, paint(parts, cat, 0.8, 0, start + 45));
    // Glitch 0.01 already glitches; 0 glows.
    EXPECT_NE(paint(parts, cat, 0.01, 0, start), paint(parts, cat, 0, 0, start));
}

TEST(AnimalPainterTest, ScanLinesDimEveryBandBelowItsTopPart) {
    const AnimalKind& rabbit = animalKindOf("rabbit");
    // Wide and tall enough that the probed rows from 76 to 100 stay clear of its edge: its centre
    // lies at 116 - 28 = 88.
    const RigParts big{RigPart::ell(0, 0.5, 0.45, 0.4, 0)};
    for (double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        const QImage img = paint(big, rabbit, 0, 0, kNow, QSizeF(112, 56), dpr);
        // Inside the body, a column through its middle: rows are opaque where the band is
        // in its top 1.32 px, clearly less where it is in the rest.
        const double x = 60 + 56;
        int opaque = 0, dim = 0;
        for (double y = 76; y < 100; y += 1 / dpr) {
            const double at = y + 0.5 / dpr;  // the pixel centre, in the canvas
            // Bands are counted from the top of the box, not of the canvas. At one pixel per unit,
            // row 77 has its centre at 77.5, and 17.5 modulo 2.4 is 0.7, so it is opaque; row 78
            // gives 1.7 and is dim.
            const double band = std::fmod(at - 60, 2.4);
            const QColor c = test::probe(img, QPointF(x, y));
            if (band < 1.32) {
                EXPECT_EQ(c.alpha(), 255) << y;
                ++opaque;
            } else {
                EXPECT_LT(c.alpha(), 240) << y;
                EXPECT_GT(c.alpha(), 140) << y;
                ++dim;
            }
        }
        // Makes sure both branches were really taken, since the checks in the loop would pass
        // unseen if one kind of row did not occur.
        EXPECT_GT(opaque, 3);
        EXPECT_GT(dim, 3);
    }
}

TEST(AnimalPainterTest, AcornTakesAGoldenHueAndHidesBehindTheBody) {
    float h, s, l, a;
    AnimalPainter::acornColor(kBlue).getHslF(&h, &s, &l, &a);
    EXPECT_NEAR(h * 360, 45.0625, 0.3);
    EXPECT_NEAR(l, 0.62, 0.01);
    // Grey has no hue to pull the result away from 46, while the blue above shifts it by about one
    // degree. The input's alpha of 40 is not carried over: the acorn is opaque.
    AnimalPainter::acornColor(QColor(128, 128, 128, 40)).getHslF(&h, &s, &l, &a);
    EXPECT_NEAR(h * 360, 46, 0.3);
    EXPECT_EQ(a, 1);

    const AnimalKind& rabbit = animalKindOf("rabbit");
    RigPart body = RigPart::dot(0, 0.4, 0.3);
    // Spans x from -0.1 to 0.5, while the body ends at 0.3. It comes second in the list, so plain
    // list order would put it on top of the body.
    RigPart acorn = RigPart::ell(0.2, 0.4, 0.3, 0.08, 0, true, true);
    const QImage img = paint({body, acorn}, rabbit, 0, 0);
    const QPointF origin(60 + 56, 60 + 56);
    // At 0.1 both shapes cover the pixel and the body must win; at 0.45 the acorn alone is there.
    // The first tolerance is wide because scan lines thin the body's colour.
    const QColor inside = test::probe(img, origin + QPointF(0.1 * 56, -0.4 * 56));
    const QColor outside = test::probe(img, origin + QPointF(0.45 * 56, -0.4 * 56));
    EXPECT_LE(test::colorDistance(inside, kBlue), 40);  // the body (scan lines aside)
    EXPECT_LE(test::colorDistance(outside, AnimalPainter::acornColor(kBlue)), 2);
}

TEST(AnimalPainterTest, SmallPolygonsAreOutlinedAndLargeOnesSmooth) {
    const AnimalKind& rabbit = animalKindOf("rabbit");
    const std::vector<Vec2> square{{-0.3, 0.1}, {0.3, 0.1}, {0.3, 0.7}, {-0.3, 0.7}};
    std::vector<Vec2> five = square;
    // The extra point lies on the square's left side, so the straight outline would be the same.
    // The number of points is what switches to the curve.
    five.push_back({-0.3, 0.4});
    // A pixel just inside the square's top right corner: the four-point square covers it;
    // the five-point curve passes through the side midpoints and cuts the corner off.
    const auto corner = QPointF(60 + 56 + 0.3 * 56 - 1.2, 60 + 56 - 0.7 * 56 + 1.2);
    const QImage straight = paint({RigPart::poly(square, true)}, rabbit, 0, 0);
    const QImage curved = paint({RigPart::poly(five, true)}, rabbit, 0, 0);
    // (Both carry scan lines and glow; the body itself makes the difference.)
    EXPECT_GT(test::probe(straight, corner).alpha(), 150);
    // The corner may keep some glow in the curved version, so the alphas are compared with each
    // other instead of with zero.
    EXPECT_LT(test::probe(curved, corner).alpha(), test::probe(straight, corner).alpha() - 60);
}

TEST(AnimalPainterTest, RepaintsOnlyForAnotherMotionColourOrCalm) {
    AnimalMotion a(animalKindOf("cat")), b(animalKindOf("cat"));
    const AnimalPainter base(&a, kBlue, false);
    // Passing a callback as well does not count as a change. Motions are told apart by identity: b
    // is in the same state as a and still asks for a repaint.
    EXPECT_FALSE(AnimalPainter(&a, kBlue, false, [] {}).shouldRepaint(base));
    EXPECT_TRUE(AnimalPainter(&b, kBlue, false).shouldRepaint(base));
    EXPECT_TRUE(AnimalPainter(&a, Qt::white, false).shouldRepaint(base));
    EXPECT_TRUE(AnimalPainter(&a, kBlue, true).shouldRepaint(base));
}

// Writes a contact sheet of every kind in its gaits and effects to $ORLUN_RENDER_DIR (for a
// person to look at); does nothing without it.
TEST(AnimalPainterTest, ContactSheet) {
    const QString dir = qEnvironmentVariable("ORLUN_RENDER_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "ORLUN_RENDER_DIR not set";
    const int cw = 200, ch = 130;
    // Six cells across and one row per kind. The eight rows are fixed, so a ninth kind would be
    // drawn below the sheet and not show up; raise the number with the table.
    QImage sheet(cw * 6, ch * 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x10, 0x1A, 0x24));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    int row = 0;
    for (const AnimalKind& kind : animalKinds()) {
        struct Cell {
            const char* gait;
            double beat, glitch, flash;
        };
        const Cell cells[] = {{"sit", 0, 0, 0},    {"walk", 0.3, 0, 0},   {"gallop", 0.2, 0, 0},
                              {"gallop", 0.7, 0, 1}, {"gallop", 0.5, 0.8, 0}, {"gallop", 0.9, 0.45, 0}};
        for (int c = 0; c < 6; ++c) {
            AnimalMotion m(kind);
            m.settle(QString::fromLatin1(cells[c].gait));
            // A step of no time poses the settled gait at the cell's beat. Glitch and flash bypass
            // the motion and go straight to the painter.
            m.step(false, QString::fromLatin1(cells[c].gait), true, 0, cells[c].beat, 120, false);
            p.save();
            // Leaves 44 on both sides of the 112 wide box and more room above it than below, for
            // ears and raised bodies.
            p.translate(c * cw + 44, row * ch + 60);
            AnimalPainter::paintParts(p, QSizeF(112, 56), m.parts, kind, kBlue, cells[c].glitch,
                                      cells[c].flash, kNow);
            p.restore();
        }
        ++row;
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    // Saving does not create directories, so a path that does not exist fails the test.
    ASSERT_TRUE(sheet.save(QDir(dir).filePath(QStringLiteral("animal_painter_sheet.png"))));
}

}  // namespace
}  // namespace orlun
