// Poses written into kept part lists: the same parts as fresh poses, whatever the list held.

#include <gtest/gtest.h>

#include "ui/animals/animal_kind.h"
#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_part_writer.h"
#include "ui/animals/rig_table.h"

namespace orlun {
namespace {

// Three tests compare posing into an existing part list with building the same parts anew, and
// pass when the two lists are equal. The first drives the writer directly over lists of different
// lengths, the second sends one list through poseInto for each kind's reachable clips, and the
// third chains blendPoseInto calls and checks them against blendPartsInto fed with fresh poses.
TEST(RigPartWriter, WritesWhatTheMakersGiveOverSlotsThatHeldOtherParts) {
    const RigParts expected{RigPart::cap(0.1, 0.2, 0.3, 0.4, 0.05, 0.02, true, true),
                            RigPart::ell(1, 2, 0.3, 0.2, 0.7),
                            RigPart::dot(3, 4, 0.5, true),
                            RigPart::poly({{0, 0}, {1, 0}, {1, 1}}, false, 0.01),
                            RigPart::cap({5, 6}, {7, 8}, 0.1, 0.2)};
    // Its values differ from those of the parts written later, so a field left over in a reused
    // slot can show up in the comparison.
    RigPart messy = RigPart::ell(9, 9, 9, 9, 2.5, true, true);
    messy.stroke = 0.3;
    // Five parts are written over zero, two or nine: the list must grow from nothing, grow past
    // its reused slots, or end up four shorter.
    const std::vector<std::pair<const char*, RigParts>> starts{
        {"empty", {}},
        {"shorter", {messy, RigPart::poly({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, true, 0.2)}},
        {"longer", RigParts(9, messy)},
    };
    for (const auto& [what, start] : starts) {
        RigParts list = start;
        RigPartWriter out(list);
        out.cap(0.1, 0.2, 0.3, 0.4, 0.05, 0.02, true, true);
        out.ell(1, 2, 0.3, 0.2, 0.7);
        out.dot(Vec2{3, 4}, 0.5, true);
        out.poly({{0, 0}, {1, 0}, {1, 1}}, false, 0.01);
        out.cap({5, 6}, {7, 8}, 0.1, 0.2);
        EXPECT_EQ(out.count(), 5u) << what;
        // The comparison waits for this call, by which the nine-part list must be down to five.
        out.finish();
        EXPECT_EQ(list, expected) << what;
    }
}

TEST(PoseInto, AKeptListGivesTheFreshPoseWhateverShapeItHeldBefore) {
    // One list posed through every kind in turn (their part structures differ, the duck's
    // most of all), each pose compared with a fresh one.
    RigParts kept;
    // Runs on across both rounds, so no time repeats: 0.17, 0.48, 0.79, 1.10 and so on, past 1.
    int poses = 0;
    // The second round starts the first kind on the last kind's parts instead of an empty list.
    for (int round = 0; round < 2; ++round) {
        for (const AnimalKind& kind : animalKinds()) {
            const RigShape& shape = rigTable().shape(kind.shape);
            for (const std::string& name : kind.reachableClips()) {
                const RigClip& clip = rigTable().clip(name);
                const double t = 0.17 + 0.31 * poses++;
                const PoseExtras ex{0.05, 0.1 * round, -0.2, 0.3, t};
                poseInto(kept, clip, shape, t, ex);
                ASSERT_EQ(kept, pose(clip, shape, t, ex)) << kind.shape << " " << name << " round " << round;
            }
        }
    }
}

TEST(BlendPoseInto, MatchesBlendingAFreshPoseAtEveryWeight) {
    const RigShape& cat = rigTable().shape("CAT");
    const RigShape& hedgehog = rigTable().shape("HEDGEHOG");
    const RigParts walk = pose(rigTable().clip("WALK"), cat, 0.3);
    for (const double w : {-0.5, 0.0, 0.25, 0.7, 1.0, 1.5}) {
        RigParts chained = walk;
        RigParts expected = walk;
        // A scratch list of another shape in between must not leak into the next blend.
        RigParts other = pose(rigTable().clip("WALK"), hedgehog, 0.5);
        blendPoseInto(other, 0.5, rigTable().clip("SIT"), hedgehog, 0.2);
        blendPoseInto(chained, w, rigTable().clip("GALLOP"), cat, 0.86, PoseExtras{0.3, 0.5});
        // Blends onto the result of the previous call, so the expected list must apply its two
        // blends in the same order.
        blendPoseInto(chained, w / 2, rigTable().clip("HISS"), cat, 0.4);
        blendPartsInto(expected, pose(rigTable().clip("GALLOP"), cat, 0.86, PoseExtras{0.3, 0.5}), w);
        blendPartsInto(expected, pose(rigTable().clip("HISS"), cat, 0.4), w / 2);
        EXPECT_EQ(chained, expected) << "weight " << w;
    }
}

}  // namespace
}  // namespace orlun
