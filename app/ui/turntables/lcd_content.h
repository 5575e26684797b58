#pragma once
// What the modern player's display shows: a play or pause glyph, the time as mm:ss and five
// level bars while playing, "PAUSED" while paused, "LOADING" with counting dots while
// loading, and the all-lit test pattern while flashing; as lit cells of a grid of given
// columns and rows, and as the key that changes exactly when the drawing must change (bars
// aside). Thread: any; nothing throws beyond allocation.

#include <QList>
#include <QPoint>
#include <QString>
#include <array>

namespace orlun {

struct LcdContent {
    bool playing = false;
    bool loading = false;
    bool flashing = false;
    qint64 positionMs = 0;  // playback position
    qint64 nowMs = 0;       // the display's clock: loading dots and bars follow it
    bool stillBars = false;  // animations are disabled: the bars stand at their time-0 heights

    // The lit cells for a grid of `columns` x `rows`.
    QList<QPoint> cells(int columns, int rows) const;
    // "L" + dot count while loading, "F" while flashing, else the play state and the whole
    // seconds of the position.
    QString key() const;

    // Number of dots after "LOADING" (0..3, 400 ms each). noexcept.
    int loadingDots() const noexcept;
    // "mm:ss" of the position, minutes clamped to 0..99.
    static QString timeText(qint64 positionMs);
    // Heights (1..13 dots) of the five bars at `seconds`. noexcept.
    static std::array<int, 5> barHeights(double seconds) noexcept;
};

}  // namespace orlun
