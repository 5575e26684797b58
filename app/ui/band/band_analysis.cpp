/*
 * Reduces a spectrum frame to one shown level per band in two passes. The first takes each band's
 * loudest bin, updates its peak and floor and derives a target from its place between them; the
 * second eases the levels toward the targets. Without an active frame the targets are 0, so levels
 * sink while peaks and floors hold.
 */
#include "ui/band/band_analysis.h"

#include <algorithm>
#include <cmath>

namespace orlun {

namespace {
constexpr double nyquist = 22050;
constexpr double lowHz = 40;
constexpr double ratio = 400;  // 40 Hz x 400 = 16 kHz
constexpr double moved = 0.0005;
}  // namespace

// Neighbouring bands can share a bin: with 2 bands and 1024 bins, band 0 (40 to 800 Hz) gets [1,
// 38) and band 1 gets [37, 744).
BandAnalysis::Bins BandAnalysis::binsOf(int band, int bands, int bins) noexcept {
    const double low = lowHz * std::pow(ratio, double(band) / bands);
    const double high = lowHz * std::pow(ratio, double(band + 1) / bands);
    Bins b;
    b.first = std::clamp(int(std::floor(low / nyquist * bins)), 0, bins - 1);
    b.end = std::clamp(std::max(b.first + 1, int(std::ceil(high / nyquist * bins))), 1, bins);
    return b;
}

BandAnalysis::BandAnalysis(int bands) { reset(bands); }

void BandAnalysis::reset(int bands) {
    const auto n = size_t(std::max(bands, 0));
    _level.assign(n, 0.0);
    _hi.assign(n, 0.0);
    _lo.assign(n, 0.0);
    _target.assign(n, 0.0);
}

void BandAnalysis::rest() { std::fill(_level.begin(), _level.end(), 0.0); }

bool BandAnalysis::step(double dt, bool active, const QVector<float>* frame) {
    dt = std::clamp(dt, 0.0, 0.1);
    const int count = bands();
    std::fill(_target.begin(), _target.end(), 0.0);
    if (active && frame && !frame->isEmpty()) {
        const int n = int(frame->size());
        // Powers of dt keep the speed independent of the frame rate: the peak closes half its gap
        // per second.
        const double decay = std::pow(0.5, dt);
        const double rise = std::pow(0.6, dt);
        for (int i = 0; i < count; ++i) {
            const Bins b = binsOf(i, count, n);
            double t = 0;
            for (int k = b.first; k < b.end; ++k) t = std::max(t, double((*frame)[k]));
            if (t > _hi[i]) {
                _hi[i] = t;
            } else {
                _hi[i] += (t - _hi[i]) * (1 - decay);
            }
            if (t >= _lo[i]) {
                _lo[i] += (t - _lo[i]) * (1 - rise);
            } else {
                _lo[i] = t;
            }
            if (t < 0.02) continue;
            // The minimum span keeps faint ripples from filling the range. Peak 0.8, floor 0.2 and
            // t 0.6 give norm 0.667 and target 0.65.
            const double span = std::max(_hi[i] - _lo[i], 0.12);
            const double norm = std::clamp((t - _lo[i]) / span, 0.0, 1.0);
            _target[i] = std::clamp(0.75 * norm + 0.25 * t, 0.0, 1.0);
        }
    }
    // At dt 1/60 a level covers about 12 % of its gap upward, 4 % downward.
    const double up = 1 - std::pow(0.0005, dt);
    const double down = 1 - std::pow(0.08, dt);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const double before = _level[i];
        _level[i] += (_target[i] - before) * (_target[i] > before ? up : down);
        if (std::abs(_level[i] - before) > moved) changed = true;
    }
    return changed;
}

}  // namespace orlun
