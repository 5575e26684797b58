#pragma once
// SpinDrag: one drag on the spin turntable's record turned into an angle. Scratch mode
// follows the pointer's angle about the record centre (each step taken the short way
// round); seek mode follows the heading of the pointer's path wherever the circles are
// drawn: points closer than 1 px are dropped, a heading needs a trail point at least 10 px
// away, and a turn of more than 120 degrees between two steps counts nothing. One turn
// seeks 10 s; in scratch mode it moves the sound by 1.8 s.
// Thread: main thread (plain value; noexcept throughout).

#include <QList>
#include <QPointF>
#include <QtGlobal>
#include <optional>

namespace orlun {

class SpinDrag {
public:
    static constexpr double seekSecondsPerTurn = 10;
    static constexpr double scratchSecondsPerTurn = 1.8;
    static constexpr double minStep = 1;     // px
    static constexpr double headingSpan = 10;  // px

    // Starts a drag at `point` (local coordinates) around `centre`.
    void begin(QPointF point, QPointF centre, qint64 startMs, bool wasPlaying, bool scratching,
               qint64 songId) noexcept;
    // One pointer step; answers the seconds the scratch voice moves by (scratch mode).
    std::optional<double> update(QPointF point) noexcept;
    // Ends the drag (angle absent again).
    void clear() noexcept { _angle.reset(); }

    bool active() const noexcept { return _angle.has_value(); }
    const std::optional<double>& angle() const noexcept { return _angle; }
    bool scratching() const noexcept { return _scratching; }
    void setScratching(bool on) noexcept { _scratching = on; }
    bool wasPlaying() const noexcept { return _wasPlaying; }
    qint64 startMs() const noexcept { return _startMs; }
    qint64 songId() const noexcept { return _songId; }
    const QList<QPointF>& trail() const noexcept { return _trail; }

    // The seek target for a drag angle: start + angle / 2pi x 10 s, clamped to the song,
    // rounded to a millisecond. noexcept.
    static qint64 targetMs(qint64 startMs, double angle, qint64 durationMs) noexcept;
    // The pointer angle about `centre` (clockwise on screen grows). noexcept.
    static double angleOf(QPointF point, QPointF centre) noexcept;
    // `step` wrapped into -pi..pi. noexcept.
    static double wrap(double step) noexcept;

private:
    std::optional<double> _angle;
    QPointF _centre;
    double _pointerAngle = 0;
    std::optional<double> _heading;
    QList<QPointF> _trail;
    qint64 _startMs = 0;
    bool _wasPlaying = false;
    bool _scratching = false;
    qint64 _songId = 0;
};

}  // namespace orlun
