#pragma once
// What the motion analysis asks an animal to do, and the two groups that pace acts: body
// acts share one pause, quirks have their own (the stretch belongs to neither group but
// shares the body pause). Pure; any thread.

#include <QString>

namespace orlun {

// Order of declaration is significant.
enum class MotionAct { bigJump, smallJump, roll, stretch, look, nod, wag, drop };
inline constexpr int motionActCount = 8;

// "MotionAct." followed by the value's name.
QString motionActText(MotionAct act);

constexpr bool isBodyAct(MotionAct a) noexcept {
    return a == MotionAct::bigJump || a == MotionAct::smallJump || a == MotionAct::roll ||
           a == MotionAct::drop;
}
constexpr bool isQuirkAct(MotionAct a) noexcept {
    return a == MotionAct::look || a == MotionAct::nod || a == MotionAct::wag;
}

}  // namespace orlun
