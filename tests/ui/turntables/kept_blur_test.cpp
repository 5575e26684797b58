// The arms' blurred parts are blurred once and their turned copies drawn: the copies give
// the pixels of a fresh blur at every angle, scale and pixel ratio, and turning the arm
// makes no new blur.

#include <gtest/gtest.h>

#include <QPainterPath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/offscreen_render.h"
#include "ui/nowplaying/layer_paint.h"
#include "ui/turntables/arm_painter.h"
#include "ui/turntables/body_paint.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/kept_blur.h"
#include "ui/turntables/modern_arm_painter.h"

namespace orlun {
namespace {

// The largest difference of a premultiplied channel between two pictures of one size.
int maxDifference(const QImage& a, const QImage& b) {
    // Both pictures must have 32-bit pixels and the same size: the lines are read as QRgb, and the
    // loops take their limits from the first picture only. The result is 0 for equal pictures and
    // at most 255.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            worst = std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])),
                              std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x])),
                              std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
    }
    return worst;
}

// A capsule with a gradient: its blur shows any shift, turn or scale of the kept picture.
void capsule(QPainter& p) {
    // The colour and the alpha both change along the length, so a copy that is shifted or upside
    // down differs in its pixels and not just at the edges.
    QLinearGradient g(0, 0, 0, 120);
    g.setColorAt(0, QColor(20, 30, 60, 220));
    g.setColorAt(1, QColor(200, 40, 10, 90));
    fillPath(p, roundRect(-6, 0, 10, 120, 7), g);
}

TEST(KeptBlur, TurnedCopiesGiveTheFreshBlur) {
    const struct {
        // The strength in device pixels is sigma x scale x dpr: 1.5, 10, 4 and about 0.59 for the
        // four cases, so only the second one reaches the reduced blur.
        double dpr;
        double scale;
        double sigma;  // 5 x scale x dpr from 8 on is blurred reduced
    } cases[] = {{1, 1, 1.5}, {2, 1, 5}, {2, 0.5, 4}, {1.5, 1.3, 0.3}};
    for (const auto& c : cases) {
        clearKeptBlurs();
        // The counter is a running total that clearing the kept blurs does not reset, so the test
        // compares differences.
        const int before = keptBlursMade();
        // Draws the same capsule under the same transform either way, so the blur's path is the
        // only difference. The fractional offset keeps it off the pixel grid.
        const auto frame = [&](double angle, bool kept) {
            return test::renderAt(c.dpr, QSizeF(300, 300), [&](QPainter& p) {
                p.translate(150.3, 40.7);
                p.scale(c.scale, c.scale);
                p.rotate(angle);
                const QRectF bounds(-6, 0, 16, 120);
                if (kept)
                    paintKeptBlur(p, QStringLiteral("capsule"), bounds, c.sigma, capsule);
                else
                    paintBlurred(p, bounds, c.sigma, capsule);
            });
        };
        // Makes the one kept blur at an angle that is not tested, so every angle below is drawn
        // from a turned copy.
        frame(33, true);  // kept at another angle
        for (double angle : {-24.0, -0.7, 12.5, 90.0, 171.0}) {
            SCOPED_TRACE(testing::Message() << c.dpr << " x" << c.scale << " sigma " << c.sigma
                                            << " at " << angle);
            // Two steps of 255 leave room for the rounding that turning a finished picture brings.
            EXPECT_LE(maxDifference(frame(angle, true), frame(angle, false)), 2);
        }
        EXPECT_EQ(keptBlursMade() - before, 1) << "one blur serves every angle";
    }
}

TEST(KeptBlur, ArmsDrawTheirFreshPictureAtEveryAngle) {
    struct Arm {
        const char* name;
        std::function<void(QPainter&, double)> paint;
        std::vector<double> angles;
    };
    // Each arm runs from one end of its angles to the other, with values between that do not fall
    // on whole pixels.
    const Arm arms[] = {
        {"standard dark", [](QPainter& p, double a) { ArmPainter{a, true, true}.paint(p, {400, 400}); },
         {-24, -2.5, 7.3, 17}},
        {"standard light", [](QPainter& p, double a) { ArmPainter{a, false, false}.paint(p, {400, 400}); },
         {-24, 3.1, 17}},
        {"dj", [](QPainter& p, double a) { DjArmPainter{a, true, true}.paint(p, {400, 400}); },
         {-18, -2, 11.4, 20}},
        {"modern", [](QPainter& p, double a) { ModernArmPainter{ModernBody::black, a}.paint(p, {400, 400}); },
         {1, 18.6, 36}},
    };
    for (const Arm& arm : arms) {
        for (double dpr : {1.0, 2.0}) {
            const auto frame = [&](double angle) {
                return test::renderAt(dpr, QSizeF(420, 420), [&](QPainter& p) { arm.paint(p, angle); });
            };
            clearKeptBlurs();
            // Drawing the arm at its first angle fills the kept blurs before the loop starts to
            // count.
            const QImage first = frame(arm.angles.front());
            // An empty picture of the same size. Without the comparison against it, an arm that
            // draws nothing would pass, since two empty pictures are equal.
            QImage blank(first.size(), first.format());
            blank.fill(Qt::transparent);
            for (double angle : arm.angles) {
                SCOPED_TRACE(testing::Message() << arm.name << " dpr " << dpr << " at " << angle);
                const int made = keptBlursMade();
                // Has to come before the clearing: it draws from blurs kept by the previous pass,
                // or by the first frame above, and so must add none.
                const QImage kept = frame(angle);
                EXPECT_EQ(keptBlursMade(), made) << "turning the arm blurs nothing";
                // Clearing forces the next frame to blur again, which the rising counter proves.
                // Those new blurs are then the kept ones for the next angle.
                clearKeptBlurs();
                const QImage fresh = frame(angle);
                EXPECT_GT(keptBlursMade(), made);
                EXPECT_LE(maxDifference(kept, fresh), 2);
                EXPECT_GT(maxDifference(kept, blank), 200) << "the arm is drawn";
            }
        }
    }
}

}  // namespace
}  // namespace orlun
