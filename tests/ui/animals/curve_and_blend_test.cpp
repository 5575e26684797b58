// Keyframe curves, rig parts and their blending.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/animals/key_list.h"
#include "ui/animals/rig_part.h"

namespace orlun {
namespace {

constexpr double kTol = 5e-5;  // the four-decimal figures the curves are checked against

struct CurveCase {
    const char* what;
    KeyList keys;
    bool periodic;
    double t;
    double expected;
    int column = 1;
};

TEST(Curve, MatchesTheWorkedExamples) {
    const KeyList line{{0, 0}, {1, 1}};
    const KeyList three{{0, 0}, {0.5, 2}, {1, 1}};
    const KeyList half{{0, 0}, {0.5, 1}};
    const KeyList one{{0.3, 4.5}};
    const std::vector<CurveCase> cases{
        {"clamped line inside", line, false, 0.5, 0.5},
        {"clamped line before", line, false, -1, 0},
        {"clamped line after", line, false, 2, 1},
        {"clamped on an interior key", three, false, 0.5, 2},
        {"periodic quarter", half, true, 0.25, 0.5},
        {"periodic a cycle later", half, true, 1.25, 0.5},
        {"periodic negative time", half, true, -0.75, 0.5},
        {"periodic second half", half, true, 0.75, 0.5},
        {"periodic at 0", half, true, 0, 0},
        {"periodic at 1", half, true, 1, 0},
        {"periodic on the key", half, true, 0.5, 1},
        {"single key clamped", one, false, -3, 4.5},
        {"single key periodic", one, true, 0.77, 4.5},
        {"second value column", KeyList{{0, 5, 7}, {1, 5, 9}}, false, 0.5, 8, 2},
    };
    for (const CurveCase& c : cases)
        EXPECT_NEAR(curve(c.keys, c.periodic, c.t, c.column), c.expected, kTol) << c.what;
}

TEST(Curve, PeriodicSegmentBeforeTheFirstKeyComesFromTheLastKeyOfTheCycleBefore) {
    // Keys (0.2, 1) and (0.6, 3): t = 0.1 lies between virtual keys (-0.4, 3) and (0.2, 1),
    // with neighbours (-0.8, 1) and (0.6, 3).
    const KeyList keys{{0.2, 1}, {0.6, 3}};
    const double span = 0.6, s = (0.1 + 0.4) / span;
    const double m1 = (1 - 1) / (0.2 + 0.8) * span;
    const double m2 = (3 - 3) / (0.6 + 0.4) * span;
    const double expected = (2 * s * s * s - 3 * s * s + 1) * 3 + (s * s * s - 2 * s * s + s) * m1 +
                            (-2 * s * s * s + 3 * s * s) * 1 + (s * s * s - s * s) * m2;
    EXPECT_NEAR(curve(keys, true, 0.1, 1), expected, 1e-12);
    EXPECT_LT(curve(keys, true, 0.1, 1), 3);
    EXPECT_GT(curve(keys, true, 0.1, 1), 1);
}

TEST(Curve, IsSmoothAcrossThePeriodicSeam) {
    const KeyList keys{{0.0, -0.3}, {0.22, 0.15}, {0.5, 1.0}, {0.74, 0.35}, {0.9, -0.15}};
    const double eps = 1e-7;
    EXPECT_NEAR(curve(keys, true, 1 - eps), curve(keys, true, 0), 1e-5);
    const double slopeBefore = (curve(keys, true, 1 - eps) - curve(keys, true, 1 - 2 * eps)) / eps;
    const double slopeAfter = (curve(keys, true, eps) - curve(keys, true, 0)) / eps;
    EXPECT_NEAR(slopeBefore, slopeAfter, 1e-3);
}

TEST(KeyList, RefusesBrokenKeys) {
    EXPECT_THROW(KeyList({{0, 1}, {0, 2}}), std::invalid_argument);
    EXPECT_THROW(KeyList({{0.5, 1}, {0.2, 2}}), std::invalid_argument);
    EXPECT_THROW(KeyList({{0, 1}, {0.5, 2, 3}}), std::invalid_argument);
    EXPECT_THROW(KeyList(std::vector<std::vector<double>>{}), std::invalid_argument);
    EXPECT_THROW(curve(KeyList{{0, 1}}, false, 0, 2), std::invalid_argument);
}

TEST(BlendParts, EndsGiveTheListsThemselvesAndTheMiddleMovesPointsButNotSizes) {
    const RigParts a{RigPart::cap(0, 0, 1, 0, 0.2, 0.1), RigPart::ell(0, 0, 0.3, 0.2, 0.0),
                     RigPart::dot(1, 1, 0.5)};
    const RigParts b{RigPart::cap(2, 2, 3, 4, 0.8, 0.6), RigPart::ell(2, 4, 0.9, 0.9, 1.0),
                     RigPart::dot(3, 3, 0.1)};
    EXPECT_EQ(blendParts(a, b, 0), a);
    EXPECT_EQ(blendParts(a, b, -1), a);
    EXPECT_EQ(blendParts(a, b, 1), b);
    EXPECT_EQ(blendParts(a, b, 1.5), b);

    const RigParts m = blendParts(a, b, 0.5);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].points, (std::vector<double>{1, 1, 2, 2}));
    EXPECT_EQ(m[0].sizeA, 0.2);
    EXPECT_EQ(m[0].sizeB, 0.1);
    EXPECT_EQ(m[1].points, (std::vector<double>{1, 2}));
    EXPECT_DOUBLE_EQ(m[1].angle, 0.5);
    EXPECT_EQ(m[1].sizeA, 0.3);
    EXPECT_EQ(m[2].sizeA, 0.5);

    RigParts chained = a;
    blendPartsInto(chained, b, 0.5);
    EXPECT_EQ(chained, m);
}

TEST(BlendParts, OnlyEllipsesBlendTheirAngle) {
    RigPart poly = RigPart::poly({{0, 0}, {1, 0}, {0, 1}}, true, 0.01);
    poly.angle = 0.2;
    RigPart other = RigPart::poly({{2, 0}, {3, 0}, {2, 1}}, false, 0.5);
    other.angle = 1.2;
    const RigParts m = blendParts({poly}, {other}, 0.5);
    EXPECT_EQ(m[0].angle, 0.2);
    EXPECT_TRUE(m[0].sharp);
    EXPECT_EQ(m[0].stroke, 0.01);
    EXPECT_EQ(m[0].points, (std::vector<double>{1, 0, 2, 0, 1, 1}));
}

}  // namespace
}  // namespace orlun
