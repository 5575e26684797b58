#include "audio/spectrum.h"

#include <cmath>
#include <new>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace orlun::audio {

SpectrumAnalyser::SpectrumAnalyser() {
    const float unit = 1.0f;
    _windowed = static_cast<float*>(av_malloc(sizeof(float) * kWindow));
    _freq = static_cast<float*>(av_malloc(sizeof(float) * 2 * (kBins + 1)));
    if (!_windowed || !_freq ||
        av_tx_init(&_tx, &_transform, AV_TX_FLOAT_RDFT, 0, kWindow, &unit, 0) < 0) {
        av_tx_uninit(&_tx);
        av_free(_windowed);
        av_free(_freq);
        throw std::bad_alloc();
    }
    // The window carries the magnitude scale 4 / kWindow, so that the transform's output is
    // the answer but for the square root.
    constexpr double scale = 4.0 / kWindow;
    for (int n = 0; n < kWindow; ++n)
        _hann[size_t(n)] = float(scale * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow)));
}

SpectrumAnalyser::~SpectrumAnalyser() {
    av_tx_uninit(&_tx);
    av_free(_windowed);
    av_free(_freq);
}

void SpectrumAnalyser::reset() noexcept {
    _history.fill(0.0f);
    _fill = kWindow - kHop;
}

void SpectrumAnalyser::analyse(const float* window, float* bins) noexcept {
    for (int n = 0; n < kWindow; ++n) _windowed[n] = window[n] * _hann[size_t(n)];
    _transform(_tx, _freq, _windowed, sizeof(float));
    for (int k = 0; k < kBins; ++k) {
        const float re = _freq[2 * k], im = _freq[2 * k + 1];
        bins[k] = re * re + im * im;
    }
#if defined(__SSE__)
    static_assert(kBins % 4 == 0);
    for (int k = 0; k < kBins; k += 4) _mm_storeu_ps(bins + k, _mm_sqrt_ps(_mm_loadu_ps(bins + k)));
#else
    for (int k = 0; k < kBins; ++k) bins[k] = std::sqrt(bins[k]);
#endif
}

}  // namespace orlun::audio
