#pragma once
// The motion analysis' decision for the present frame: gait, speed, facing, look, drive,
// wag and the section of the song. Plain value; main thread.

#include <QString>

namespace orlun {

// Orders of declaration are significant.
enum class Gait { gallop, walk, sit };
enum class MotionSection { quiet, normal, chorus };

// "Gait." / "MotionSection." followed by the value's name.
QString gaitText(Gait gait);
QString motionSectionText(MotionSection section);

struct MotionState {
    Gait gait = Gait::sit;
    double speed = 1;        // running speed factor
    bool backwards = false;  // the animal faces back
    bool look = false;       // the animal looks around
    double drive = 0;        // 1 while playing or nodding, else 0
    double wag = 0;          // 1 while wagging, else 0
    MotionSection section = MotionSection::normal;
};

}  // namespace orlun
