#pragma once
// What the travelling animal looks like at one instant of its trip. Value; any thread.

#include <vector>

#include "ui/animal_escape/animal_spot.h"
#include "ui/animals/animal_pose_at.h"

namespace orlun {

struct EscapeFrame {
    QPointF position;  // bottom centre, band pixels
    double size = 0;   // box height
    double angle = 0;  // radians, clockwise about the bottom centre
    double scaleX = 1; // 1: the animal's own facing, -1: mirrored, between: turning
    std::vector<AnimalPoseAt> poses;  // shown in place of the gait cycle
    double glitch = 0;                // glitch level while the frame shows

    AnimalSpot spot() const noexcept { return {position, size, angle}; }
};

}  // namespace orlun
