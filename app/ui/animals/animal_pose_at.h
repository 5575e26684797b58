#pragma once
// One weighted sample of a rig clip, with which a driver dictates a pose in place of the
// gait cycle. Value; any thread.

#include <string>

namespace orlun {

struct AnimalPoseAt {
    std::string clip;    // rig clip key
    double time = 0;     // clip time, in clip cycles
    double dy = 0;       // extra body height (the pose's exDy)
    double pitch = 0;    // extra body pitch (the pose's exDp)
    double weight = 1;   // samples of weight 0 or less are skipped

    AnimalPoseAt(std::string clip, double time, double dy = 0, double pitch = 0, double weight = 1)
        : clip(std::move(clip)), time(time), dy(dy), pitch(pitch), weight(weight) {}
};

}  // namespace orlun
