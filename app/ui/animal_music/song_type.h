#pragma once
// The type of a song, which colours how its animal moves (see motion_table.h), and the
// rule that finds it from the tempo, the loudness and the band shares. Pure; any thread.

#include <QString>
#include <array>
#include <optional>

namespace orlun {

// Order of declaration is significant.
enum class SongType { fierce, groovy, calm, sparkly, heavyBass };

// "SongType." followed by the value's name.
QString songTypeText(SongType type);

// Shares of the four motion bands (low, mid-low, mid-high, high), adding up to 1.
using BandShares = std::array<double, 4>;

// The type of a song from its tempo (BPM), loudness level and band shares, each optional.
// A tempo above 160 is tried at half speed first. Never throws.
SongType classifySong(std::optional<double> bpm, std::optional<double> loudness,
                      const std::optional<BandShares>& shares) noexcept;

}  // namespace orlun
