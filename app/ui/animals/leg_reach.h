#pragma once
// Where a quadruped's foot is at a clip time, and the two-bone reach that places a knee or
// elbow between a hip or shoulder and an ankle. Pure; any thread.

#include "ui/animals/rig_clip.h"
#include "ui/animals/vec2.h"

namespace orlun {

struct LegState {
    double x = 0;      // foot position along the body, in stride units, toward the head
    double lift = 0;   // foot height above its floor, in units of hs (0 in stance)
    double angle = 0;  // angle of the lowest bone from the vertical (radians)
    bool planted = false;
};

// The foot of one leg entry of the clip at clip time t. Throws std::logic_error when a gait
// entry's clip lacks the swing or alpha curves the phase needs.
LegState legState(const RigClip& clip, const RigLeg& entry, bool hind, double t);

struct LegReach {
    Vec2 knee;
    Vec2 end;
    bool shortened = false;  // the target was out of reach: end lies on the way to it
};

// The joint of a two-bone chain of lengths a (from the root) and b reaching toward the
// target; bend +1 turns the upper bone counter-clockwise from the line to the target.
LegReach legReach(Vec2 root, Vec2 target, double a, double b, double bend) noexcept;

}  // namespace orlun
