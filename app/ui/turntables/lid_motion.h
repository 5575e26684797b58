#pragma once
// LidMotion: the modern player's lid. Opening waits 250 of its 900 ms, then swings to 22
// degrees with a slight overshoot; closing takes 300 ms, falls 1.5 degrees past shut and
// springs back (with reduce motion: a plain ease-out). A close from above 5 degrees ends
// with a 140 ms thud that drops the whole player by up to 2.5 design units. The owner
// advances it by frame time. Thread: main thread; noexcept throughout.

#include <QtGlobal>

namespace orlun {

class LidMotion {
public:
    static constexpr double openDeg = 22;
    static constexpr double openMs = 900;
    static constexpr double closeMs = 300;
    static constexpr double thudMs = 140;
    static constexpr double thudDrop = 2.5;

    // At rest, open (22 degrees) or shut.
    explicit LidMotion(bool open = false) noexcept;

    // Turns the lid toward `open`; nothing when it already goes (or went) that way. A close
    // from under 1 degree snaps shut at once.
    void move(bool open) noexcept;
    // Moves time on by `ms`; `reduceMotion` picks the closing curve and suppresses the thud.
    void advance(double ms, bool reduceMotion) noexcept;

    // The lid angle now, in degrees.
    double deg(bool reduceMotion) const noexcept;
    // The player's drop by the thud, in design units (0 when no thud runs).
    double thudY() const noexcept;

    bool open() const noexcept { return _open; }
    double progress() const noexcept { return _v; }
    double startDeg() const noexcept { return _start; }
    bool moving() const noexcept { return _v < 1; }
    bool thudding() const noexcept { return _thud >= 0; }
    bool busy() const noexcept { return moving() || thudding(); }

private:
    bool _open;
    double _start;
    double _v = 1;       // progress of the current motion
    double _elapsed = 0; // time spent in it, ms
    double _thud = -1;   // time into the thud in ms, below 0 when not running
    bool _reduce = false;
};

}  // namespace orlun
