#include "audio/equaliser.h"

#include <algorithm>

#include <QString>
#include <cmath>
#include <numbers>

#include "core/errors.h"

namespace orlun::audio {

namespace {
constexpr double kDefaultFreqs[kEqBands] = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr double kDefaultQ = 1.41421356;

void checkAttribute(int attribute) {
    if (attribute < 0 || attribute >= kEqAttributes)
        throw ArgumentError(QStringLiteral("unknown equaliser attribute %1").arg(attribute));
}
}  // namespace

EqualiserParams::EqualiserParams() {
    _values[0] = 1.0;
    _values[1] = 0.0;
    for (int i = 0; i < kEqBands; ++i) {
        _values[size_t(2 + i)] = 0.0;
        _values[size_t(12 + i)] = kDefaultFreqs[i];
        _values[size_t(22 + i)] = kDefaultQ;
    }
}

EqualiserParams::Bounds EqualiserParams::bounds(int attribute) {
    checkAttribute(attribute);
    if (attribute == 0) return {0.0, 1.0};
    if (attribute == 1) return {-24.0, 12.0};
    if (attribute < 12) return {-15.0, 15.0};
    if (attribute < 22) return {10.0, 22000.0};
    return {0.1, 10.0};
}

bool EqualiserParams::set(int attribute, double value) {
    const Bounds b = bounds(attribute);
    if (!(value >= b.min && value <= b.max)) return false;  // NaN fails too
    _values[size_t(attribute)] = value;
    return true;
}

double EqualiserParams::get(int attribute) const {
    checkAttribute(attribute);
    return _values[size_t(attribute)];
}

EqCoefficients::Band EqualiserParams::peaking(double freq, double gainDb, double q, int rate) {
    EqCoefficients::Band band;
    if (gainDb == 0.0) return band;
    // Keep the centre below the Nyquist frequency of the output.
    const double f = std::min(freq, 0.499 * rate);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double cosw = std::cos(w0);
    const double a0 = 1.0 + alpha / a;
    band.active = true;
    band.b0 = (1.0 + alpha * a) / a0;
    band.b1 = (-2.0 * cosw) / a0;
    band.b2 = (1.0 - alpha * a) / a0;
    band.a1 = (-2.0 * cosw) / a0;
    band.a2 = (1.0 - alpha / a) / a0;
    return band;
}

EqCoefficients EqualiserParams::coefficients(int rate) const {
    EqCoefficients c;
    c.wet = _values[0];
    c.preamp = std::pow(10.0, _values[1] / 20.0);
    for (int i = 0; i < kEqBands; ++i)
        c.bands[size_t(i)] =
            peaking(_values[size_t(12 + i)], _values[size_t(2 + i)], _values[size_t(22 + i)], rate);
    return c;
}

void EqualiserProcessor::setCoefficients(const EqCoefficients& c) noexcept {
    for (int i = 0; i < kEqBands; ++i) {
        // A band that starts filtering starts from rest.
        if (c.bands[size_t(i)].active && !_c.bands[size_t(i)].active) _state[size_t(i)] = {};
    }
    if (c.wet > 0.0 && _c.wet <= 0.0) _state = {};
    _c = c;
}

void EqualiserProcessor::process(float* stereo, int frames) noexcept {
    const double wet = _c.wet;
    if (wet <= 0.0) return;
    const double dry = 1.0 - wet;
    // The active bands are run as a pipeline over a block: at step t band i filters frame
    // t - i, which band i - 1 filtered at the step before. Each band still sees its input in
    // order (the result is the same as one frame at a time through all bands), but the bands'
    // recursions no longer wait for each other, so they overlap in the processor.
    std::array<int, kEqBands> active{};
    int m = 0;
    for (int i = 0; i < kEqBands; ++i)
        if (_c.bands[size_t(i)].active) active[size_t(m++)] = i;
    struct Lane {
        double b0, b1, b2, a1, a2, l1, l2, r1, r2;
    };
    std::array<Lane, kEqBands> lanes{};
    for (int j = 0; j < m; ++j) {
        const auto& b = _c.bands[size_t(active[size_t(j)])];
        const auto& st = _state[size_t(active[size_t(j)])];
        lanes[size_t(j)] = {b.b0, b.b1, b.b2, b.a1, b.a2, st[0].z1, st[0].z2, st[1].z1, st[1].z2};
    }
    while (frames > 0) {
        const int n = std::min(frames, kBlock);
        double* y = _work.data();
        const double pre = _c.preamp;
        for (int k = 0; k < 2 * n; ++k) y[k] = double(stereo[k]) * pre;
        for (int t = 0; t < n + m - 1; ++t) {
            const int lo = std::max(0, t - n + 1);
            const int hi = std::min(m - 1, t);
            for (int j = lo; j <= hi; ++j) {
                Lane& b = lanes[size_t(j)];
                double* f = y + 2 * (t - j);
                const double xl = f[0], xr = f[1];
                const double yl = b.b0 * xl + b.l1;
                const double yr = b.b0 * xr + b.r1;
                b.l1 = b.b1 * xl - b.a1 * yl + b.l2;
                b.r1 = b.b1 * xr - b.a1 * yr + b.r2;
                b.l2 = b.b2 * xl - b.a2 * yl;
                b.r2 = b.b2 * xr - b.a2 * yr;
                f[0] = yl;
                f[1] = yr;
            }
        }
        for (int k = 0; k < 2 * n; ++k) stereo[k] = float(double(stereo[k]) * dry + y[k] * wet);
        stereo += 2 * n;
        frames -= n;
    }
    for (int j = 0; j < m; ++j) {
        auto& st = _state[size_t(active[size_t(j)])];
        const Lane& b = lanes[size_t(j)];
        st[0] = {b.l1, b.l2};
        st[1] = {b.r1, b.r2};
    }
    // Decaying tails are cut before they reach denormal numbers, which are slow.
    for (auto& bandState : _state)
        for (State& s : bandState) {
            if (std::fabs(s.z1) < 1e-25) s.z1 = 0;
            if (std::fabs(s.z2) < 1e-25) s.z2 = 0;
        }
}

}  // namespace orlun::audio
