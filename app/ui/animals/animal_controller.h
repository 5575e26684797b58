#pragma once
// The channel through which a driver steers one animal view and reads what the view's beat
// tracker hears. A plain object without notifications: each frame the view writes the beat
// fields, calls onTick, reads the driver's fields, takes requestedAct (clearing it), then
// reads gait and driven. Owned by the driver; UI thread only.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/animals/animal_pose_at.h"

namespace orlun {

struct AnimalController {
    bool look = false;                   // driver: turn to the viewer
    double intensity = 0;                // driver: head and tail beat motion, 0..1
    std::optional<QString> gait;         // driver: "gallop", "walk", "sit"; none: the view chooses
    bool startInGait = false;            // driver: a new view starts already in gait
    bool driven = false;                 // driver: the driver plans the acts
    double speed = 1;                    // driver: stride rate relative to the beat
    bool beatDriven = false;             // view: it hears music
    double beatPhase = 0;                // view: running beat count
    double tempo = 120;                  // view: beats per minute
    double confidence = 0;               // view: tempo confidence, 0..1
    double energy = 0;                   // view: loudness, 0..100
    std::optional<std::vector<float>> spectrum;         // view: last spectrum frame
    std::optional<std::vector<AnimalPoseAt>> poseOverride;  // driver: shown instead of the gait
    double glitch = 0;                   // driver: glitch level while the override shows
    std::function<void(double dt)> onTick;  // driver: called by the view once per frame
    std::optional<QString> requestedAct;    // driver: act to play; the view takes it once

    // The override samples when there are any (an empty list counts as none).
    const std::vector<AnimalPoseAt>* overridePoses() const noexcept {
        return poseOverride && !poseOverride->empty() ? &*poseOverride : nullptr;
    }
};

}  // namespace orlun
