#pragma once
// The one gate every animation of the desktop asks before it moves: animations run only
// while the window is visible, mini mode is off and the desktop does not ask for reduced
// motion. Otherwise views draw their end state at once. Process-wide, observable.
// Thread: main thread.

#include "core/observable.h"

namespace orlun {

class AnimationGate : public Observable {
    Q_OBJECT
public:
    static AnimationGate& instance();

    bool allowed() const noexcept { return _visible && !_mini && !_reducedMotion; }
    bool windowVisible() const noexcept { return _visible; }
    bool mini() const noexcept { return _mini; }
    bool reducedMotion() const noexcept { return _reducedMotion; }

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
