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
// Steps between a band and the next on one frame: a frame's path through a band (shuffle,
// subtraction, two multiply-adds, subtraction) takes longer than one step.
constexpr int kEqSkew = 3;

// Coefficients and state by lane; lanes beyond the active bands pass their input through.
// A peaking band (b1 = a1 and b0 + b2 = 1 + a2) is the input less a resonance d: y = x - d
// with d = g (x - x2) - a1 d1 - a2 d2 and g = 1 - b0, which is the biquad's own difference
// equation rearranged (d = x - y).
struct Pipeline {
    alignas(64) double g[kLanes], na1[kLanes], na2[kLanes];  // g, -a1, -a2
    alignas(64) double x1[kLanes], x2[kLanes], d1[kLanes], d2[kLanes];  // the last two frames
};

template <int M, int W>
struct Kernel {
    using Vec = typename Lanes<W>::Vec;
    using Mask = typename Lanes<W>::Mask;
    static constexpr int V = (2 * M + W - 1) / W;
    static constexpr int outVec = 2 * (M - 1) / W;
    static constexpr int outLane = 2 * (M - 1) % W;
    // The state lives in rings of kEqSkew slots turned by the step number, so that a step
    // writes its results over what is no longer needed instead of moving values along.
    static constexpr int R = kEqSkew;
    static_assert(R >= 3, "a ring holds a frame's input and the two before it");

    Vec g[V], na1[V], na2[V];
    // At step t, slot t % R of xs and ds takes the lanes' newest input and resonance; slots
    // (t - 1) % R and (t - 2) % R hold the two before (frames f - 1 and f - 2 of the frame f
    // the lane filters), which stand still while a lane holds no frame. Slot t % R of ys
    // holds what every lane put out kEqSkew steps before, held or not, until it is replaced.
    Vec xs[R][V], ds[R][V], ys[R][V];
    double* work;  // the block, filtered in place
    int n;

    [[gnu::always_inline]] Kernel(const Pipeline& p, double* w, int frames) : work(w), n(frames) {
        for (int k = 0; k < V; ++k) {
            std::memcpy(&g[k], p.g + k * W, sizeof(Vec));
            std::memcpy(&na1[k], p.na1 + k * W, sizeof(Vec));
            std::memcpy(&na2[k], p.na2 + k * W, sizeof(Vec));
            for (int r = 0; r < R; ++r) xs[r][k] = ds[r][k] = ys[r][k] = Vec{};
            // Step 0 reads frame -1 from slot R - 1 and frame -2 from slot R - 2.
            std::memcpy(&xs[R - 1][k], p.x1 + k * W, sizeof(Vec));
            std::memcpy(&xs[R - 2][k], p.x2 + k * W, sizeof(Vec));
            std::memcpy(&ds[R - 1][k], p.d1 + k * W, sizeof(Vec));
            std::memcpy(&ds[R - 2][k], p.d2 + k * W, sizeof(Vec));
        }
    }

    // The band inputs of a step: lane i is lane i - 2 of `from` (the band before, kSkew
    // steps earlier); lanes 0 and 1 of the first vector take the new frame.
    template <size_t... I>
    [[gnu::always_inline]] void inputs(const Vec& in, const Vec* from, Vec* x, std::index_sequence<I...>) const {
        x[0] = __builtin_shuffle(in, from[0], Mask{(I < 2 ? (long long)I : (long long)(W - 2 + I))...});
        for (int k = 1; k < V; ++k) x[k] = __builtin_shuffle(from[k - 1], from[k], Mask{(long long)(W - 2 + I)...});
    }

    // Lanes 2j and 2j + 1 of a ring slot, read and written one value at a time.
    static double* lane(Vec* v, int l) { return reinterpret_cast<double*>(v + l / W) + l % W; }

    // Step t (P = t % R): band j filters frame t - kSkew j. Every lane computes at every
    // step; a lane that holds no frame computes something of no use, and its state is set
    // right before its first frame (taken from the pipeline) and kept right after its last
    // (put back into the pipeline). Edge steps (the pipeline filling or draining) do that
    // and keep within the block.
    template <bool Edge, int P>
    [[gnu::always_inline]] void step(int t, Pipeline& p) {
        constexpr int now = P, last = (P + R - 1) % R, before = (P + R - 2) % R;
        if constexpr (Edge) {
            // Band j starts at step kSkew j, which is a whole turn of the rings.
            if (P == 0 && t > 0 && t / R < M) {
                for (int l = 2 * (t / R), e = l + 2; l < e; ++l) {
                    *lane(xs[last], l) = p.x1[l];
                    *lane(xs[before], l) = p.x2[l];
                    *lane(ds[last], l) = p.d1[l];
                    *lane(ds[before], l) = p.d2[l];
                }
            }
        }
        // Lanes 0 and 1 of the load are frame t (the lanes after it are not used).
        Vec in{};
        if (!Edge || t < n) std::memcpy(&in, work + 2 * t, sizeof(Vec));
        Vec x[V];
        inputs(in, ys[now], x, std::make_index_sequence<W>{});
        for (int k = 0; k < V; ++k) {
            // The resonance of the frame before enters last: it alone waits for the step
            // before, through one multiply-add.
            const Vec d = (g[k] * (x[k] - xs[before][k]) + na2[k] * ds[before][k]) + na1[k] * ds[last][k];
            ys[now][k] = x[k] - d;
            xs[now][k] = x[k];
            ds[now][k] = d;
        }
        // The last band has just filtered frame t - kSkew (M - 1), whose input is no longer
        // needed.
        const int f = t - kEqSkew * (M - 1);
        if (!Edge || (f >= 0 && f < n))
            std::memcpy(work + 2 * f, reinterpret_cast<const double*>(&ys[now][outVec]) + outLane, 2 * sizeof(double));
        if constexpr (Edge) {
            // Band j has just filtered the block's last frame at step n - 1 + kSkew j.
            const int after = t - (n - 1);
            if (after >= 0 && after % R == 0 && after / R < M) {
                for (int l = 2 * (after / R), e = l + 2; l < e; ++l) {
                    p.x1[l] = *lane(xs[now], l);
                    p.x2[l] = *lane(xs[last], l);
                    p.d1[l] = *lane(ds[now], l);
                    p.d2[l] = *lane(ds[last], l);
                }
            }
        }
    }

    // Steps from..to - 1, entering the turn of the rings where `from` stands.
    template <bool Edge>
    [[gnu::always_inline]] void span(int from, int to, Pipeline& p) {
        static_assert(R == 3);
        int t = from;
        if (t >= to) return;
        switch (t % R) {
        case 0: goto phase0;
        case 1: goto phase1;
        default: goto phase2;
        }
        for (;;) {
        phase0:
            step<Edge, 0>(t, p);
            if (++t == to) return;
        phase1:
            step<Edge, 1>(t, p);
            if (++t == to) return;
        phase2:
            step<Edge, 2>(t, p);
            if (++t == to) return;
        }
    }

    [[gnu::always_inline]] void run(Pipeline& p) {
        const int steps = n + kEqSkew * (M - 1);
        // From the step after the last band starts to the step before the first one ends,
        // every lane holds a frame of the block; the steps around that stretch are edges.
        const int from = kEqSkew * (M - 1) + 1, to = n - 1;
        const bool middle = from < to;
        for (int at = 0, end = middle ? from : steps;;) {
            span<true>(at, end, p);
            if (end == steps) break;
            span<false>(from, to, p);
            at = to;
            end = steps;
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
        if (j < m) {
            const auto& b = _c.bands[size_t(active[size_t(j)])];
            const State& st = _state[size_t(active[size_t(j)])][size_t(l % 2)];
            p.g[l] = 1.0 - b.b0;
            p.na1[l] = -b.a1;
            p.na2[l] = -b.a2;
            p.x1[l] = st.x1;
            p.x2[l] = st.x2;
            p.d1[l] = st.d1;
            p.d2[l] = st.d2;
        } else {
            p.g[l] = p.na1[l] = p.na2[l] = 0;
            p.x1[l] = p.x2[l] = p.d1[l] = p.d2[l] = 0;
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
        for (int c = 0; c < 2; ++c) {
            const int l = 2 * j + c;
            _state[size_t(active[size_t(j)])][size_t(c)] = {p.x1[l], p.x2[l], p.d1[l], p.d2[l]};
        }
    // Decaying tails are cut before they reach denormal numbers, which are slow.
    for (auto& bandState : _state)
        for (State& s : bandState)
            for (double* v : {&s.x1, &s.x2, &s.d1, &s.d2})
                if (std::fabs(*v) < 1e-25) *v = 0;
}

}  // namespace orlun::audio
