#pragma once
// The press ripple of buttons: a circle that grows from the press point and fades, ticked
// by the frame clock, shown only while the animation gate allows it. Thread: main thread.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "widgets/frame_clock.h"

class QPainter;
class QPainterPath;

namespace orlun {

class InkRipple {
public:
    static constexpr qint64 durationMs = 300;

    explicit InkRipple(QWidget* owner) : _owner(owner) {}
    ~InkRipple();
    InkRipple(const InkRipple&) = delete;
    InkRipple& operator=(const InkRipple&) = delete;

    // Starts a ripple at `center` (no ripple while animations are held).
    void start(QPointF center);
    bool active() const noexcept { return _start.has_value(); }
    // Draws the ripple inside `clip` in `color` (its alpha scaled by the fade).
    void paint(QPainter& painter, const QPainterPath& clip, const QColor& color) const;

private:
    void stop();
    QPointer<QWidget> _owner;
    FrameClock* _frames = nullptr;
    FrameClock::Id _sub = 0;
    std::optional<qint64> _start;
    qint64 _now = 0;
    QPointF _center;
};

}  // namespace orlun
