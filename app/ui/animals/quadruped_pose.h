#pragma once
// The pose of a four-legged animal: one clip entry, one shape entry and a clip time give
// the rig parts of one frame (body, legs, neck and head, ears, tail, spikes and accents),
// fitted to the ground. A bird shape hands the job to the bird rig. Pure (blendPoseInto keeps
// a scratch list per thread); any thread.

#include "ui/animals/rig_clip.h"
#include "ui/animals/rig_part.h"
#include "ui/animals/rig_shape.h"

namespace orlun {

// Motion that no clip holds, added by the behaviour state.
struct PoseExtras {
    double exDp = 0;    // added to the clip's pitch before fitting
    double exDy = 0;    // raises the body and the stabilised head (times hs)
    double exHead = 0;  // added to the head angle
    double exTail = 0;  // amplitude (radians) of an extra tail wag
    double exTph = 0;   // phase of that wag, in cycles
};

// The parts of one frame. Their structure (count, kinds, polygon sizes) depends on the
// shape alone, so poses of one shape blend part by part. Throws std::logic_error when a
// key the pose needs is missing from the clip or the shape.
RigParts pose(const RigClip& clip, const RigShape& shape, double t, const PoseExtras& extras = {});

// The same parts written into `parts`, reusing the storage of the parts it already holds (a
// list kept from frame to frame allocates nothing once it has its size). Throws as pose
// does; `parts` then holds no finished pose.
void poseInto(RigParts& parts, const RigClip& clip, const RigShape& shape, double t,
              const PoseExtras& extras = {});

// Moves `result` toward the pose by w, as blendPartsInto(result, pose(...), w) does, posing
// into a scratch list the calling thread keeps, so a chain of blends allocates nothing once
// warm. w <= 0 leaves `result` as it is (the pose is not made); w >= 1 poses into it.
// `result` must hold a pose of the same shape. Throws as pose does.
void blendPoseInto(RigParts& result, double w, const RigClip& clip, const RigShape& shape, double t,
                   const PoseExtras& extras = {});

}  // namespace orlun
