#pragma once
// The four frequency bands the motion analysis listens to, and their levels in a spectrum
// frame (element i is i x 21.533203125 Hz). Pure; any thread.

#include <QString>
#include <array>
#include <span>

#include "ui/animal_music/motion_frame.h"

namespace orlun {

struct MotionBand {
    QString name;  // building block of the combo labels
    double lowHz;
    double highHz;
};

// Low, mid-low, mid-high, high; the index is the band number.
const std::array<MotionBand, 4>& motionBands();

// Hz per spectrum element (44100 Hz over 2048 points).
inline constexpr double motionBinHz = 21.533203125;

// The mean magnitude of each band's bins; 0 for a band the frame does not reach.
MotionBandLevels motionBandsFromFft(std::span<const float> frame) noexcept;

}  // namespace orlun
