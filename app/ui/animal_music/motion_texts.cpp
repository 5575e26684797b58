// Text forms of the motion enumerations.
#include "ui/animal_music/motion_act.h"
#include "ui/animal_music/motion_state.h"

namespace orlun {

// The enum's integer value indexes the table, so the names must keep the declaration order and
// each enumerator needs an entry; value 2 gives "MotionAct.roll".
QString motionActText(MotionAct act) {
    static const char* const names[] = {"bigJump", "smallJump", "roll", "stretch",
                                        "look",    "nod",       "wag",  "drop"};
    return QStringLiteral("MotionAct.") + QLatin1String(names[int(act)]);
}

QString gaitText(Gait gait) {
    // Indexed by value as above: 0 gives "Gait.gallop" and 2 gives "Gait.sit".
    static const char* const names[] = {"gallop", "walk", "sit"};
    return QStringLiteral("Gait.") + QLatin1String(names[int(gait)]);
}

QString motionSectionText(MotionSection section) {
    static const char* const names[] = {"quiet", "normal", "chorus"};
    return QStringLiteral("MotionSection.") + QLatin1String(names[int(section)]);
}

}  // namespace orlun
