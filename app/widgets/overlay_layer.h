#pragma once
// The one overlay layer of a window: menus, dialogs, snacks and hints are child widgets of
// the window placed over its content, the newest on top. An entry that fills the window
// (menus, dialogs) follows the window's size. Keyboard handlers registered with the layer
// see key presses of the window before any widget does, the newest first, so Escape closes
// the top overlay first; a handler answers true to consume the key and must do nothing
// with a key it leaves (an unconsumed key may reach it again on its way up the parents).
// Thread: main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace orlun {

class OverlayLayer : public QObject {
    Q_OBJECT
public:
    using KeyHandler = std::function<bool(QKeyEvent& event)>;

    // The layer of `widget`'s window, created on first use.
    static OverlayLayer& of(QWidget* widget);

    QWidget* host() const noexcept { return _host; }

    // Puts `entry` on top: reparented to the window, shown, raised; `fill` keeps it at the
    // window's full size. The entry leaves the layer when removed or destroyed.
    void insert(QWidget* entry, bool fill = true);
    // Takes `entry` off the layer (hidden and deleted later).
    void remove(QWidget* entry);
    // Entries from bottom to top.
    QList<QWidget*> entries() const;
    QWidget* top() const;

    // Handlers live while `owner` does, or until removed.
    void addKeyHandler(QObject* owner, KeyHandler handler);
    void removeKeyHandler(QObject* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverlayLayer(QWidget* host);
    void forget(QObject* entry);
    struct Entry {
        QPointer<QWidget> widget;
        bool fill;
    };
    struct Handler {
        QPointer<QObject> owner;
        KeyHandler fn;
    };
    QPointer<QWidget> _host;
    QList<Entry> _entries;
    QList<Handler> _handlers;
};

}  // namespace orlun
