#pragma once
// The process-wide flag of whether the window is visible: shown by the desktop and not
// hidden or suspended by the application's state. Animations run only while it is.
// Thread: main thread.

#include "core/observable.h"

namespace orlun {

class DeskWindowShown : public Observable {
    Q_OBJECT
public:
    static DeskWindowShown& instance();
    bool lifecycleVisible() const noexcept { return _lifecycle; }
    bool nativeShown() const noexcept { return _native; }
    bool visible() const noexcept { return _lifecycle && _native; }
    // Called by the desktop adapter when it learns that the window was shown or hidden.
    void setNative(bool shown);
    void setLifecycleVisible(bool visible);

private:
    DeskWindowShown();
    bool _lifecycle = true;
    bool _native = true;
};

}  // namespace orlun
