#pragma once
// The one gate every animation of the desktop asks before it moves: animations run only
// while the window is visible, mini mode is off and the desktop does not ask for reduced
// motion. Otherwise views draw their end state at once. The mini view itself is the mini
// stage: mini mode does not stop what moves inside it. Process-wide, observable.
// Thread: main thread.

#include "core/observable.h"

class QObject;

namespace orlun {

class AnimationGate : public Observable {
    Q_OBJECT
public:
    static AnimationGate& instance();

    bool allowed() const noexcept { return _visible && !_mini && !_reducedMotion; }
    bool windowVisible() const noexcept { return _visible; }
    bool mini() const noexcept { return _mini; }
    bool reducedMotion() const noexcept { return _reducedMotion; }
    // As allowed(), except that mini mode lets the views on the mini stage (`object` or
    // one of its parents marked with markMiniStage) move.
    bool allowedIn(const QObject* object) const;
    // Marks `stage` as the mini stage (the view shown in mini mode).
    static void markMiniStage(QObject* stage);
    static bool onMiniStage(const QObject* object);

    // Each emits changed() when the value changes.
    void setWindowVisible(bool on);
    void setMini(bool on);
    void setReducedMotion(bool on);

private:
    AnimationGate() = default;
    bool _visible = true;
    bool _mini = false;
    bool _reducedMotion = false;
};

}  // namespace orlun
