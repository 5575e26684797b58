/*
 * Forwards title bar actions to Qt's window calls, through one replaceable process-wide object; a
 * null widget is ignored.
 */
#include "desktop/window_ops.h"

#include <QWidget>
#include <QWindow>

namespace orlun {

namespace {
WindowOps* g_ops = nullptr;
}

void WindowOps::startDrag(QWidget* window) {
    if (window && window->windowHandle()) window->windowHandle()->startSystemMove();
}

bool WindowOps::isMaximized(QWidget* window) { return window && window->isMaximized(); }

void WindowOps::maximize(QWidget* window) {
    if (window) window->showMaximized();
}

void WindowOps::unmaximize(QWidget* window) {
    if (window) window->showNormal();
}

WindowOps& WindowOps::current() {
    static WindowOps fallback;
    return g_ops ? *g_ops : fallback;
}

// The pointer is not owned: it must outlive its use here, and null brings the default back.
void WindowOps::setCurrent(WindowOps* ops) { g_ops = ops; }

}  // namespace orlun
