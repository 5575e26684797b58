#pragma once
// SeekPainter: the seek bar's line: the track, the liquid fill up to the fraction with its
// highlight and travelling sheen, and the knob (a glowing gradient disc when dark, a solid
// accent disc with a soft shadow when light), kept inside the bar. Thread: main thread.

#include <QColor>
#include <QSizeF>
#include <optional>

class QPainter;

namespace orlun {

struct SeekPainter {
    static constexpr double knobRadius = 9;
    static constexpr double sheenSpan = 260;

    double fraction = 0;
    bool dark = true;
    QColor track;
    std::optional<QColor> tint;
    double phase = 0;  // sheen phase 0..1
    double level = 0;  // sheen level 0..1

    bool operator==(const SeekPainter&) const = default;

    // The knob's centre x for a bar width. noexcept.
    double knobX(double width) const noexcept;
    void paint(QPainter& painter, QSizeF size) const;
};

}  // namespace orlun
