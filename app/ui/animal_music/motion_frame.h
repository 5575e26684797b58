#pragma once
// What the motion analysis hears in one display frame. Plain value; main thread.

#include <array>
#include <optional>

namespace orlun {

using MotionBandLevels = std::array<double, 4>;

struct MotionFrame {
    std::optional<MotionBandLevels> bands;  // none before the first spectrum frame
    bool beat = false;                      // a beat began since the previous frame
    double energy = 0;                      // the beat tracker's loudness, 0..100
    std::optional<double> bpm;              // the tempo when the tracker is confident enough
};

}  // namespace orlun
