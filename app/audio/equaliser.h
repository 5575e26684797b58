#pragma once
// The global equaliser: ten RBJ peaking biquads behind a preamplifier, mixed with the dry
// signal by a wet/dry factor.
//
// Numbered attributes, each with bounds; a value outside them is not applied:
//   0        wet/dry, 0..1 (0 passes the input through untouched)
//   1        preamp in dB, -24..12
//   2 + i    gain of band i in dB, -15..15
//   12 + i   centre frequency of band i in Hz, 10..22000
//   22 + i   Q of band i, 0.1..10

#include <array>

namespace orlun::audio {

constexpr int kEqBands = 10;
constexpr int kEqAttributes = 32;

// Coefficients handed to the audio thread, normalised by a0.
struct EqCoefficients {
    double wet = 0;
    double preamp = 1;  // linear gain
    // A peaking filter (b1 = a1 and b0 + b2 = 1 + a2, which the processor relies on).
    struct Band {
        bool active = false;  // gain 0 is an identity and is skipped
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    std::array<Band, kEqBands> bands{};
};

// Attribute values. Thread: main thread.
class EqualiserParams {
public:
    struct Bounds {
        double min;
        double max;
    };
    EqualiserParams();

    // Bounds of an attribute; throws ArgumentError for a number outside 0..31.
    static Bounds bounds(int attribute);
    // Sets the attribute when value lies within its bounds; false (unchanged) otherwise.
    // Throws ArgumentError for an unknown attribute.
    bool set(int attribute, double value);
    double get(int attribute) const;

    EqCoefficients coefficients(int sampleRate) const;

    // RBJ peaking filter: gain dB at freq with the given Q, normalised by a0.
    static EqCoefficients::Band peaking(double freq, double gainDb, double q, int sampleRate);

private:
    std::array<double, kEqAttributes> _values{};
};

// How the filter is computed: the fastest way the processor offers (AVX-512, else AVX2, else
// portable), AVX2 where the processor has it (else portable), or the portable way every
// processor runs. All give the same output to the float sample.
enum class EqualiserCode { fastest, avx2, portable };

// The filter state. Thread: audio thread; never allocates.
//
// The active bands form a chain of peaking biquads (both channels), run as a wavefront: at
// every step each band filters the frame that band j - 1 put out a step (or two) before.
// Every band still sees its input in order, so the result is that of one frame at a time
// through all bands, but the bands' recursions (and both channels) no longer wait for each
// other and are computed side by side in vector lanes. The preamp and the wet/dry
// mix are done on the way in and out, in place; each call fills and drains the wavefront.
class EqualiserProcessor {
public:
    explicit EqualiserProcessor(EqualiserCode code = EqualiserCode::fastest) noexcept;
    void setCoefficients(const EqCoefficients& c) noexcept;
    // Filters interleaved stereo in place. With wet 0 the samples are left as they are.
    void process(float* stereo, int frames) noexcept;
    // Filters frames of in like process() into out (which is in itself or does not overlap
    // it), giving every sample the output stage on the way: scaled by gain and clamped to
    // -1..1 (NaN passes through), to the bit what that stage would give in a pass of its own
    // after process(). False, with nothing written, while the filter is off (wet 0).
    bool processForOutput(const float* in, float* out, int frames, float gain) noexcept;

private:
    template <bool Limit>
    bool run(const float* in, float* out, int frames, float gain) noexcept;
    EqCoefficients _c{};
    struct State {
        double r1 = 0, r2 = 0;  // the band's resonance, two delayed sums
    };
    std::array<std::array<State, 2>, kEqBands> _state{};
    EqualiserCode _code;
};
}  // namespace orlun::audio
