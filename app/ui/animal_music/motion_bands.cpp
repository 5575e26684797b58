/*
 * Reduces a spectrum frame to four band levels by averaging each band's bins, with bin edges
 * worked out once from the band table.
 */
#include "ui/animal_music/motion_bands.h"

#include <algorithm>
#include <cmath>

namespace orlun {

const std::array<MotionBand, 4>& motionBands() {
    static const std::array<MotionBand, 4> bands{{
        {QStringLiteral("低"), 40, 160},
        {QStringLiteral("中低"), 160, 800},
        {QStringLiteral("中高"), 800, 4000},
        {QStringLiteral("高"), 4000, 16000},
    }};
    return bands;
}

MotionBandLevels motionBandsFromFft(std::span<const float> frame) noexcept {
    // The bin edges of the constant band table, computed once.
    static const std::array<std::pair<long, long>, 4> edges = [] {
        std::array<std::pair<long, long>, 4> out{};
        const auto& bands = motionBands();
        // The end bin is exclusive: 40 to 160 Hz gives 2 and 7, so bins 2 to 6 count, and bin 7,
        // near 151 Hz, falls in no band.
        for (size_t i = 0; i < bands.size(); ++i)
            out[i] = {long(std::ceil(bands[i].lowHz / motionBinHz)),
                      long(std::floor(bands[i].highHz / motionBinHz))};
        return out;
    }();
    const long n = long(frame.size());
    MotionBandLevels levels{};
    for (size_t b = 0; b < edges.size(); ++b) {
        // Clamping keeps a short frame in bounds: with 5 elements the low band averages bins 2 to
        // 4 and the others stay 0.
        const long s = std::clamp(edges[b].first, 0L, n);
        const long e = std::clamp(edges[b].second, s, n);
        if (s >= e) continue;
        double sum = 0;
        for (long i = s; i < e; ++i) sum += frame[size_t(i)];
        levels[b] = sum / double(e - s);
    }
    return levels;
}

}  // namespace orlun
