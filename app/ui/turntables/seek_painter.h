#pragma once
// SeekPainter: the seek bar's line: the track, the liquid fill up to the fraction with its
// highlight and travelling sheen, and the knob (a glowing gradient disc when dark, a solid
// accent disc with a soft shadow when light), kept inside the bar. While it plays only the
// sheen moves: paintKept copies the blurred knob from a kept picture. Thread: main thread.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace orlun {

class StillLayer;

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
    // Where the sheen draws in a bar of `size`; empty while it is off. noexcept.
    QRectF sheenRect(QSizeF size) const noexcept;
    void paint(QPainter& painter, QSizeF size) const;
    // The same pixels as paint(), with the knob and its blurred glow or shadow kept in
    // `knob`: a frame in which only the sheen moved copies it instead of blurring again.
    void paintKept(QPainter& painter, QSizeF size, StillLayer& knob) const;

private:
    void paintUnder(QPainter& painter, QSizeF size) const;
    void paintSheen(QPainter& painter, QSizeF size) const;
    void paintKnob(QPainter& painter, QSizeF size) const;
    QRectF knobArea(QSizeF size) const noexcept;
};

}  // namespace orlun
