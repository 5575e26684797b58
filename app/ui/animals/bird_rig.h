#pragma once
// The bird rigs: a clip and a clip time give a vector of 18 parameters; vectors of several
// clips mix by weight; a vector and a bird shape give the parts of a duck or a penguin.
// Pure; any thread.

#include <array>
#include <optional>
#include <vector>

#include "ui/animals/rig_clip.h"
#include "ui/animals/rig_part.h"
#include "ui/animals/rig_shape.h"

namespace orlun {

// Slots: 0 cx, 1 cy, 2 pitch, 3 neckX, 4 neckY, 5 headAng, 6 bill, 7 wing, 8 wingAng,
// 9 tailWag, 10 ground, 11 beakFwd, 12/13 left foot x and height, 14/15 right foot,
// 16 slim, 17 face.
using BirdParams = std::array<double, 18>;

struct BirdPose {
    double time = 0;
    const RigClip* clip = nullptr;
    double weight = 0;
};

// Throws std::logic_error when the clip lacks its legs or a stance leg's swing curves.
BirdParams duckParams(double t, const RigClip& clip, const BirdShape& shape);

// The weighted mean of the poses' vectors (poses of weight 0 or less skipped) with the head
// and tail offsets added; none when no pose has a positive weight.
std::optional<BirdParams> duckMix(const std::vector<BirdPose>& poses, const BirdShape& shape,
                                  double head = 0, double tail = 0);

// The parts of one frame: 24 for a feathered duck, 15 for a plain wing, 10 for a penguin.
RigParts duckDraw(const BirdParams& params, const BirdShape& shape);

}  // namespace orlun
