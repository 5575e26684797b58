#include "audio/spectrum.h"

#include <cmath>
#include <cstring>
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

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORLUN_SPECTRUM_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORLUN_SPECTRUM_CLONES
#endif

// Four complex values in one vector (real, imaginary, real, ...).
typedef float Quad __attribute__((vector_size(32)));
typedef int QuadMask __attribute__((vector_size(32)));

// Powers of the real window's spectrum from z, the transform of its samples taken as
// half as many complex values (z[n] = x[2n] + i x[2n + 1]), with z[half] = z[0] appended.
// With a = z[k] and b = conj(z[half - k]), the even samples' spectrum is (a + b) / 2 and
// the odd samples' (a - b) / 2i; bin k is their sum, the odd one turned by w^k. Both halves
// are left doubled (the window carries half the scale). bins[k] = |X(k)|^2 for k < half.
ORLUN_SPECTRUM_CLONES void powersFromHalf(const float* z, const float* wRe, const float* wIm,
                                          float* bins, int half) noexcept {
    const Quad conj = {1, -1, 1, -1, 1, -1, 1, -1};
    for (int k = 0; k < half; k += 8) {
        Quad p[2];
        for (int g = 0; g < 2; ++g) {
            const int k0 = k + 4 * g;
            Quad a, b;
            std::memcpy(&a, z + 2 * k0, sizeof a);
            std::memcpy(&b, z + 2 * (half - k0 - 3), sizeof b);
            // z[half - k0 - c] for c = 0..3, conjugated.
            b = __builtin_shuffle(b, QuadMask{6, 7, 4, 5, 2, 3, 0, 1}) * conj;
            const Quad sum = a + b;
            const Quad diff = a - b;
            // diff / i, as (im, -re).
            const Quad odd = __builtin_shuffle(diff, QuadMask{1, 0, 3, 2, 5, 4, 7, 6}) * conj;
            Quad wr, wi;
            std::memcpy(&wr, wRe + 2 * k0, sizeof wr);
            std::memcpy(&wi, wIm + 2 * k0, sizeof wi);
            // w * odd = wr * odd + i wi * odd, and i * odd = diff.
            const Quad x = sum + wr * odd + wi * diff;
            p[g] = x * x;
        }
        const Quad re = __builtin_shuffle(p[0], p[1], QuadMask{0, 2, 4, 6, 8, 10, 12, 14});
        const Quad im = __builtin_shuffle(p[0], p[1], QuadMask{1, 3, 5, 7, 9, 11, 13, 15});
        const Quad power = re + im;
        std::memcpy(bins + k, &power, sizeof power);
    }
}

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
    _freq = static_cast<float*>(av_malloc(sizeof(float) * 2 * (kHalf + 1)));
    if (!_windowed || !_freq ||
        av_tx_init(&_tx, &_transform, AV_TX_FLOAT_FFT, 0, kHalf, &unit, 0) < 0) {
        av_tx_uninit(&_tx);
        av_free(_windowed);
        av_free(_freq);
        throw std::bad_alloc();
    }
    // The window carries the magnitude scale 4 / kWindow, halved because the spectrum is
    // taken apart from the half-size transform doubled, so that the result is the answer
    // but for the square root.
    constexpr double scale = 2.0 / kWindow;
    for (int n = 0; n < kWindow; ++n)
        _hann[size_t(n)] = float(scale * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow)));
    for (int k = 0; k < kBins; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kWindow;
        _twiddleRe[size_t(2 * k)] = _twiddleRe[size_t(2 * k + 1)] = float(std::cos(angle));
        _twiddleIm[size_t(2 * k)] = _twiddleIm[size_t(2 * k + 1)] = float(std::sin(angle));
    }
}

SpectrumAnalyser::~SpectrumAnalyser() {
    av_tx_uninit(&_tx);
    av_free(_windowed);
    av_free(_freq);
}

void SpectrumAnalyser::reset() noexcept {
    for (auto& half : _halves) half.fill(0.0f);
    _newer = 0;
    _fill = 0;
}

void SpectrumAnalyser::analyseWindow(const float* older, const float* newer, float* bins) noexcept {
    for (int n = 0; n < kHop; ++n) _windowed[n] = older[n] * _hann[size_t(n)];
    for (int n = 0; n < kHop; ++n) _windowed[kHop + n] = newer[n] * _hann[size_t(kHop + n)];
    _transform(_tx, _freq, _windowed, 2 * sizeof(float));
    _freq[2 * kHalf] = _freq[0];
    _freq[2 * kHalf + 1] = _freq[1];
    static_assert(kBins == kHalf && kBins % 8 == 0);
    powersFromHalf(_freq, _twiddleRe.data(), _twiddleIm.data(), bins, kBins);
    // Square roots are exact in every width: the wide form gives the same bits.
    static_assert(kBins % 16 == 0);
    static const SqrtFn sqrtAll = sqrtForCpu();
    sqrtAll(bins, kBins);
}

}  // namespace orlun::audio
