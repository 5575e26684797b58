// The bird rigs: parameter vectors, their mix, and the duck and penguin drawings.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/animals/animal_kind.h"
#include "ui/animals/bird_rig.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

namespace orlun {
namespace {

const BirdShape& duckShape() { return *rigTable().shape("DUCK").bird; }
const BirdShape& penguinShape() { return *rigTable().shape("PENGUIN").bird; }

TEST(BirdRig, EveryBirdClipDrawsItsFixedPartCount) {
    const std::vector<std::pair<std::string, size_t>> shapes{{"DUCK", 24}, {"PENGUIN", 10}};
    for (const auto& [shapeName, count] : shapes) {
        const RigShape& shape = rigTable().shape(shapeName);
        const std::string prefix = shapeName == "DUCK" ? "DUCK_" : "PENG_";
        for (const std::string& name : rigTable().names()) {
            if (name.rfind(prefix, 0) != 0 || !rigTable().hasClip(name)) continue;
            for (int k = 0; k < 64; ++k) {
                const RigParts parts = pose(rigTable().clip(name), shape, k / 64.0);
                ASSERT_EQ(parts.size(), count) << name;
                for (const RigPart& p : parts)
                    for (double v : p.points) ASSERT_TRUE(std::isfinite(v)) << name;
                double low = 1e9;
                for (int i = 0; i < parts[0].pointCount(); ++i) low = std::min(low, parts[0].point(i).y);
                EXPECT_GT(low, 0.0) << name << " @" << k;
            }
        }
    }
    // The duck's own kind reaches only duck clips.
    for (const std::string& clip : animalKindOf("duck").reachableClips()) EXPECT_EQ(clip.rfind("DUCK_", 0), 0u);
}

TEST(BirdRig, PlainWingDrawsFifteenParts) {
    const RigTable t = RigTable::fromJson(R"({"PLAIN": {"duck": true, "shape": {
        "pitch0": 0.13, "cy0": 0.44, "rx": 0.48, "ry": 0.275, "chest": [0.24, 0.04, 0.255],
        "tail": [[-0.27, 0.19], [-0.69, 0.4], [-0.7, 0.33], [-0.33, -0.1]],
        "neckBase": [0.34, 0.14], "headOff": [0.47, 0.51], "neckBend": [-0.06, 0.7], "neckW": [0.34, 0.23],
        "headR": 0.152, "bill": {"a": [0.08, -0.025], "len": 0.185, "w": [0.135, 0.062], "la": [0.07, -0.055],
        "llen": 0.16, "lw": [0.085, 0.045]}, "wingRoot": [0.08, 0.1], "wingLen": [0.24, 0.56],
        "wingRest": 3.05, "hip": [-0.03, -0.15], "thigh": 0.11, "shank": 0.16,
        "legW": [[0.16, 0.085], [0.075, 0.05]], "foot": [-0.06, 0.2, 0.065], "ankle": [-0.015, 0.075]}}})");
    const RigParts parts = pose(rigTable().clip("DUCK_WALK"), t.shape("PLAIN"), 0.3);
    ASSERT_EQ(parts.size(), 15u);
    EXPECT_EQ(parts[7].sizeA, 0.15);   // the default widths of the plain wing
    EXPECT_EQ(parts[8].sizeB, 0.05);
}

TEST(BirdRig, ParamsUseTheirDefaultsAndEaseTheWing) {
    const RigTable t = RigTable::fromJson(R"({
        "BARE": {"legs": {"l": {"px": [[0.0, 0.1]], "py": [[0.0, -0.2]]}, "r": {"px": [[0.0, -0.1]], "py": [[0.0, 0.05]]}}},
        "W": {"wing": 0.25, "wingAng": 2.05,
              "legs": {"l": {"px": [[0.0, 0.1]], "py": [[0.0, 0.0]]}, "r": {"px": [[0.0, -0.1]], "py": [[0.0, 0.0]]}}}})");
    const BirdParams bare = duckParams(0.4, t.clip("BARE"), duckShape());
    EXPECT_EQ(bare[5], -0.08);
    EXPECT_EQ(bare[1], 0.44);
    EXPECT_EQ(bare[2], 0.13);
    EXPECT_EQ(bare[8], 3.05);
    EXPECT_EQ(bare[13], 0.0);  // a foot below the ground counts as on it
    EXPECT_EQ(bare[15], 0.05);
    EXPECT_EQ(duckParams(0.4, t.clip("BARE"), penguinShape())[8], 4.4);
    const BirdParams w = duckParams(0, t.clip("W"), duckShape());
    EXPECT_NEAR(w[8], (3.05 + 2.05) / 2, 1e-12);  // halfway at a raise of 0.25

    // A stance leg at t = ts stands at td.
    const RigClip& walk = rigTable().clip("DUCK_WALK");
    const BirdParams p = duckParams(0.5, walk, duckShape());
    EXPECT_NEAR(p[14], 0.17, 1e-12);
    EXPECT_EQ(p[15], 0.0);
    const BirdParams late = duckParams(0.5 + 0.6 - 1e-9, walk, duckShape());
    EXPECT_NEAR(late[14], -0.21, 1e-6);
}

TEST(BirdRig, MixIsTheWeightedMeanWithHeadAndTailOffsets) {
    const RigClip& walk = rigTable().clip("DUCK_WALK");
    const RigClip& run = rigTable().clip("DUCK_RUN");
    const BirdParams a = duckParams(0.2, walk, duckShape());
    const BirdParams b = duckParams(0.7, run, duckShape());
    const auto mixed = duckMix({{0.2, &walk, 1}, {0.9, &run, 0}, {0.7, &run, 3}}, duckShape());
    ASSERT_TRUE(mixed);
    for (size_t j = 0; j < 18; ++j) EXPECT_NEAR((*mixed)[j], 0.25 * a[j] + 0.75 * b[j], 1e-12) << j;

    const auto moved = duckMix({{0.2, &walk, 1}}, duckShape(), 1, 0.5);
    ASSERT_TRUE(moved);
    EXPECT_NEAR((*moved)[5], a[5] + 1, 1e-12);
    EXPECT_NEAR((*moved)[4], a[4] + 0.14, 1e-12);
    EXPECT_NEAR((*moved)[3], a[3] - 0.1, 1e-12);
    EXPECT_NEAR((*moved)[9], a[9] + 0.5, 1e-12);

    EXPECT_FALSE(duckMix({{0.2, &walk, 0}, {0.3, &run, -1}}, duckShape()));
}

TEST(BirdRig, DuckBodyAndFeetFollowTheirFrames) {
    BirdParams p{};
    p[1] = 0.44;
    p[2] = 0.13;
    p[8] = 3.05;
    p[0] = 0.3;    // the body moves
    p[12] = 0.1;   // left foot on the ground
    p[14] = -0.1;
    p[15] = 0.12;  // right foot lifted
    const RigParts parts = duckDraw(p, duckShape());
    ASSERT_EQ(parts.size(), 24u);
    const double c = std::cos(0.13), s = std::sin(0.13);
    EXPECT_NEAR(parts[0].point(0).x, 0.3 + 0.46 * c, 1e-12);
    EXPECT_NEAR(parts[0].point(0).y, 0.44 + 0.46 * s, 1e-12);
    // Left foot: flat sole, toe and heel at the same height.
    const RigPart& left = parts[20];
    EXPECT_NEAR(left.point(0).y, left.point(1).y, 1e-12);
    // Right foot: tipped by -0.55 radians.
    const RigPart& right = parts[23];
    const Vec2 sole = right.point(1) - right.point(0);
    EXPECT_NEAR(std::atan2(sole.y, sole.x), -0.55, 1e-12);
    // The feet stay where the foot x says though the body moved: the ankle target is at
    // foot x + ankle x unless out of reach.
    const Vec2 ankle = parts[19].point(1);
    EXPECT_NEAR(ankle.x, 0.1 - 0.015, 0.02);
}

TEST(BirdRig, LyingPenguinRestsOnItsBelly) {
    const RigTable t = RigTable::fromJson(R"({"LIE": {"ground": 1.0,
        "legs": {"l": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]}, "r": {"px": [[0.0, -0.45]], "py": [[0.0, 0.0]]}}}})");
    const RigParts parts = pose(t.clip("LIE"), rigTable().shape("PENGUIN"), 0);
    ASSERT_EQ(parts.size(), 10u);
    double low = 1e9;
    for (int i = 0; i < parts[0].pointCount(); ++i) low = std::min(low, parts[0].point(i).y);
    EXPECT_NEAR(low, 0.012, 1e-12);
}

}  // namespace
}  // namespace orlun
