// Quadruped poses of every kind and clip: fixed part structure, ground, reach and clamps.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/animals/animal_kind.h"
#include "ui/animals/leg_reach.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_table.h"

namespace orlun {
namespace {

struct Structure {
    int kind;
    int points;
    bool sharp;
    bool acorn;
    bool operator==(const Structure&) const = default;
};

std::vector<Structure> structureOf(const RigParts& parts) {
    std::vector<Structure> s;
    for (const RigPart& p : parts) s.push_back({p.kind, p.pointCount(), p.sharp, p.acorn});
    return s;
}

bool finite(const RigParts& parts) {
    for (const RigPart& p : parts) {
        for (double v : p.points)
            if (!std::isfinite(v)) return false;
        if (!std::isfinite(p.sizeA) || !std::isfinite(p.sizeB) || !std::isfinite(p.angle)) return false;
    }
    return true;
}

double lowestOutlineY(const RigParts& parts) {
    double low = 1e9;
    for (int i = 0; i < parts.front().pointCount(); ++i) low = std::min(low, parts.front().point(i).y);
    return low;
}

// Index of the first leg part: after the outline, the pom, the rump dot and the spikes.
size_t firstLegPart(const RigShape& s) {
    size_t i = 2 + (s.pom != 0 ? 1 : 0);
    return i + static_cast<size_t>(s.saw ? s.spikeN + 1 + s.ballN : s.spikeN + s.rumpSpikes);
}

// Checks the legs "hf", "ff", "hn", "fn" against their ground clamps.
void expectJointsAboveClamps(const RigShape& s, const RigParts& parts, const std::string& where) {
    const double eps = 1e-9;
    size_t i = firstLegPart(s);
    for (const bool hind : {true, false, true, false}) {
        if (!hind) ++i;  // the shoulder blade
        const RigPart& upper = parts[i];
        const RigPart& lower = parts[i + 1];
        const RigPart& low = parts[i + 2];
        const RigPart& toe = parts[i + 3];
        const RigWidths& wu = hind ? s.wThigh : s.wArm;
        const RigWidths& wl = hind ? s.wShank : s.wFore;
        const RigWidths& wt = hind ? s.wToeH : s.wToeF;
        const double floor = std::max(s.pad, wt.w1 / 2 + 0.002);
        EXPECT_GE(upper.point(1).y, wu.w2 / 2 + 0.004 - eps) << where << " knee";
        EXPECT_GE(lower.point(1).y, wl.w2 / 2 + 0.004 - eps) << where << " ankle";
        EXPECT_GE(low.point(1).y, floor - eps) << where << " foot";
        EXPECT_GE(toe.point(1).y, wt.w2 / 2 + 0.002 - eps) << where << " toe";
        i += hind ? 4 : 5;  // a fore leg ends with its paw dot
    }
}

TEST(QuadrupedPose, EveryKindAndReachableClipKeepsItsStructureOverTheCycle) {
    for (const AnimalKind& kind : animalKinds()) {
        if (kind.duck()) continue;
        const RigShape& shape = rigTable().shape(kind.shape);
        const std::vector<Structure> expected = structureOf(pose(rigTable().clip("WALK"), shape, 0));
        for (const std::string& name : kind.reachableClips()) {
            const RigClip& clip = rigTable().clip(name);
            for (int k = 0; k < 64; ++k) {
                const double t = k / 64.0;
                const std::string where = kind.shape + " " + name + " @" + std::to_string(t);
                const RigParts parts = pose(clip, shape, t);
                ASSERT_EQ(structureOf(parts), expected) << where;
                ASSERT_TRUE(finite(parts)) << where;
                EXPECT_GE(lowestOutlineY(parts), 0.03 - 1e-9) << where;
                if (!clip.roll) expectJointsAboveClamps(shape, parts, where);
            }
        }
    }
}

TEST(QuadrupedPose, ExtrasKeepTheStructureAndTheGround) {
    const RigShape& cat = rigTable().shape("CAT");
    const RigClip& gallop = rigTable().clip("GALLOP");
    const std::vector<Structure> expected = structureOf(pose(gallop, cat, 0));
    for (int k = 0; k < 16; ++k) {
        const PoseExtras ex{0.3 * std::sin(k), 0.8 * std::sin(0.7 * k), -0.42, 0.5, k / 16.0};
        const RigParts parts = pose(gallop, cat, 0.84 + k / 32.0, ex);
        EXPECT_EQ(structureOf(parts), expected);
        EXPECT_TRUE(finite(parts));
        expectJointsAboveClamps(cat, parts, "gallop with extras");
    }
}

TEST(QuadrupedPose, SitsFittedWithTheBodyLiftedToItsMargin) {
    // The sit clip fits its pitch; its body rests exactly on the 0.03 margin or above it.
    const RigParts sit = pose(rigTable().clip("SIT"), rigTable().shape("CAT"), 0);
    EXPECT_GE(lowestOutlineY(sit), 0.03 - 1e-9);
    // A body far above the ground is not lowered.
    const RigParts jump = pose(rigTable().clip("JUMP"), rigTable().shape("CAT"), 0.45);
    EXPECT_GT(lowestOutlineY(jump), 0.2);
}

// A still clip: the body at the given height, legs posed under it.
RigTable stillClip(double cy) {
    const std::string json = R"({"STILL": {
        "flex": [[0.0, 0.0]], "pitch": [[0.0, 0.0]], "cy": [[0.0, )" + std::to_string(cy) + R"(]],
        "headDy": [[0.0, 0.0]], "tailBase": [[0.0, 0.3]], "headAng": 0.0, "face": 0.0,
        "legs": {"hn": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]}, "hf": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]},
                 "fn": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}, "ff": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}}}})";
    return RigTable::fromJson(json);
}

TEST(QuadrupedPose, ALowBodyIsLiftedSoItsLowestPointRestsAtTheMargin) {
    const RigShape& cat = rigTable().shape("CAT");
    const double rumpR = (cat.girth.value(0, 1) + cat.girth.value(0, 2)) / 2;
    const RigParts low = pose(stillClip(0.3).clip("STILL"), cat, 0);
    const double rumpBottom = low[1].point(0).y - rumpR;  // the rump circle's lowest point
    EXPECT_NEAR(std::min(lowestOutlineY(low), rumpBottom), 0.03, 1e-12);
}

TEST(QuadrupedPose, ASingleEarGetsAHiddenFarEarAtTheHeadCentreInProfile) {
    const RigShape& dachs = rigTable().shape("DACHS");
    ASSERT_EQ(dachs.ears.size(), 1u);
    const RigParts parts = pose(stillClip(0.8).clip("STILL"), dachs, 0);
    // Ears come before the tail's segments and tufts.
    const size_t n = static_cast<size_t>(std::lround(dachs.tailSeg));
    const RigPart& hidden = parts[parts.size() - 3 * n - 1];
    const RigPart& listed = parts[parts.size() - 3 * n - 2];
    ASSERT_EQ(hidden.kind, RigPart::Cap);
    ASSERT_EQ(listed.kind, RigPart::Cap);
    EXPECT_EQ(hidden.point(0), hidden.point(1));
    EXPECT_NE(listed.point(0), listed.point(1));
}

TEST(LegReach, FlagsAShortenedReachAndKeepsTheTargetOtherwise) {
    const Vec2 root{0, 1};
    // Out of reach: the end stops at a + b - 0.001 on the way to the target.
    const LegReach far = legReach(root, {0, 0}, 0.3, 0.3, 1);
    EXPECT_TRUE(far.shortened);
    EXPECT_NEAR((far.end - root).length(), 0.599, 1e-12);
    EXPECT_NEAR(far.end.x, 0, 1e-12);
    // Within reach: the target itself; the knee sits at distance a from the root and b
    // from the end, in front for a bend of +1.
    const LegReach near = legReach(root, {0.1, 0.5}, 0.31, 0.33, 1);
    EXPECT_FALSE(near.shortened);
    EXPECT_EQ(near.end, (Vec2{0.1, 0.5}));
    EXPECT_NEAR((near.knee - root).length(), 0.31, 1e-12);
    EXPECT_NEAR((near.knee - near.end).length(), 0.33, 1e-12);
    EXPECT_GT(near.knee.x, 0.05);
    // Nearer than |a - b| + 0.001: the end is kept, the knee placed as for that distance.
    const LegReach close = legReach(root, {0, 0.99}, 0.3, 0.2, -1);
    EXPECT_FALSE(close.shortened);
    EXPECT_EQ(close.end, (Vec2{0, 0.99}));
    EXPECT_NEAR((close.knee - root).length(), 0.3, 1e-12);
}

TEST(LegState, GaitPhasesJoinAndPosedFeetPlantBelowTheThreshold) {
    const RigClip& walk = rigTable().clip("WALK");
    const RigLeg& hn = *walk.legs[RigClip::kHn];
    // A phase equal to D starts the swing at lift-off; the swing ends exactly at touch-down.
    const LegState atD = legState(walk, hn, true, hn.D);
    EXPECT_FALSE(atD.planted);
    EXPECT_NEAR(atD.x, hn.lo, 1e-12);
    const LegState end = legState(walk, hn, true, 1 - 1e-12);
    EXPECT_NEAR(end.x, hn.td, 1e-9);
    const LegState start = legState(walk, hn, true, 0);
    EXPECT_TRUE(start.planted);
    EXPECT_NEAR(start.x, hn.td, 1e-12);

    const RigTable t = RigTable::fromJson(R"({"P": {
        "legs": {"hn": {"px": [[0.0, 0.1]], "py": [[0.0, 0.011]]},
                 "fn": {"px": [[0.0, 0.1]], "py": [[0.0, 0.012]]}}}})");
    const RigClip& p = t.clip("P");
    const LegState low = legState(p, *p.legs[RigClip::kHn], true, 0.3);
    EXPECT_TRUE(low.planted);
    EXPECT_NEAR(low.angle, 0.45 - 1.35 * 0.011 / 0.3, 1e-12);
    const LegState up = legState(p, *p.legs[RigClip::kFn], false, 0.3);
    EXPECT_FALSE(up.planted);
    EXPECT_NEAR(up.angle, 0.05 - 0.85 * 0.012 / 0.3, 1e-12);
}

TEST(QuadrupedPose, AClampedAnkleDoesNotLiftAPlantedFoot) {
    // Hind metatarsi turned past the horizontal put the ankle target below the ground: the
    // ankle is clamped up, but the reach was not shortened, so the feet stay on their floor.
    const RigTable t = RigTable::fromJson(R"({"LOW": {
        "flex": [[0.0, 0.0]], "pitch": [[0.0, 0.0]], "cy": [[0.0, 0.45]], "headDy": [[0.0, 0.0]],
        "tailBase": [[0.0, 0.3]],
        "legs": {"hn": {"ts": 0, "D": 1, "td": -0.3, "lo": -0.3}, "hf": {"ts": 0, "D": 1, "td": -0.3, "lo": -0.3},
                 "fn": {"ts": 0, "D": 1, "td": 0.35, "lo": 0.35}, "ff": {"ts": 0, "D": 1, "td": 0.35, "lo": 0.35}},
        "hindAlphaSt": [[0.0, 2.0]], "foreAlphaSt": [[0.0, 0.06]]}})");
    const RigShape& cat = rigTable().shape("CAT");
    const RigParts parts = pose(t.clip("LOW"), cat, 0.25);
    const size_t hf = firstLegPart(cat);
    const double floor = std::max(cat.pad, cat.wToeH.w1 / 2 + 0.002);
    const double ankleClamp = cat.wShank.w2 / 2 + 0.004;
    for (const size_t thigh : {hf, hf + 10}) {  // "hf" and "hn"
        const Vec2 ankle = parts[thigh + 1].point(1);
        const Vec2 foot = parts[thigh + 2].point(1);
        EXPECT_DOUBLE_EQ(ankle.y, ankleClamp);
        EXPECT_DOUBLE_EQ(foot.y, floor);
        EXPECT_NEAR(foot.x, -0.5 + (-0.3 + 0.5) * cat.xs, 1e-12);
    }
}

TEST(QuadrupedPose, FaceTurnSqueezesTheMuzzleAndMirrorsTheEars) {
    const RigTable t = RigTable::fromJson(R"({
      "SIDE": {"flex": [[0.0, 0.0]], "pitch": [[0.0, 0.0]], "cy": [[0.0, 0.8]], "headDy": [[0.0, 0.0]],
               "tailBase": [[0.0, 0.3]], "headAng": 0.0, "face": 0.0,
               "legs": {"hn": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]}, "hf": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]},
                        "fn": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}, "ff": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}}},
      "FRONT": {"flex": [[0.0, 0.0]], "pitch": [[0.0, 0.0]], "cy": [[0.0, 0.8]], "headDy": [[0.0, 0.0]],
               "tailBase": [[0.0, 0.3]], "headAng": 0.0, "face": 1.0,
               "legs": {"hn": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]}, "hf": {"px": [[0.0, -0.4]], "py": [[0.0, 0.0]]},
                        "fn": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}, "ff": {"px": [[0.0, 0.4]], "py": [[0.0, 0.0]]}}}})");
    const RigShape& cat = rigTable().shape("CAT");
    const RigParts side = pose(t.clip("SIDE"), cat, 0);
    const RigParts front = pose(t.clip("FRONT"), cat, 0);
    ASSERT_EQ(side.size(), front.size());
    // Head ellipse, two muzzle dots, jaw, two ears, then nine tail segments and 18 tufts.
    const size_t head = side.size() - 27 - 2 - 1 - 2 - 1;
    ASSERT_EQ(side[head].kind, RigPart::Ell);
    const Vec2 centre = side[head].point(0);
    EXPECT_NEAR(front[head + 1].point(0).x - centre.x, 0.15 * (side[head + 1].point(0).x - centre.x), 1e-12);
    const RigPart& ear0 = front[head + 4];
    const RigPart& ear1 = front[head + 5];
    ASSERT_EQ(ear0.pointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ear0.point(i).x - centre.x, -(ear1.point(i).x - centre.x), 1e-12);
        EXPECT_NEAR(ear0.point(i).y, ear1.point(i).y, 1e-12);
    }
    // In profile the ears keep their own geometry: the first triangle's tip sits behind.
    EXPECT_LT(side[head + 4].point(1).x, side[head + 5].point(1).x);
}

}  // namespace
}  // namespace orlun
