// The hedgehog's saw spikes close into an evenly spiked ball as it rolls.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

namespace orlun {
namespace {

Vec2 outlineMean(const RigPart& body) {
    Vec2 c;
    for (int i = 0; i < body.pointCount(); ++i) c = c + body.point(i);
    return c / body.pointCount();
}

TEST(HedgehogBall, ClosedBallSpikesStandEvenlyOnItsCircle) {
    const RigShape& hog = rigTable().shape("HEDGEHOG");
    ASSERT_TRUE(hog.saw);
    const int n = hog.spikeN, k = hog.spikeN + hog.ballN;
    for (const double t : {0.3, 0.5, 0.7}) {  // fully balled, at different roll angles
        const RigParts parts = pose(rigTable().clip("ROLL"), hog, t);
        const Vec2 c = outlineMean(parts[0]);
        // Outline, rump dot, the saw spikes, the ball dot, the extra ball spikes.
        const RigPart& ball = parts[2 + static_cast<size_t>(n)];
        ASSERT_EQ(ball.kind, RigPart::Dot);
        EXPECT_NEAR(ball.sizeA, hog.ballR, 1e-9);
        EXPECT_NEAR(ball.point(0).x, c.x, 1e-9);
        EXPECT_NEAR(ball.point(0).y, c.y, 1e-9);
        std::vector<Vec2> roots;
        for (int l = 0; l < k; ++l) {
            const size_t index = l < n ? 2 + static_cast<size_t>(l) : 3 + static_cast<size_t>(l);
            ASSERT_EQ(parts[index].pointCount(), 4);
            roots.push_back(parts[index].point(1));
        }
        for (int l = 0; l < k; ++l) {
            EXPECT_NEAR((roots[l] - c).length(), hog.ballR, 1e-9) << l;
            const Vec2 a = roots[l] - c, b = roots[(l + 1) % k] - c;
            const double step = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
            EXPECT_NEAR(step, 2 * std::numbers::pi / k, 1e-9) << l;
        }
        // The rolled ball rests its spike tips on the ground.
        EXPECT_NEAR(c.y, hog.ballR + 1.15 * hog.spikeH, 1e-9);
    }
}

TEST(HedgehogBall, OpenBallCollapsesItsExtraSpikesOntoTheCentre) {
    const RigShape& hog = rigTable().shape("HEDGEHOG");
    const RigParts parts = pose(rigTable().clip("WALK"), hog, 0.2);
    const Vec2 c = outlineMean(parts[0]);
    const size_t ball = 2 + static_cast<size_t>(hog.spikeN);
    EXPECT_EQ(parts[ball].sizeA, 0.0);
    for (int l = 0; l < hog.ballN; ++l)
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(parts[ball + 1 + static_cast<size_t>(l)].point(i).x, c.x, 1e-12);
            EXPECT_NEAR(parts[ball + 1 + static_cast<size_t>(l)].point(i).y, c.y, 1e-12);
        }
}

}  // namespace
}  // namespace orlun
