#pragma once
// The moving state of a courier: its lanes (one forward, one backward, or both), the
// animals running along each lane and the frame step that moves them. A lane in `running`
// carries one animal at a time at 3a px/s (a = the animal size, 0.56 × the road height),
// spawning the next one when the lane is empty; `paused` walks the animals to their park
// point and sits them down; `done` lets them run off. Each runner owns the controller that
// steers its animal view. No widgets: the courier view shows the state after each step.
// Thread: main thread. Nothing throws beyond allocation.

#include <QString>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "ui/animals/animal_controller.h"
#include "ui/animals/animal_kind.h"
#include "ui/sync/courier_view.h"

namespace orlun {

struct CourierRunner {
    int id = 0;
    const AnimalKind* kind = nullptr;
    // Shared with the animal view that shows this runner, which may outlive the runner by
    // the rest of a frame.
    std::shared_ptr<AnimalController> ctl;
    double x = 0;                   // distance from the lane's start end, px
    std::optional<double> jumpAt;   // share of the lane width where it jumps once
    std::optional<double> parkAt;   // where it sits while paused; none: the lane's default
};

struct CourierLaneState {
    bool forward = true;  // runs from the first end (left) to the second (right)
    std::vector<CourierRunner> runners;  // in spawn order
    double width = 0;     // at the last layout; 0 before the first
    double phase = 0;     // seconds spent running (moves the chevrons)
};

class CourierMotion {
public:
    // `seed`: a fixed sequence of picks and jump points (tests); none draws a fresh seed.
    explicit CourierMotion(std::optional<quint64> seed = std::nullopt);

    // The lanes of a direction, top to bottom: send one forward lane, receive one backward
    // lane, both a forward over a backward lane.
    static std::vector<CourierLaneState> makeLanes(CourierDirection direction);

    // Replaces the lanes (all runners vanish) when the direction changes.
    void setDirection(CourierDirection direction);
    CourierDirection direction() const noexcept { return _direction; }
    void setState(CourierState state) noexcept { _state = state; }
    CourierState state() const noexcept { return _state; }
    // The road height; the animal size follows from it.
    void setHeight(double height) noexcept { _height = height; }
    double animalSize() const noexcept { return 0.56 * _height; }

    // The frame step at `elapsedMs` since the ticker started: the time since the previous
    // frame (0 on the first frame after restart(), at most 0.05 s) moves every laid-out lane.
    void frame(qint64 elapsedMs);
    // The next frame is the first again (the ticker restarted).
    void restart() noexcept { _lastElapsed.reset(); }
    // Moves every lane by dt seconds (already clamped).
    void step(double dt);

    std::vector<CourierLaneState>& lanes() noexcept { return _lanes; }
    const std::vector<CourierLaneState>& lanes() const noexcept { return _lanes; }
    int nextId() const noexcept { return _nextId; }
    const QString& lastKind() const noexcept { return _lastKind; }

    // Adds a runner at the lane's start end with a picked kind and, 60 % of the time, a jump
    // point between 25 % and 60 % of the lane.
    CourierRunner& spawn(CourierLaneState& lane);
    // A kind of the table other than the last one picked.
    const AnimalKind& pick();

private:
    void stepPaused(CourierLaneState& lane, double dt);
    void stepMoving(CourierLaneState& lane, double dt);
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(_rnd); }

    CourierDirection _direction = CourierDirection::send;
    CourierState _state = CourierState::running;
    double _height = 72;
    std::vector<CourierLaneState> _lanes;
    std::optional<qint64> _lastElapsed;
    int _nextId = 0;
    QString _lastKind;
    std::mt19937_64 _rnd;
};

}  // namespace orlun
