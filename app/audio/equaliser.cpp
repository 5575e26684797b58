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

EqualiserProcessor::EqualiserProcessor(EqualiserCode code) noexcept : _code(code) {}

void EqualiserProcessor::setCoefficients(const EqCoefficients& c) noexcept {
    for (int i = 0; i < kEqBands; ++i) {
        // A band that starts filtering starts from rest.
        if (c.bands[size_t(i)].active && !_c.bands[size_t(i)].active) _state[size_t(i)] = {};
    }
    if (c.wet > 0.0 && _c.wet <= 0.0) _state = {};
    _c = c;
}

namespace {

// Vectors of W doubles (GCC vector types): W = 4 is one AVX register on x86-64-v3 and two
// SSE2 registers on a plain x86-64; W = 8 is one AVX-512 register on x86-64-v4.
template <int W>
struct Lanes {
    typedef double Vec __attribute__((vector_size(W * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(W * sizeof(long long))));
};
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef float FloatPair __attribute__((vector_size(2 * sizeof(float))));

constexpr int kLanes = 24;  // five vectors of 4 or three of 8 hold ten bands

// The chain of bands by vector lane: with V vectors of W lanes, vector k holds bands k,
// k + V, k + 2V ... of the chain, both channels ({band k left, band k right, band k + V
// left, ...}). Then the input of vector k (k > 0) is the whole of vector k - 1 one step
// before, and only the first vector takes in the new frame beside the output of the others.
//
// A peaking band (b1 = a1 and b0 + b2 = 1 + a2) is its input less a resonance d, y = x - d,
// where d is the input through g (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2) with g = 1 - b0: the
// biquad's own difference equation rearranged, with three products a frame instead of five.
// The resonance runs in transposed direct form: d = g x + r1, r1 <- r2 - a1 d,
// r2 <- -g x - a2 d.
struct Chain {
    alignas(64) double g[kLanes], na1[kLanes], na2[kLanes];  // g, -a1, -a2
    alignas(64) double r1[kLanes], r2[kLanes];
    int width = 4;
    int vectors = 1;
    int lane(int band, int channel) const {
        return width * (band % vectors) + 2 * (band / vectors) + channel;
    }
};

// One block through the chain. The first vector's upper lanes take in what the last vector
// put out Wrap steps before. With Wrap 1, band j filters frame t - j at step t; with Wrap 2
// the bands of every further lane pair wait one step more, so that the lane shuffle at the
// wrap works on a value a step old and stays off the chain from one band to the next (which
// then sets the pace: a product, a sum and a difference a step). With Batch the steps
// between the edges go G at a time: the new frames come in as one vector and the filtered
// ones go out as one, mixed with their dry input. Every band computes the same on every
// frame whichever way, so the output does not change with Wrap or Batch. With Limit every
// sample going out is also scaled by the output gain and clamped to -1..1, the output stage
// that would otherwise follow in a pass of its own: the filter waits on its recursion and
// has room for these few operations beside it.
template <int W, int V, int Wrap, bool Batch, bool Limit>
struct Wavefront {
    using Vec = typename Lanes<W>::Vec;
    using Mask = typename Lanes<W>::Mask;
    typedef float Floats __attribute__((vector_size(W * sizeof(float))));
    static constexpr int L = W / 2 * V;  // bands in the chain
    static constexpr int G = W / 2;      // frames in one vector
    // Steps from a frame going in to it coming out of the last band.
    static constexpr int D = (V - 1) + (V + Wrap - 1) * (G - 1);
    Vec g[V], na1[V], na2[V];
    Vec r1[V], r2[V];
    Vec y[V];      // what every band put out at the step before
    Vec older;     // what the last vector put out Wrap steps before
    Vec lag[V];    // the step at which the band of every lane takes in frame 0
    const float* src;  // the input, read as the frames come in and again for the dry mix
    float* dst;        // where the frames go out (src itself, or a buffer of its own)
    int n;
    Vec pre, wet, dry;
    float gain;

    [[gnu::always_inline]] Wavefront(const Chain& c, const float* in, float* out, int frames, double preamp,
                                     double wetMix, float outGain)
        : older{}, src(in), dst(out), n(frames), pre(Vec{} + preamp), wet(Vec{} + wetMix), dry(Vec{} + (1.0 - wetMix)),
          gain(outGain) {
        for (int k = 0; k < V; ++k) {
            std::memcpy(&g[k], c.g + W * k, sizeof(Vec));
            std::memcpy(&na1[k], c.na1 + W * k, sizeof(Vec));
            std::memcpy(&na2[k], c.na2 + W * k, sizeof(Vec));
            std::memcpy(&r1[k], c.r1 + W * k, sizeof(Vec));
            std::memcpy(&r2[k], c.r2 + W * k, sizeof(Vec));
            y[k] = Vec{};
            for (int l = 0; l < W; ++l) lag[k][l] = double(k + (V + Wrap - 1) * (l / 2));
        }
    }

    [[gnu::always_inline]] Pair frame(int f) const {
        FloatPair v;
        std::memcpy(&v, src + 2 * f, sizeof v);
        return __builtin_convertvector(v, Pair);
    }
    // G frames from frame f, as doubles.
    [[gnu::always_inline]] void frames(Vec& v, int f) const {
        Floats in;
        std::memcpy(&in, src + 2 * f, sizeof in);
        v = __builtin_convertvector(in, Vec);
    }

    // The output stage on samples going out (see Limit): NaN passes through the clamp, as it
    // does through std::clamp.
    template <typename F>
    [[gnu::always_inline]] void limit(F& v) const {
        if constexpr (Limit) {
            v = v * gain;
            v = v < -1.0f ? F{} - 1.0f : v;
            v = v > 1.0f ? F{} + 1.0f : v;
        }
    }

    // Lanes 0 and 1 from frame M of `in`, the others from the lanes two below in `from`.
    template <int M, size_t... I>
    [[gnu::always_inline]] static void firstInputs(Vec& x, const Vec& in, const Vec& from, std::index_sequence<I...>) {
        x = __builtin_shuffle(in, from, Mask{(I < 2 ? (long long)(2 * M + I) : (long long)(W + I - 2))...});
    }

    // What the first vector's lanes above the new frame take in: what the last vector put
    // out Wrap steps before.
    [[gnu::always_inline]] const Vec& from() const {
        if constexpr (Wrap == 1)
            return y[V - 1];
        else
            return older;
    }

    // Every band filters its input, the first vector's given and the others' what the
    // vector before put out. An edge step keeps the state of the lanes that hold no frame.
    template <bool Edge>
    [[gnu::always_inline]] void bands(const Vec& first, int t) {
        if constexpr (Wrap == 2) older = y[V - 1];
        Vec x[V];
        x[0] = first;
        for (int k = 1; k < V; ++k) x[k] = y[k - 1];
        for (int k = 0; k < V; ++k) {
            const Vec gx = g[k] * x[k];
            const Vec d = gx + r1[k];
            const Vec n1 = na1[k] * d + r2[k];
            const Vec n2 = na2[k] * d - gx;
            if constexpr (Edge) {
                const Vec now = Vec{} + double(t);
                const Mask live = (lag[k] <= now) & (lag[k] > now - double(n));
                r1[k] = live ? n1 : r1[k];
                r2[k] = live ? n2 : r2[k];
            } else {
                r1[k] = n1;
                r2[k] = n2;
            }
            y[k] = x[k] - d;
        }
    }

    // Step t, a frame at a time. At an edge (the wavefront filling or draining) only the
    // lanes whose band has a frame of the block at this step take it.
    template <bool Edge>
    [[gnu::always_inline]] void step(int t) {
        Vec in{};
        if (!Edge || t < n) {
            const Pair p = frame(t) * Pair{pre[0], pre[1]};
            in[0] = p[0];
            in[1] = p[1];
        }
        Vec x;
        firstInputs<0>(x, in, from(), std::make_index_sequence<W>{});
        bands<Edge>(x, t);
        // The last band has just filtered frame t - D; its dry input is still in place.
        const int f = t - D;
        if (!Edge || f >= 0) {
            const Pair out = {y[V - 1][W - 2], y[V - 1][W - 1]};
            const Pair mixed = frame(f) * Pair{dry[0], dry[1]} + out * Pair{wet[0], wet[1]};
            FloatPair v = __builtin_convertvector(mixed, FloatPair);
            limit(v);
            std::memcpy(dst + 2 * f, &v, sizeof v);
        }
    }

    // o gets lanes 2m and 2m + 1 from the last two lanes of out[m].
    [[gnu::always_inline]] static void outputs(Vec& o, const Vec* out) {
        if constexpr (G == 2) {
            o = __builtin_shuffle(out[0], out[1], Mask{2, 3, 6, 7});
        } else if constexpr (G == 4) {
            const Mask pick{6, 7, 14, 15, 6, 7, 14, 15};
            const Vec a = __builtin_shuffle(out[0], out[1], pick);
            const Vec b = __builtin_shuffle(out[2], out[3], pick);
            o = __builtin_shuffle(a, b, Mask{0, 1, 2, 3, 8, 9, 10, 11});
        } else {
            for (int m = 0; m < G; ++m) {
                o[2 * m] = out[m][W - 2];
                o[2 * m + 1] = out[m][W - 1];
            }
        }
    }

    // G steps from t with a frame in every lane. The G new frames come in as one vector
    // and the G filtered ones go out as one, mixed with their dry input on the way.
    template <size_t... M>
    [[gnu::always_inline]] void steps(int t, std::index_sequence<M...>) {
        Vec in, x, out[G];
        frames(in, t);
        in *= pre;
        ((firstInputs<int(M)>(x, in, from(), std::make_index_sequence<W>{}), bands<false>(x, t), out[M] = y[V - 1]),
         ...);
        const int f = t - D;
        Vec filtered, dryIn;
        outputs(filtered, out);
        frames(dryIn, f);
        Floats mixed = __builtin_convertvector(dryIn * dry + filtered * wet, Floats);
        limit(mixed);
        std::memcpy(dst + 2 * f, &mixed, sizeof mixed);
    }

    [[gnu::always_inline]] void run(Chain& c) {
        const int total = n + D;
        int t = 0;
        // Until the last band holds frame 0 and from the step band 0 has no frame left, the
        // wavefront is partial; between, every lane filters a frame of the block.
        for (const int fill = std::min(D, total); t < fill; ++t) step<true>(t);
        if constexpr (Batch)
            for (; t + G <= n; t += G) steps(t, std::make_index_sequence<G>{});
        for (; t < n; ++t) step<false>(t);
        for (; t < total; ++t) step<true>(t);
        for (int k = 0; k < V; ++k) {
            std::memcpy(c.r1 + W * k, &r1[k], sizeof(Vec));
            std::memcpy(c.r2 + W * k, &r2[k], sizeof(Vec));
        }
    }
};

template <int W, int Wrap, bool Batch, bool Limit>
[[gnu::always_inline]] inline void filterBody(Chain& c, const float* in, float* out, int n, double pre, double wet,
                                              float gain) {
    switch (c.vectors) {
    case 1: Wavefront<W, 1, Wrap, Batch, Limit>(c, in, out, n, pre, wet, gain).run(c); break;
    case 2: Wavefront<W, 2, Wrap, Batch, Limit>(c, in, out, n, pre, wet, gain).run(c); break;
    case 3: Wavefront<W, 3, Wrap, Batch, Limit>(c, in, out, n, pre, wet, gain).run(c); break;
    case 4:
        if constexpr (W == 4) Wavefront<W, 4, Wrap, Batch, Limit>(c, in, out, n, pre, wet, gain).run(c);
        break;
    case 5:
        if constexpr (W == 4) Wavefront<W, 5, Wrap, Batch, Limit>(c, in, out, n, pre, wet, gain).run(c);
        break;
    default: break;
    }
}
static_assert(kEqBands == 10, "filterBody names every vector count");

using FilterFn = void (*)(Chain&, const float*, float*, int, double, double, float);
struct Filter {
    int width;
    FilterFn run;       // the filter alone
    FilterFn runLimit;  // with the output stage (gain and clamp)
};

template <bool Limit>
void filterPortable(Chain& c, const float* in, float* out, int n, double pre, double wet, float gain) {
    filterBody<4, 1, true, Limit>(c, in, out, n, pre, wet, gain);
}
constexpr Filter kPortable{4, filterPortable<false>, filterPortable<true>};

// AVX2 has 16 registers: the vector kept for the wrap would spill, and a spilled value on the
// chain costs more than the shuffle saves; the batched frames fit beside the chain and spare
// the frame-by-frame loads and stores (a tenth of the filter's time on a Zen 4 without
// AVX-512). AVX-512 has 32.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
template <bool Limit>
__attribute__((target("arch=x86-64-v3"))) void filterAvx2(Chain& c, const float* in, float* out, int n,
                                                           double pre, double wet, float gain) {
    filterBody<4, 1, true, Limit>(c, in, out, n, pre, wet, gain);
}
template <bool Limit>
__attribute__((target("arch=x86-64-v4"))) void filterAvx512(Chain& c, const float* in, float* out, int n,
                                                             double pre, double wet, float gain) {
    filterBody<8, 2, true, Limit>(c, in, out, n, pre, wet, gain);
}

Filter filterFor(EqualiserCode code) {
    __builtin_cpu_init();
    const bool v3 = __builtin_cpu_supports("x86-64-v3"), v4 = __builtin_cpu_supports("x86-64-v4");
    if (code == EqualiserCode::fastest && v4) return {8, filterAvx512<false>, filterAvx512<true>};
    if (code != EqualiserCode::portable && v3) return {4, filterAvx2<false>, filterAvx2<true>};
    return kPortable;
}
#else
Filter filterFor(EqualiserCode) { return kPortable; }
#endif

}  // namespace

void EqualiserProcessor::process(float* stereo, int frames) noexcept { run<false>(stereo, stereo, frames, 1.0f); }

bool EqualiserProcessor::processForOutput(const float* in, float* out, int frames, float gain) noexcept {
    return run<true>(in, out, frames, gain);
}

template <bool Limit>
bool EqualiserProcessor::run(const float* in, float* out, int frames, float gain) noexcept {
    const double wet = _c.wet;
    if (wet <= 0.0) return false;
    if (frames <= 0) return true;
    const double pre = _c.preamp;
    std::array<int, kEqBands> active{};
    int m = 0;
    for (int i = 0; i < kEqBands; ++i)
        if (_c.bands[size_t(i)].active) active[size_t(m++)] = i;
    if (m == 0) {
        const double dry = 1.0 - wet;
        for (int k = 0; k < 2 * frames; ++k) {
            const float v = float(double(in[k]) * dry + double(in[k]) * pre * wet);
            out[k] = Limit ? std::clamp(v * gain, -1.0f, 1.0f) : v;
        }
        return true;
    }
    static const Filter fastest = filterFor(EqualiserCode::fastest);
    const Filter filter = _code == EqualiserCode::fastest ? fastest : filterFor(_code);
    // A chain longer than the active bands ends in bands that pass their input through.
    Chain chain;
    chain.width = filter.width;
    chain.vectors = (2 * m + filter.width - 1) / filter.width;
    for (int j = 0; j < filter.width / 2 * chain.vectors; ++j)
        for (int ch = 0; ch < 2; ++ch) {
            const int l = chain.lane(j, ch);
            if (j < m) {
                const auto& b = _c.bands[size_t(active[size_t(j)])];
                const State& st = _state[size_t(active[size_t(j)])][size_t(ch)];
                chain.g[l] = 1.0 - b.b0;
                chain.na1[l] = -b.a1;
                chain.na2[l] = -b.a2;
                chain.r1[l] = st.r1;
                chain.r2[l] = st.r2;
            } else {
                chain.g[l] = chain.na1[l] = chain.na2[l] = 0;
                chain.r1[l] = chain.r2[l] = 0;
            }
        }
    (Limit ? filter.runLimit : filter.run)(chain, in, out, frames, pre, wet, gain);
    for (int j = 0; j < m; ++j)
        for (int ch = 0; ch < 2; ++ch) {
            State& st = _state[size_t(active[size_t(j)])][size_t(ch)];
            const int l = chain.lane(j, ch);
            // Decaying tails are cut before they reach denormal numbers, which are slow.
            st.r1 = std::fabs(chain.r1[l]) < 1e-25 ? 0.0 : chain.r1[l];
            st.r2 = std::fabs(chain.r2[l]) < 1e-25 ? 0.0 : chain.r2[l];
        }
    return true;
}

}  // namespace orlun::audio
