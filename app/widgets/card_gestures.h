#pragma once
// CardGestures: the pointer gestures every card of the library and playlist screens shares.
// Hovering marks the card (and repaints it); a click opens once the double-click interval
// has passed without a second click; a double click plays instead; a secondary click opens
// the card's menu at the window position; a click on a spot that plays at once plays
// without waiting. It watches the card's events, so the card overrides none of them.
// Thread: main thread.

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>

class QWidget;

namespace orlun {

class CardGestures : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> play;
        std::function<void(QPointF windowPos)> menu;
        // Optional: whether a click at a point of the card plays at once.
        std::function<bool(QPointF pos)> playsAt;
    };

    // Child of `card`. Throws std::invalid_argument when open, play or menu is missing.
    CardGestures(QWidget* card, Actions actions);

    bool hovered() const noexcept { return _hovered; }
    // A click waits for a possible second one.
    bool clickPending() const { return _tap.isActive(); }
    // Drops a waiting click (opening or playing by other means does).
    void cancelClick() { _tap.stop(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _card;
    Actions _actions;
    QTimer _tap;
    bool _hovered = false;
    bool _pressed = false;
};

}  // namespace orlun
