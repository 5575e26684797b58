/*
 * Wraps the main window and turns its events into signals through an event filter installed for
 * the lifetime of this object. The window is held by a guarded pointer, so once it is gone
 * operations do nothing and queries answer empty values. Flag changes go through setFlag(), which
 * hides their side effects from listeners, and both resizes and a new ratio go through
 * keepAspect().
 */
#include "desktop/desk_window.h"

#include <QCloseEvent>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <cmath>

namespace orlun {

DeskWindow::DeskWindow(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
    if (_window) _window->installEventFilter(this);
}

DeskWindow::~DeskWindow() {
    if (_window) _window->removeEventFilter(this);
}

void DeskWindow::setTitleBarHidden(bool buttonsVisible) {
    _buttonsVisible = buttonsVisible;
    setFlag(Qt::FramelessWindowHint, true);
}

void DeskWindow::setMinimumSize(QSize size) {
    if (_window) _window->setMinimumSize(size);
}

QSize DeskWindow::minimumSize() const {
    return _window ? _window->minimumSize() : QSize();
}

void DeskWindow::setAspectRatio(double ratio) {
    // Zero, negative and NaN ratios all become 0, which frees the size. The invalid size passed
    // next makes the width lead, so a new ratio applies at once.
    _aspect = ratio > 0 ? ratio : 0;
    keepAspect(QSize());
}

bool DeskWindow::isVisible() const {
    return _window && _window->isVisible();
}

bool DeskWindow::isMinimized() const {
    return _window && _window->isMinimized();
}

void DeskWindow::restore() {
    // Only a minimized window is touched, because showNormal() would also undo a maximized or
    // full-screen one.
    if (_window && _window->isMinimized()) _window->showNormal();
}

void DeskWindow::show() {
    if (_window) _window->show();
}

void DeskWindow::focus() {
    if (!_window) return;
    _window->raise();
    _window->activateWindow();
}

void DeskWindow::hide() {
    if (_window) _window->hide();
}

QRect DeskWindow::bounds() const {
    return _window ? _window->geometry() : QRect();
}

void DeskWindow::setBounds(const QRect& rect) {
    if (_window) _window->setGeometry(rect);
}

void DeskWindow::setAlwaysOnTop(bool on) {
    setFlag(Qt::WindowStaysOnTopHint, on);
}

bool DeskWindow::alwaysOnTop() const {
    return _window && _window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void DeskWindow::setBackgroundColor(const QColor& color) {
    _background = color;
    if (!_window) return;
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, color);
    _window->setPalette(palette);
    _window->setAutoFillBackground(true);
}

void DeskWindow::startDrag() {
    // The native handle does not exist until the window has been created by the window system.
    if (_window && _window->windowHandle()) _window->windowHandle()->startSystemMove();
}

void DeskWindow::destroy() {
    // Cleared first, otherwise the event filter would turn this close into another
    // closeRequested(). It stays cleared afterwards.
    _preventClose = false;
    if (_window) _window->close();
}

// Qt hides a top-level window when its flags change, so the geometry and visibility are saved and
// put back. _quiet is set around this, or listeners would take the brief hide and show for real
// ones. A flag that already has the wanted value returns early and avoids the flicker.
void DeskWindow::setFlag(Qt::WindowType flag, bool on) {
    if (!_window || _window->windowFlags().testFlag(flag) == on) return;
    const bool visible = _window->isVisible();
    const QRect rect = _window->geometry();
    _quiet = true;
    _window->setWindowFlag(flag, on);
    _window->setGeometry(rect);
    if (visible) _window->show();
    _quiet = false;
}

void DeskWindow::keepAspect(QSize old) {
    if (!_window || _aspect <= 0) return;
    const QSize size = _window->size();
    // The side the user dragged leads: a drag of the top or bottom edge alone
    // sets the width from the height, any other resize the height from the width.
    const bool heightLeads = old.isValid() && size.width() == old.width() && size.height() != old.height();
    // With a ratio of 1.5, dragging 600x400 to 600x500 gives 750x500, while dragging it to 900x400
    // gives 900x600. The correcting resize sends its own resize event and comes back here; the
    // comparisons with the current size end that loop once the size fits.
    if (heightLeads) {
        const int width = int(std::lround(size.height() * _aspect));
        if (width != size.width()) _window->resize(width, size.height());
        return;
    }
    const int height = int(std::lround(size.width() / _aspect));
    if (height != size.height()) _window->resize(size.width(), height);
}

bool DeskWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Close:
            if (_preventClose) {
                // Ignoring the event makes close() report failure, and returning true keeps it
                // from the window's own handler, so the window stays open until the listener
                // decides.
                event->ignore();
                Q_EMIT closeRequested();
                return true;
            }
            break;
        case QEvent::Hide:
            if (!_quiet) Q_EMIT hidden();
            break;
        case QEvent::Show:
            if (!_quiet) Q_EMIT shown();
            break;
        case QEvent::Resize:
            keepAspect(static_cast<QResizeEvent*>(event)->oldSize());
            break;
        case QEvent::WindowActivate:
            Q_EMIT focused();
            break;
        case QEvent::WindowStateChange: {
            const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            const auto now = _window->windowState();
            // Minimized is tested first because a window can be minimized and maximized at once.
            // Coming back from that to maximized emits maximized(), and restored() is sent only
            // when neither flag remains.
            if (now.testFlag(Qt::WindowMinimized))
                Q_EMIT minimized();
            else if (now.testFlag(Qt::WindowMaximized))
                Q_EMIT maximized();
            else if (old & (Qt::WindowMinimized | Qt::WindowMaximized))
                Q_EMIT restored();
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orlun
