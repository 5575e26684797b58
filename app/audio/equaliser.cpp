#include "audio/equaliser.h"

#include <algorithm>

#include <QString>
#include <cmath>
#include <cstring>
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

namespace {

// Vector lanes of the pipeline: lane 2j + c holds the j-th active band, channel c. The
// GCC vector types compile to whatever the target offers (two SSE2 registers each on a
// plain x86-64, one AVX register in the x86-64-v3 clone below).
using Vec = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));
constexpr int kWidth = 4;
constexpr int kMaxVectors = (2 * kEqBands + kWidth - 1) / kWidth;
constexpr int kLanes = kMaxVectors * kWidth;

// Coefficients and state by lane; lanes beyond the active bands pass their input through
// and keep a zero state.
struct Pipeline {
    alignas(32) double b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
    alignas(32) double s1[kLanes], s2[kLanes];
    alignas(32) double band[kLanes];  // the lane's position in the pipeline
};

template <int M>
struct Kernel {
    static constexpr int V = (2 * M + kWidth - 1) / kWidth;
    static constexpr int outVec = 2 * (M - 1) / kWidth;
    static constexpr int outLane = 2 * (M - 1) % kWidth;

    Vec b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V], band[V], y[V];
    double* work;  // the block, filtered in place
    int n;

    [[gnu::always_inline]] Kernel(const Pipeline& p, double* w, int frames) : work(w), n(frames) {
        for (int k = 0; k < V; ++k) {
            std::memcpy(&b0[k], p.b0 + k * kWidth, sizeof(Vec));
            std::memcpy(&b1[k], p.b1 + k * kWidth, sizeof(Vec));
            std::memcpy(&b2[k], p.b2 + k * kWidth, sizeof(Vec));
            std::memcpy(&a1[k], p.a1 + k * kWidth, sizeof(Vec));
            std::memcpy(&a2[k], p.a2 + k * kWidth, sizeof(Vec));
            std::memcpy(&s1[k], p.s1 + k * kWidth, sizeof(Vec));
            std::memcpy(&s2[k], p.s2 + k * kWidth, sizeof(Vec));
            std::memcpy(&band[k], p.band + k * kWidth, sizeof(Vec));
            y[k] = Vec{0, 0, 0, 0};
        }
    }

    // Step t: band j filters frame t - j. While the pipeline fills and drains (Ramp), only
    // the bands lo..hi hold a frame; the others keep their state.
    template <bool Ramp>
    [[gnu::always_inline]] void step(int t, double lo, double hi) {
        // Lanes 0 and 1 of the load are frame t (lanes 2 and 3, frame t + 1, are not used).
        Vec in{0, 0, 0, 0};
        if (!Ramp || t < n) std::memcpy(&in, work + 2 * t, sizeof(Vec));
        Vec x[V];
        x[0] = __builtin_shuffle(in, y[0], Mask{0, 1, 4, 5});
        for (int k = 1; k < V; ++k) x[k] = __builtin_shuffle(y[k - 1], y[k], Mask{2, 3, 4, 5});
        for (int k = 0; k < V; ++k) {
            const Vec out = b0[k] * x[k] + s1[k];
            Vec n1 = b1[k] * x[k] - a1[k] * out + s2[k];
            Vec n2 = b2[k] * x[k] - a2[k] * out;
            if constexpr (Ramp) {
                const Mask live = (band[k] >= lo) & (band[k] <= hi);
                n1 = live ? n1 : s1[k];
                n2 = live ? n2 : s2[k];
            }
            s1[k] = n1;
            s2[k] = n2;
            y[k] = out;
        }
        // The last band has just filtered frame t - (M - 1), whose input is no longer needed.
        const int f = t - (M - 1);
        if (f >= 0) std::memcpy(work + 2 * f, reinterpret_cast<const double*>(&y[outVec]) + outLane, 2 * sizeof(double));
    }

    [[gnu::always_inline]] void run(Pipeline& p) {
        const int steps = n + M - 1;
        const int fill = std::min(M - 1, steps);
        int t = 0;
        for (; t < fill; ++t) step<true>(t, std::max(0, t - n + 1), std::min(M - 1, t));
        for (; t < n; ++t) step<false>(t, 0, 0);
        for (; t < steps; ++t) step<true>(t, std::max(0, t - n + 1), std::min(M - 1, t));
        for (int k = 0; k < V; ++k) {
            std::memcpy(p.s1 + k * kWidth, &s1[k], sizeof(Vec));
            std::memcpy(p.s2 + k * kWidth, &s2[k], sizeof(Vec));
        }
    }
};

template <int M>
[[gnu::always_inline]] inline void runWith(Pipeline& p, double* work, int n) {
    Kernel<M> kernel(p, work, n);
    kernel.run(p);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORLUN_EQ_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ORLUN_EQ_CLONES
#endif

// Filters n frames of work (interleaved stereo, 4 values of room after the last frame) in
// place through the first m (1..10) band lanes of p, preamp and wet/dry mix around it.
ORLUN_EQ_CLONES void runPipeline(Pipeline& p, int m, float* stereo, double* work, int n, double pre,
                                 double wet) {
    for (int k = 0; k < 2 * n; ++k) work[k] = double(stereo[k]) * pre;
    switch (m) {
    case 1: runWith<1>(p, work, n); break;
    case 2: runWith<2>(p, work, n); break;
    case 3: runWith<3>(p, work, n); break;
    case 4: runWith<4>(p, work, n); break;
    case 5: runWith<5>(p, work, n); break;
    case 6: runWith<6>(p, work, n); break;
    case 7: runWith<7>(p, work, n); break;
    case 8: runWith<8>(p, work, n); break;
    case 9: runWith<9>(p, work, n); break;
    case 10: runWith<10>(p, work, n); break;
    default: break;
    }
    const double dry = 1.0 - wet;
    for (int k = 0; k < 2 * n; ++k) stereo[k] = float(double(stereo[k]) * dry + work[k] * wet);
}

static_assert(kEqBands == 10, "runPipeline names every band count");

}  // namespace

void EqualiserProcessor::process(float* stereo, int frames) noexcept {
    const double wet = _c.wet;
    if (wet <= 0.0 || frames <= 0) return;
    const double pre = _c.preamp;
    std::array<int, kEqBands> active{};
    int m = 0;
    for (int i = 0; i < kEqBands; ++i)
        if (_c.bands[size_t(i)].active) active[size_t(m++)] = i;
    if (m == 0) {
        const double dry = 1.0 - wet;
        for (int k = 0; k < 2 * frames; ++k)
            stereo[k] = float(double(stereo[k]) * dry + double(stereo[k]) * pre * wet);
        return;
    }
    Pipeline p;
    for (int l = 0; l < kLanes; ++l) {
        const int j = l / 2;
        p.band[l] = j;
        if (j < m) {
            const auto& b = _c.bands[size_t(active[size_t(j)])];
            const State& st = _state[size_t(active[size_t(j)])][size_t(l % 2)];
            p.b0[l] = b.b0;
            p.b1[l] = b.b1;
            p.b2[l] = b.b2;
            p.a1[l] = b.a1;
            p.a2[l] = b.a2;
            p.s1[l] = st.z1;
            p.s2[l] = st.z2;
        } else {
            p.b0[l] = 1;
            p.b1[l] = p.b2[l] = p.a1[l] = p.a2[l] = p.s1[l] = p.s2[l] = 0;
        }
    }
    while (frames > 0) {
        const int n = std::min(frames, kBlock);
        runPipeline(p, m, stereo, _work.data(), n, pre, wet);
        stereo += 2 * n;
        frames -= n;
    }
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < 2; ++c)
            _state[size_t(active[size_t(j)])][size_t(c)] = {p.s1[2 * j + c], p.s2[2 * j + c]};
    // Decaying tails are cut before they reach denormal numbers, which are slow.
    for (auto& bandState : _state)
        for (State& s : bandState) {
            if (std::fabs(s.z1) < 1e-25) s.z1 = 0;
            if (std::fabs(s.z2) < 1e-25) s.z2 = 0;
        }
}

}  // namespace orlun::audio
