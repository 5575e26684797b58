#pragma once
// Gathers a song's band levels frame by frame and turns them into band shares, from which
// it decides the song's type. A new meter for every song. Plain value; main thread (any
// thread on its own copy). Nothing throws.

#include <array>
#include <optional>
#include <span>

#include "ui/animal_music/song_type.h"

namespace orlun {

class SongTypeMeter {
public:
    // Adds the first four levels to their sums (a shorter list adds what it has).
    void add(std::span<const double> levels) noexcept;
    // Each band's share of the summed levels; none before any frame or while all are silent.
    std::optional<BandShares> share() const noexcept;
    // The type from the shares and the tempo (no loudness: never calm).
    SongType decide(std::optional<double> bpm) const noexcept;

    const std::array<double, 4>& sums() const noexcept { return _sums; }
    int count() const noexcept { return _count; }

private:
    std::array<double, 4> _sums{};
    int _count = 0;
};

}  // namespace orlun
