#pragma once
// Test-only: drives a MotionEngine through simulated playback, frame by frame, recording
// every act with the engine-clock time it fired at.

#include <functional>
#include <utility>
#include <vector>

#include "ui/animal_music/motion_engine.h"

namespace orlun::test {

struct MotionSong {
    static constexpr double frameDt = 1.0 / 60;

    MotionEngine engine;
    double time = 0;  // seconds driven so far
    std::vector<std::pair<double, MotionAct>> acts;

    explicit MotionSong(bool onRecord = false) : engine(onRecord) { engine.seedForTest(7); }

    // Starts playback of a song.
    void start(const QString& key = QStringLiteral("42")) {
        engine.setPlaying(true);
        engine.trackChanged(key, false);
    }
    // Runs `seconds` of frames; `frame` makes the frame at each time.
    void run(double seconds, const std::function<MotionFrame(double t)>& frame,
             const std::function<void(double t)>& after = {}) {
        const double end = time + seconds;
        while (time < end - 1e-9) {
            time += frameDt;
            for (MotionAct a : engine.tick(frame(time), frameDt)) acts.emplace_back(time, a);
            if (after) after(time);
        }
    }
    // Acts fired in [from, to).
    std::vector<MotionAct> actsBetween(double from, double to) const {
        std::vector<MotionAct> out;
        for (const auto& [t, a] : acts)
            if (t >= from && t < to) out.push_back(a);
        return out;
    }
};

// A frame with every band at `level`, the tracker's energy and an optional beat.
inline MotionFrame flatFrame(double level, double energy = 60, bool beat = false) {
    MotionFrame f;
    f.bands = MotionBandLevels{level, level, level, level};
    f.energy = energy;
    f.beat = beat;
    return f;
}

}  // namespace orlun::test
