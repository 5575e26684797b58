#pragma once
// AnimationController: a value running from a start to 1 over a duration on the frame
// clock, notifying at every frame it moves. With animations not allowed (AnimationGate) a
// run jumps to its end at once. Thread: main thread. Nothing throws beyond allocation.

#include <QtGlobal>

#include "core/observable.h"

namespace orlun {

class FrameClock;

class AnimationController : public Observable {
    Q_OBJECT
public:
    // `frames` must outlive the controller.
    AnimationController(qint64 durationMs, FrameClock& frames, QObject* parent = nullptr);
    ~AnimationController() override;

    void setDuration(qint64 ms) noexcept { _durationMs = ms; }
    qint64 duration() const noexcept { return _durationMs; }
    double value() const noexcept { return _value; }
    // Sets the value (stops a run).
    void setValue(double value);
    bool animating() const noexcept { return _tick != 0; }
    // Runs from the present value up to 1; the time left is the duration's share.
    void forward();
    void stop();

Q_SIGNALS:
    // A run reached its end.
    void completed();

private:
    void frame(qint64 ms);
    qint64 _durationMs;
    FrameClock& _frames;
    quint64 _tick = 0;
    double _value = 0;
    double _from = 0;
    qint64 _startMs = -1;
};

}  // namespace orlun
