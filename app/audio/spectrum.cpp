#include "audio/spectrum.h"

#include <cmath>
#include <new>
#include <numbers>

#include <kiss_fftr.h>

namespace orlun::audio {

SpectrumAnalyser::SpectrumAnalyser()
    : _cfg(kiss_fftr_alloc(kWindow, 0, nullptr, nullptr)), _freq(new float[(kBins + 1) * 2]()) {
    if (!_cfg) throw std::bad_alloc();
    for (int n = 0; n < kWindow; ++n)
        _hann[size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow));
}

SpectrumAnalyser::~SpectrumAnalyser() { kiss_fftr_free(_cfg); }

void SpectrumAnalyser::reset() noexcept {
    _history.fill(0.0f);
    _at = 0;
    _sinceFrame = 0;
}

void SpectrumAnalyser::analyse(const float* window, float* bins) noexcept {
    for (int n = 0; n < kWindow; ++n) _windowed[size_t(n)] = window[n] * _hann[size_t(n)];
    auto* out = reinterpret_cast<kiss_fft_cpx*>(_freq.get());
    kiss_fftr(_cfg, _windowed.data(), out);
    constexpr float scale = 4.0f / kWindow;
    for (int k = 0; k < kBins; ++k)
        bins[k] = std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i) * scale;
}

}  // namespace orlun::audio
