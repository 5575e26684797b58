#include "audio/spectrum.h"

#include <cmath>
#include <new>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define ORLUN_SPECTRUM_AVX512 1
#endif

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace orlun::audio {

namespace {

// Square roots in place, n a multiple of 16.
void sqrtInPlace(float* v, int n) noexcept {
#if defined(__SSE__)
    for (int k = 0; k < n; k += 4) _mm_storeu_ps(v + k, _mm_sqrt_ps(_mm_loadu_ps(v + k)));
#else
    for (int k = 0; k < n; ++k) v[k] = std::sqrt(v[k]);
#endif
}

#ifdef ORLUN_SPECTRUM_AVX512
__attribute__((target("avx512f"))) void sqrtInPlaceWide(float* v, int n) noexcept {
    for (int k = 0; k < n; k += 16) {
        const __m512 x = _mm512_loadu_ps(v + k);
        _mm512_storeu_ps(v + k, _mm512_mask_sqrt_ps(x, __mmask16(0xFFFF), x));
    }
}
#endif

using SqrtFn = void (*)(float*, int) noexcept;

SqrtFn sqrtForCpu() {
#ifdef ORLUN_SPECTRUM_AVX512
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return sqrtInPlaceWide;
#endif
    return sqrtInPlace;
}

}  // namespace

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
    // Square roots are exact in every width: the wide form gives the same bits.
    static_assert(kBins % 16 == 0);
    static const SqrtFn sqrtAll = sqrtForCpu();
    sqrtAll(bins, kBins);
}

}  // namespace orlun::audio
