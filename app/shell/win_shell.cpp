/*
 * Keeps one child widget filling the window and lays the mini controls over it while
 * picture-in-picture is on. The picture-in-picture controller's change signal drives the switch,
 * and resizing keeps both layers at the full window size.
 */
#include "shell/win_shell.h"

#include "shell/mac_desktop.h"
#include "shell/mini_controls.h"
#include "shell/pip_controller.h"

namespace orlun {

WinShell::WinShell(MacDesktop* desktop, QWidget* root, QWidget* parent)
    : QWidget(parent), _desktop(desktop), _root(root) {
    setLayoutDirection(Qt::LeftToRight);
    if (_root) _root->setParent(this);
    if (PipController* pip = desktop ? desktop->services().pip : nullptr) {
        connect(pip, &PipController::changed, this, &WinShell::rebuild);
    }
    // Covers picture-in-picture already being on, for which no change signal would come.
    rebuild();
}

void WinShell::rebuild() {
    PipController* pip = _desktop ? _desktop->services().pip : nullptr;
    const bool mini = pip && pip->inPip();
    if (mini && !_controls) {
        _controls = new MiniControls(_desktop, this);
        _controls->setGeometry(rect());
        _controls->show();
        // The root fills the same rectangle, so the controls must be on top.
        _controls->raise();
    } else if (!mini && _controls) {
        delete _controls.data();
    }
}

void WinShell::resizeEvent(QResizeEvent*) {
    if (_root) _root->setGeometry(rect());
    if (_controls) _controls->setGeometry(rect());
}

}  // namespace orlun
