#include "audio/equaliser.h"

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
    for (int ch = 0; ch < 2; ++ch) {
        for (int n = 0; n < frames; ++n) {
            float& sample = stereo[2 * n + ch];
            double y = double(sample) * _c.preamp;
            for (int i = 0; i < kEqBands; ++i) {
                const auto& b = _c.bands[size_t(i)];
                if (!b.active) continue;
                State& s = _state[size_t(i)][size_t(ch)];
                const double x = y;
                y = b.b0 * x + s.z1;
                s.z1 = b.b1 * x - b.a1 * y + s.z2;
                s.z2 = b.b2 * x - b.a2 * y;
            }
            sample = float(double(sample) * dry + y * wet);
        }
    }
    // Decaying tails are cut before they reach denormal numbers, which are slow.
    for (auto& bandState : _state)
        for (State& s : bandState) {
            if (std::fabs(s.z1) < 1e-25) s.z1 = 0;
            if (std::fabs(s.z2) < 1e-25) s.z2 = 0;
        }
}

}  // namespace orlun::audio
