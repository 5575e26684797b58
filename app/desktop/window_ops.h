#pragma once
// The window operations the title bar needs: start a drag of the window from the pointer,
// ask whether it is maximised, maximise and restore. The desktop adapter may supply its
// own; the default works on the widget's top-level window. Thread: main thread.

class QWidget;

namespace orlun {

class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual void startDrag(QWidget* window);
    virtual bool isMaximized(QWidget* window);
    virtual void maximize(QWidget* window);
    virtual void unmaximize(QWidget* window);

    // The process-wide operations (the default ones until replaced).
    static WindowOps& current();
    static void setCurrent(WindowOps* ops);
};

}  // namespace orlun
