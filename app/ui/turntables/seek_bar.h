#pragma once
// SeekBar: the time line of the now-playing views: the 24 px bar painted by SeekPainter and,
// below it, the elapsed and total times. A tap seeks at once; a horizontal drag moves the
// fill and the elapsed time and seeks once, on release; after a seek the bar keeps ticking
// for 600 ms so a paused display follows the new position. The frame ticker runs while
// playing, while the sheen fades and during that hold; otherwise the bar costs nothing.
// A frame in which only the sheen moved repaints the sheen's strip alone, and the knob's
// blurred glow is kept as a picture. Thread: main thread.

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ui/turntables/seek_painter.h"
#include "ui/turntables/still_layer.h"

namespace orlun {

class AppSettings;
class ChannelHub;
class Clock;
class FrameClock;
class HdrLink;

class SeekBar : public QWidget {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;
    static constexpr int barHeight = 24;
    static constexpr qint64 seekHoldMs = 600;
    static constexpr qint64 sheenCycleMs = 2200;

    struct Services {
        FrameClock* frames = nullptr;    // required
        Clock* clock = nullptr;          // required: the wall clock
        AppSettings* settings = nullptr; // may be null: no tint
        ChannelHub* hub = nullptr;       // may be null: HDR requests go nowhere
    };

    // Throws std::invalid_argument when a function or a required service is missing.
    SeekBar(Services services, std::function<Duration()> position, Duration duration,
            std::function<void(Duration)> seek, bool playing, QWidget* parent = nullptr);
    ~SeekBar() override;

    // New values from the creator.
    void setValues(Duration duration, bool playing);

    // clamp(x / width, 0, 1). noexcept.
    static double fracOf(double x, double width) noexcept;
    // The fraction shown now.
    double shownFraction() const;
    QString elapsedText() const;
    QString totalText() const;
    bool ticking() const noexcept { return _tick != 0; }
    double sheenLevel() const noexcept { return _level; }
    SeekPainter painter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void wake(qint64 holdMs = 0);
    bool needTick() const;
    void frame(qint64 ms);
    std::optional<QColor> tint() const;
    qint64 durationMs() const;
    Duration shownTime() const;
    // The widget pixels the sheen covers now (empty while it is off).
    QRect sheenPixels() const;

    Services _s;
    std::function<Duration()> _position;
    Duration _duration;
    std::function<void(Duration)> _seek;
    bool _playing;
    quint64 _tick = 0;
    qint64 _tickStart = 0;
    qint64 _lastTick = 0;
    std::optional<double> _dragFrac;
    std::optional<QPointF> _pressAt;
    Duration _shown{0};
    double _phase = 0;
    double _level = 0;
    qint64 _holdUntil = 0;
    std::unique_ptr<HdrLink> _hdr;
    StillLayer _knob;
};

}  // namespace orlun
