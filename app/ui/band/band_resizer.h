#pragma once
// BandResizer: the thin strip across the play band's lower edge. Dragging its edge line or
// its grip reports the vertical movement; a double-click asks for the automatic height.
// Hovering or an active resize highlights the line (fading over 120 ms) and the grip. The
// rest of the strip lets the pointer through to what lies below. A drag ends on release or
// is cancelled (Escape, the strip hidden, the mouse grab lost); both report the end.
// Thread: main thread. The constructor throws std::invalid_argument for a missing callback.

#include <QWidget>
#include <functional>

#include "widgets/frame_clock.h"

namespace orlun {

class BandResizer : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 16;
    static constexpr double fadeMs = 120;

    struct Actions {
        std::function<void()> dragStart;
        std::function<void(double dy)> dragUpdate;  // logical px, downward positive
        std::function<void()> dragEnd;
        std::function<void()> reset;
    };

    explicit BandResizer(Actions actions, QWidget* parent = nullptr);
    ~BandResizer() override;

    // The shell has a dragged height (keeps the strip highlighted).
    void setActive(bool active);
    bool active() const noexcept { return _active; }
    bool hovered() const noexcept { return _hover; }
    bool highlighted() const noexcept { return _hover || _active; }
    bool dragging() const noexcept { return _dragging; }
    // The highlight of the edge line now (0..1, fading).
    double lineHighlight() const noexcept { return _fade; }
    // The grip's box and the edge line's band, in the strip.
    QRectF gripRect() const;
    QRectF lineBand() const;
    // Whether a point of the strip takes the pointer (the line's band or the grip).
    bool grabs(QPointF point) const;
    // Ends a drag under way as a cancellation (reports the end).
    void cancelDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHover(bool hover);
    void highlightChanged();
    void onTick(qint64 nowMs);
    void endDrag();

    Actions _actions;
    FrameClock& _frames;
    FrameClock::Id _tick = 0;
    std::optional<qint64> _lastMs;
    bool _active = false;
    bool _hover = false;
    bool _pressed = false;
    bool _dragging = false;
    double _pressY = 0;
    double _lastY = 0;
    double _fade = 0;
};

}  // namespace orlun
