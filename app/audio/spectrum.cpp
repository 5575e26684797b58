#include "audio/spectrum.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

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

// N floats in one vector: N / 2 complex values (real, imaginary, real, ...), and the lane
// orders the steps below take them in.
template <int N, typename = std::make_index_sequence<N>>
struct Lanes;
template <int N, size_t... I>
struct Lanes<N, std::index_sequence<I...>> {
    typedef float Vec __attribute__((vector_size(N * sizeof(float))));
    typedef int Mask __attribute__((vector_size(N * sizeof(float))));
    static constexpr Mask reverse{int(N - 2 - 2 * (int(I) / 2) + int(I) % 2)...};  // complex values reversed
    static constexpr Mask swap{int(int(I) ^ 1)...};                                   // re and im swapped
    static constexpr Mask evens{int(2 * I)...};                                       // of two vectors
    static constexpr Mask odds{int(2 * I + 1)...};
    static constexpr Vec conj{(I % 2 ? -1.0f : 1.0f)...};
};

// Powers of the real window's spectrum from z, the transform of its samples taken as
// half as many complex values (z[n] = x[2n] + i x[2n + 1]), with z[half] = z[0] appended.
// With a = z[k] and b = conj(z[half - k]), the even samples' spectrum is (a + b) / 2 and
// the odd samples' (a - b) / 2i; bin k is their sum, the odd one turned by w^k. Both halves
// are left doubled (the window carries half the scale). bins[k] = |X(k)|^2 for k < half.
// Every bin is computed alike whatever the vector width N, so every width gives the same bits.
template <int N>
[[gnu::always_inline]] inline void powersBody(const float* z, const float* wRe, const float* wIm, float* bins,
                                              int half) noexcept {
    using L = Lanes<N>;
    using Vec = typename L::Vec;
    constexpr int C = N / 2;  // complex values in a vector
    const Vec conj = L::conj;
    for (int k = 0; k < half; k += N) {
        Vec p[2];
        for (int g = 0; g < 2; ++g) {
            const int k0 = k + C * g;
            Vec a, b;
            std::memcpy(&a, z + 2 * k0, sizeof a);
            std::memcpy(&b, z + 2 * (half - k0 - (C - 1)), sizeof b);
            // z[half - k0 - c] for c = 0..C - 1, conjugated.
            b = __builtin_shuffle(b, L::reverse) * conj;
            const Vec sum = a + b;
            const Vec diff = a - b;
            // diff / i, as (im, -re).
            const Vec odd = __builtin_shuffle(diff, L::swap) * conj;
            Vec wr, wi;
            std::memcpy(&wr, wRe + 2 * k0, sizeof wr);
            std::memcpy(&wi, wIm + 2 * k0, sizeof wi);
            // w * odd = wr * odd + i wi * odd, and i * odd = diff.
            const Vec x = sum + wr * odd + wi * diff;
            p[g] = x * x;
        }
        const Vec re = __builtin_shuffle(p[0], p[1], L::evens);
        const Vec im = __builtin_shuffle(p[0], p[1], L::odds);
        const Vec power = re + im;
        std::memcpy(bins + k, &power, sizeof power);
    }
}

// x weighted by w into out, n a multiple of N.
template <int N>
[[gnu::always_inline]] inline void weighBody(const float* x, const float* w, float* out, int n) noexcept {
    using Vec = typename Lanes<N>::Vec;
    for (int k = 0; k < n; k += N) {
        Vec a, b;
        std::memcpy(&a, x + k, sizeof a);
        std::memcpy(&b, w + k, sizeof b);
        a *= b;
        std::memcpy(out + k, &a, sizeof a);
    }
}

ORLUN_SPECTRUM_CLONES void powersFromHalf(const float* z, const float* wRe, const float* wIm,
                                          float* bins, int half) noexcept {
    powersBody<8>(z, wRe, wIm, bins, half);
}

ORLUN_SPECTRUM_CLONES void weigh(const float* x, const float* w, float* out, int n) noexcept {
    weighBody<8>(x, w, out, n);
}

#ifdef ORLUN_SPECTRUM_AVX512
__attribute__((target("arch=x86-64-v4"))) void powersFromHalfWide(const float* z, const float* wRe,
                                                                   const float* wIm, float* bins,
                                                                   int half) noexcept {
    powersBody<16>(z, wRe, wIm, bins, half);
}

__attribute__((target("arch=x86-64-v4"))) void weighWide(const float* x, const float* w, float* out,
                                                          int n) noexcept {
    weighBody<16>(x, w, out, n);
}
#endif

// The steps after the transform, in the widest vectors the processor has; every width gives
// the same bits (products, sums and square roots are exact to the float in every width).
struct Kernels {
    void (*weigh)(const float*, const float*, float*, int) noexcept;
    void (*powers)(const float*, const float*, const float*, float*, int) noexcept;
    void (*sqrt)(float*, int) noexcept;
};

Kernels kernelsForCpu() {
#ifdef ORLUN_SPECTRUM_AVX512
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return {weighWide, powersFromHalfWide, sqrtInPlaceWide};
    if (__builtin_cpu_supports("avx512f")) return {weigh, powersFromHalf, sqrtInPlaceWide};
#endif
    return {weigh, powersFromHalf, sqrtInPlace};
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
    static const Kernels kernels = kernelsForCpu();
    static_assert(kHop % 16 == 0 && kBins == kHalf && kBins % 16 == 0);
    kernels.weigh(older, _hann.data(), _windowed, kHop);
    kernels.weigh(newer, _hann.data() + kHop, _windowed + kHop, kHop);
    _transform(_tx, _freq, _windowed, 2 * sizeof(float));
    _freq[2 * kHalf] = _freq[0];
    _freq[2 * kHalf + 1] = _freq[1];
    kernels.powers(_freq, _twiddleRe.data(), _twiddleIm.data(), bins, kBins);
    kernels.sqrt(bins, kBins);
}

}  // namespace orlun::audio
