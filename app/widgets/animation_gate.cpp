/*
 * Holds three flags that decide whether animations may run and announces each real change. The
 * mini stage is marked by a dynamic property, so a view needs no special base class.
 */
#include "widgets/animation_gate.h"

#include <QObject>
#include <QVariant>

namespace orlun {

namespace {
constexpr const char* miniStageProperty = "orlunMiniStage";
}

bool AnimationGate::allowedIn(const QObject* object) const {
    if (!_visible || _reducedMotion) return false;
    return !_mini || onMiniStage(object);
}

void AnimationGate::markMiniStage(QObject* stage) {
    if (stage) stage->setProperty(miniStageProperty, true);
}

bool AnimationGate::onMiniStage(const QObject* object) {
    // Starts at the object itself, so the marked stage counts as being on it; null gives false.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->property(miniStageProperty).toBool()) return true;
    }
    return false;
}

AnimationGate& AnimationGate::instance() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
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
