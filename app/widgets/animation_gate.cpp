#include "widgets/animation_gate.h"

namespace orlun {

AnimationGate& AnimationGate::instance() {
    static AnimationGate* gate = new AnimationGate();
    return *gate;
}

void AnimationGate::setWindowVisible(bool on) {
    if (on == _visible) return;
    _visible = on;
    notifyChanged();
}

void AnimationGate::setMini(bool on) {
    if (on == _mini) return;
    _mini = on;
    notifyChanged();
}

void AnimationGate::setReducedMotion(bool on) {
    if (on == _reducedMotion) return;
    _reducedMotion = on;
    notifyChanged();
}

}  // namespace orlun
