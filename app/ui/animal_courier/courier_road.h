#pragma once
// The road of a courier lane: a thin line near the bottom of the lane and chevrons 20 px
// apart that point, and drift at 26 px per second of running time, in the direction of
// travel, fading out within 16 px of either end. A value that the lane view paints with;
// main thread. Nothing throws.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace orlun {

class CourierRoad {
public:
    static constexpr double lineLift = 4.5;  // the line's height above the lane's bottom
    static constexpr double gap = 20;        // between chevrons
    static constexpr double drift = 26;      // px per second of running
    static constexpr double fade = 16;       // chevrons fade out this close to either end

    struct Chevron {
        double tip = 0;    // x of the tip
        double alpha = 0;  // 0..0.5
    };

    // `phase`: the lane's running seconds; none while motion is off (chevrons stand at 0,
    // 20, 40 …).
    CourierRoad(bool forward, QColor color, QColor roadColor, std::optional<double> phase);

    // The chevrons of a lane `width` wide, from the start end on.
    std::vector<Chevron> chevrons(double width) const;
    void paint(QPainter& painter, QSizeF size) const;
    // True when the phase, either colour or the direction differ.
    bool shouldRepaint(const CourierRoad& old) const noexcept;

private:
    bool _forward;
    QColor _color;
    QColor _roadColor;
    std::optional<double> _phase;
};

}  // namespace orlun
