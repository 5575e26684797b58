#pragma once
// SeekBadge: the badge over the spin turntable while a seek drag runs: the offset of the
// drag in seconds ("+12 s", U+2212 for minus, unclamped), the target and the song's length,
// and a thin progress line, in a dark rounded box with a blue glow. The widget is larger
// than the box by `glowMargin` on every side for the glow. Deaf to the pointer.
// Thread: main thread.

#include <QWidget>
#include <chrono>

namespace orlun {

class SeekBadge : public QWidget {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;
    static constexpr int boxWidth = 180;
    static constexpr int glowMargin = 24;

    explicit SeekBadge(QWidget* parent = nullptr);
    void setValues(double angle, Duration target, Duration duration);

    // The first line for a drag angle: sign, whole seconds and unit. Does not throw.
    static QString offsetText(double angle);
    QString offsetLine() const { return offsetText(_angle); }
    QString targetLine() const;
    // Height of the box (it follows the content).
    static double boxHeight();
    // Places the box's top left at `topLeft` of the parent.
    void placeBox(QPointF topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _angle = 0;
    Duration _target{0};
    Duration _duration{0};
};

}  // namespace orlun
