#pragma once
// ArmMotion: the tone arm's angle following its target (the rest angle when stopped, else
// between the start and end angles by the song's progress) with a time constant of 0.18 s.
// The owner ticks it with the frame clock's time while it asks to. Thread: main thread;
// noexcept throughout.

#include <QtGlobal>
#include <optional>

namespace orlun {

struct ArmAngles {
    double start = 0;
    double end = 0;
    double rest = 0;
};

class ArmMotion {
public:
    static constexpr double timeConstant = 0.18;
    static constexpr double settle = 0.02;  // degrees

    // The target for a play state and progress (clamped to 0..1). noexcept.
    static double target(const ArmAngles& angles, bool playing, double progress) noexcept;

    // Starts at `target`.
    explicit ArmMotion(double target = 0) noexcept : _deg(target), _target(target) {}

    void setTarget(double target) noexcept { _target = target; }
    // Forgets the previous frame's time (the next tick counts 1/60 s).
    void forgetLastTick() noexcept { _lastTick.reset(); }
    // One frame at `elapsedMs`; answers whether to keep ticking (always while `playing`).
    // `moved` tells whether the drawn angle changed.
    bool tick(qint64 elapsedMs, bool playing, bool* moved = nullptr) noexcept;

    double deg() const noexcept { return _deg; }
    double targetDeg() const noexcept { return _target; }

private:
    double _deg;
    double _target;
    std::optional<qint64> _lastTick;
};

}  // namespace orlun
