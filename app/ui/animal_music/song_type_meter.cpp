/*
 * Keeps running sums of four band levels and divides them by their total on request; those shares
 * and a tempo then go through classifySong.
 */
#include "ui/animal_music/song_type_meter.h"

#include <algorithm>

namespace orlun {

void SongTypeMeter::add(std::span<const double> levels) noexcept {
    const size_t n = std::min<size_t>(levels.size(), _sums.size());
    for (size_t i = 0; i < n; ++i) _sums[i] += levels[i];
    ++_count;
}

std::optional<BandShares> SongTypeMeter::share() const noexcept {
    const double total = _sums[0] + _sums[1] + _sums[2] + _sums[3];
    // Written as a negated test so that a NaN total is refused along with zero, before it is
    // divided by.
    if (_count == 0 || !(total > 0)) return std::nullopt;
    BandShares out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = _sums[i] / total;
    return out;
}

SongType SongTypeMeter::decide(std::optional<double> bpm) const noexcept {
    return classifySong(bpm, std::nullopt, share());
}

}  // namespace orlun
