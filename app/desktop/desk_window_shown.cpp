/*
 * Combines two flags, one set by the desktop adapter and one by the application's state, and
 * passes the result to the animation gate before telling listeners.
 */
#include "desktop/desk_window_shown.h"

#include <QGuiApplication>

#include "widgets/animation_gate.h"

namespace orlun {

DeskWindowShown& DeskWindowShown::instance() {
    // Never deleted, so no destructor runs during static teardown at exit.
    static DeskWindowShown* shown = new DeskWindowShown();
    return *shown;
}

DeskWindowShown::DeskWindowShown() {
    // Without a QGuiApplication at first use, nothing is connected and the lifecycle flag changes
    // only through its setter.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            setLifecycleVisible(s != Qt::ApplicationHidden && s != Qt::ApplicationSuspended);
        });
    }
}

void DeskWindowShown::setNative(bool shown) {
    if (shown == _native) return;
    _native = shown;
    AnimationGate::instance().setWindowVisible(visible());
    notifyChanged();
}

void DeskWindowShown::setLifecycleVisible(bool v) {
    if (v == _lifecycle) return;
    _lifecycle = v;
    AnimationGate::instance().setWindowVisible(visible());
    notifyChanged();
}

}  // namespace orlun
