#pragma once
// The window manager of the desktop adapter: the operations it needs on the
// main window (title bar style, minimum size, aspect ratio, prevent-close,
// visibility, rectangle, always on top, background colour, window drag,
// destroy) and the window's events as signals. Without a native title bar the
// window is frameless; the shell draws its own. Thread: main thread.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace orlun {

class DeskWindow : public QObject {
    Q_OBJECT
public:
    explicit DeskWindow(QWidget* window, QObject* parent = nullptr);
    ~DeskWindow() override;

    QWidget* widget() const { return _window; }

    // Title bar hidden (the window is frameless); whether the shell shows window
    // buttons.
    void setTitleBarHidden(bool buttonsVisible);
    bool buttonsVisible() const noexcept { return _buttonsVisible; }
    void setMinimumSize(QSize size);
    QSize minimumSize() const;
    // Width / height kept while the user resizes; 0 = free.
    void setAspectRatio(double ratio);
    double aspectRatio() const noexcept { return _aspect; }
    // On: a close request reaches closeRequested() instead of closing the window.
    void setPreventClose(bool on) { _preventClose = on; }
    bool preventClose() const noexcept { return _preventClose; }

    bool isVisible() const;
    bool isMinimized() const;
    void restore();
    void show();
    void focus();
    void hide();
    QRect bounds() const;
    void setBounds(const QRect& rect);
    void setAlwaysOnTop(bool on);
    bool alwaysOnTop() const;
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const noexcept { return _background; }
    // Moves the window with the pointer (the window system's move).
    void startDrag();
    // Lets the window close and closes it.
    void destroy();

Q_SIGNALS:
    void closeRequested();
    void hidden();
    void shown();
    void maximized();
    void restored();
    void minimized();
    void focused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Changes window flags without reporting the hide and show they cause.
    void setFlag(Qt::WindowType flag, bool on);
    // Restores the aspect after a resize from `old` (invalid: no previous size).
    void keepAspect(QSize old);

    QPointer<QWidget> _window;
    bool _buttonsVisible = true;
    bool _preventClose = false;
    bool _quiet = false;
    double _aspect = 0;
    QColor _background;
};

}  // namespace orlun
