#include "audio/equaliser.h"

#include <algorithm>

#include <QString>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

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

// Vector lanes of the pipeline: lane 2j + c holds the j-th active band, channel c, in vectors
// of W doubles. The GCC vector types compile to whatever the target offers: W = 4 is two SSE2
// registers on a plain x86-64 and one AVX register on x86-64-v3; W = 8 is one AVX-512
// register on x86-64-v4, where the whole pipeline also stays in registers.
template <int W>
struct Lanes {
    typedef double Vec __attribute__((vector_size(W * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(W * sizeof(long long))));
};

constexpr int lanesFor(int width) { return (2 * kEqBands + width - 1) / width * width; }
constexpr int kLanes = std::max(lanesFor(4), lanesFor(8));

// Coefficients and state by lane; lanes beyond the active bands pass their input through
// and keep a zero state.
struct Pipeline {
    alignas(64) double b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes];
    alignas(64) double s1[kLanes], s2[kLanes];
    alignas(64) double band[kLanes];  // the lane's position in the pipeline
};

template <int M, int W>
struct Kernel {
    using Vec = typename Lanes<W>::Vec;
    using Mask = typename Lanes<W>::Mask;
    static constexpr int V = (2 * M + W - 1) / W;
    static constexpr int outVec = 2 * (M - 1) / W;
    static constexpr int outLane = 2 * (M - 1) % W;

    Vec b0[V], b1[V], b2[V], a1[V], a2[V], s1[V], s2[V], band[V], y[V];
    double* work;  // the block, filtered in place
    int n;

    [[gnu::always_inline]] Kernel(const Pipeline& p, double* w, int frames) : work(w), n(frames) {
        for (int k = 0; k < V; ++k) {
            std::memcpy(&b0[k], p.b0 + k * W, sizeof(Vec));
            std::memcpy(&b1[k], p.b1 + k * W, sizeof(Vec));
            std::memcpy(&b2[k], p.b2 + k * W, sizeof(Vec));
            std::memcpy(&a1[k], p.a1 + k * W, sizeof(Vec));
            std::memcpy(&a2[k], p.a2 + k * W, sizeof(Vec));
            std::memcpy(&s1[k], p.s1 + k * W, sizeof(Vec));
            std::memcpy(&s2[k], p.s2 + k * W, sizeof(Vec));
            std::memcpy(&band[k], p.band + k * W, sizeof(Vec));
            y[k] = Vec{};
        }
    }

    // The band inputs of a step: lane i is lane i - 2 of the outputs (the band before, a
    // step earlier); lanes 0 and 1 of the first vector take the new frame.
    template <size_t... I>
    [[gnu::always_inline]] void inputs(const Vec& in, Vec* x, std::index_sequence<I...>) const {
        x[0] = __builtin_shuffle(in, y[0], Mask{(I < 2 ? (long long)I : (long long)(W - 2 + I))...});
        for (int k = 1; k < V; ++k) x[k] = __builtin_shuffle(y[k - 1], y[k], Mask{(long long)(W - 2 + I)...});
    }

    // Step t: band j filters frame t - j. While the pipeline fills and drains (Ramp), only
    // the bands lo..hi hold a frame; the others keep their state.
    template <bool Ramp>
    [[gnu::always_inline]] void step(int t, double lo, double hi) {
        // Lanes 0 and 1 of the load are frame t (the lanes after it are not used).
        Vec in{};
        if (!Ramp || t < n) std::memcpy(&in, work + 2 * t, sizeof(Vec));
        Vec x[V];
        inputs(in, x, std::make_index_sequence<W>{});
        for (int k = 0; k < V; ++k) {
            // The terms that do not wait for this step's output are summed first, so that
            // the output feeds the next state through one multiply-add only.
            const Vec out = b0[k] * x[k] + s1[k];
            const Vec ahead = b1[k] * x[k] + s2[k];
            Vec n1 = ahead - a1[k] * out;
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
            std::memcpy(p.s1 + k * W, &s1[k], sizeof(Vec));
            std::memcpy(p.s2 + k * W, &s2[k], sizeof(Vec));
        }
    }
};

// Filters n frames of work (interleaved stereo, 8 values of room after the last frame) in
// place through the first m (1..10) band lanes of p, preamp and wet/dry mix around it.
template <int W>
[[gnu::always_inline]] inline void pipelineBody(Pipeline& p, int m, float* stereo, double* work,
                                                int n, double pre, double wet) {
    for (int k = 0; k < 2 * n; ++k) work[k] = double(stereo[k]) * pre;
    switch (m) {
    case 1: Kernel<1, W>(p, work, n).run(p); break;
    case 2: Kernel<2, W>(p, work, n).run(p); break;
    case 3: Kernel<3, W>(p, work, n).run(p); break;
    case 4: Kernel<4, W>(p, work, n).run(p); break;
    case 5: Kernel<5, W>(p, work, n).run(p); break;
    case 6: Kernel<6, W>(p, work, n).run(p); break;
    case 7: Kernel<7, W>(p, work, n).run(p); break;
    case 8: Kernel<8, W>(p, work, n).run(p); break;
    case 9: Kernel<9, W>(p, work, n).run(p); break;
    case 10: Kernel<10, W>(p, work, n).run(p); break;
    default: break;
    }
    const double dry = 1.0 - wet;
    for (int k = 0; k < 2 * n; ++k) stereo[k] = float(double(stereo[k]) * dry + work[k] * wet);
}

using PipelineFn = void (*)(Pipeline&, int, float*, double*, int, double, double);

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ORLUN_EQ_X86 1
#endif

#ifdef ORLUN_EQ_X86
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void runPipeline(Pipeline& p, int m, float* stereo, double* work, int n, double pre, double wet) {
    pipelineBody<4>(p, m, stereo, work, n, pre, wet);
}

#ifdef ORLUN_EQ_X86
__attribute__((target("arch=x86-64-v4"))) void runPipelineWide(Pipeline& p, int m, float* stereo,
                                                                double* work, int n, double pre,
                                                                double wet) {
    pipelineBody<8>(p, m, stereo, work, n, pre, wet);
}
#endif

// The widest pipeline the processor runs, chosen once.
PipelineFn pipelineForCpu() {
#ifdef ORLUN_EQ_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return runPipelineWide;
#endif
    return runPipeline;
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
    static const PipelineFn run = pipelineForCpu();
    while (frames > 0) {
        const int n = std::min(frames, kBlock);
        run(p, m, stereo, _work.data(), n, pre, wet);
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
