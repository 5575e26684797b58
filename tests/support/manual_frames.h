#pragma once
// Test-only: a FrameClock on virtual time, installed as the shared one while the object
// lives. frame() moves time by one frame (16 ms), firing the ticks that are due.

#include <memory>

#include "core/clock.h"
#include "widgets/frame_clock.h"

namespace orlun::test {

class ManualFrames {
public:
    ManualFrames() : _frames(std::make_unique<FrameClock>(_clock)) {
        FrameClock::setShared(_frames.get());
    }
    ~ManualFrames() { FrameClock::setShared(nullptr); }
    ManualFrames(const ManualFrames&) = delete;
    ManualFrames& operator=(const ManualFrames&) = delete;

    ManualClock& clock() noexcept { return _clock; }
    FrameClock& frames() noexcept { return *_frames; }
    // Moves time by n frames.
    void frame(int n = 1) { _clock.advance(FrameClock::frameMs * n); }

private:
    ManualClock _clock;
    std::unique_ptr<FrameClock> _frames;
};

}  // namespace orlun::test
