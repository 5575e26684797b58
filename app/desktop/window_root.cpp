/*
 * Stacks the root view and, in mini mode, the controls in one widget without a layout, so
 * resizeEvent() gives both the full area. rebuild() runs on each controller notification and acts
 * only when the flag and the presence of controls disagree.
 */
#include "desktop/window_root.h"

#include "desktop/desktop_adapter.h"
#include "desktop/mini_controls.h"
#include "desktop/pip_controller.h"

namespace orlun {

WindowRoot::WindowRoot(DesktopAdapter* desktop, QWidget* root, QWidget* parent)
    : QWidget(parent), _desktop(desktop), _root(root) {
    setLayoutDirection(Qt::LeftToRight);
    if (_root) _root->setParent(this);
    if (PipController* pip = desktop ? desktop->services().pip : nullptr) {
        connect(pip, &PipController::changed, this, &WindowRoot::rebuild);
    }
    // Mini mode may already be on, and no notification would come for that.
    rebuild();
}

void WindowRoot::rebuild() {
    PipController* pip = _desktop ? _desktop->services().pip : nullptr;
    const bool mini = pip && pip->inPip();
    if (mini && !_controls) {
        _controls = new MiniControls(_desktop, this);
        _controls->setGeometry(rect());
        _controls->show();
        _controls->raise();
    } else if (!mini && _controls) {
        // Leaving may come from one of the controls' own buttons: they go once it returns.
        _controls->hide();
        _controls->deleteLater();
        // Cleared at once, so mini mode switched on again before the deletion gets new controls.
        _controls = nullptr;
    }
}

void WindowRoot::resizeEvent(QResizeEvent*) {
    if (_root) _root->setGeometry(rect());
    if (_controls) _controls->setGeometry(rect());
}

}  // namespace orlun
