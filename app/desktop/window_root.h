#pragma once
// The top of the App's view tree: the root view filling the window and, while
// mini mode is on, the mini controls laid over it. Follows the PiP controller.
// Thread: main thread.

#include <QPointer>
#include <QWidget>

namespace orlun {

class DesktopAdapter;
class MiniControls;

class WindowRoot : public QWidget {
    Q_OBJECT
public:
    // `root` (the root view) becomes a child of the shell.
    WindowRoot(DesktopAdapter* desktop, QWidget* root, QWidget* parent = nullptr);

    QWidget* root() const { return _root; }
    // The mini controls while mini mode is on, else null.
    MiniControls* miniControls() const { return _controls; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QPointer<DesktopAdapter> _desktop;
    QPointer<QWidget> _root;
    QPointer<MiniControls> _controls;
};

}  // namespace orlun
