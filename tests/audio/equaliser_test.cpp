// The equaliser's filter and the spectrum analyser against plain reference computations:
// one frame at a time through each active band in double precision, and a direct DFT.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "audio/equaliser.h"
#include "audio/spectrum.h"
#include "earlier_equaliser_output.h"

using namespace orlun::audio;

namespace {

std::vector<float> noiseOf(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(size_t(frames) * 2);
    for (float& x : v) x = u(rng);
    return v;
}

// The filter as written down: preamp, then every active band in order, frame by frame,
// mixed with the dry input.
struct Reference {
    EqCoefficients c;
    double z[kEqBands][2][2] = {};
    void process(std::vector<float>& s) {
        for (size_t f = 0; f < s.size() / 2; ++f)
            for (int ch = 0; ch < 2; ++ch) {
                const double in = s[2 * f + size_t(ch)];
                double x = in * c.preamp;
                for (int b = 0; b < kEqBands; ++b) {
                    const auto& k = c.bands[size_t(b)];
                    if (!k.active) continue;
                    double* st = z[b][ch];
                    const double y = k.b0 * x + st[0];
                    st[0] = k.b1 * x - k.a1 * y + st[1];
                    st[1] = k.b2 * x - k.a2 * y;
                    x = y;
                }
                s[2 * f + size_t(ch)] = float(in * (1 - c.wet) + x * c.wet);
            }
    }
};

// Every way the filter can be computed; the ones the processor lacks fall back to another.
constexpr EqualiserCode kCodes[] = {EqualiserCode::fastest, EqualiserCode::avx2, EqualiserCode::portable};

// Within the exactness of a float: at most one step to the next float beside the expected.
::testing::AssertionResult sameFloat(float got, double expected) {
    const float e = float(expected);
    if (std::fabs(double(got) - expected) <= std::fabs(double(std::nextafter(e, 2 * e + 1)) - double(e)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " against " << expected;
}

}  // namespace

// Every number of active bands, fed in blocks of awkward sizes (shorter than the band count,
// one frame, a mixer block), gives the frame-by-frame result, whichever code computes it.
TEST(EqualiserProcessor, MatchesFrameByFrameFilteringForAnyBandsAndBlocks) {
    const double gains[kEqBands] = {4, -3, 2, 6, -1, -2, 5, 2, -3, 4};
    for (EqualiserCode code : kCodes)
    for (int active = 0; active <= kEqBands; ++active) {
        EqualiserParams params;
        params.set(0, active % 2 ? 1.0 : 0.7);  // wet
        params.set(1, -4);
        for (int b = 0; b < active; ++b) params.set(2 + (b * 3) % kEqBands, gains[b]);
        EqualiserProcessor eq(code);
        Reference ref;
        ref.c = params.coefficients(44100);
        eq.setCoefficients(ref.c);
        auto signal = noiseOf(9000, unsigned(active) + 1);
        auto expected = signal;
        ref.process(expected);
        const int blocks[] = {1, 3, 2, 7, 2048, 5, 1000, 4};
        size_t at = 0;
        for (int i = 0; at < signal.size() / 2; ++i) {
            const int n = std::min(blocks[i % 8], int(signal.size() / 2 - at));
            eq.process(signal.data() + 2 * at, n);
            at += size_t(n);
        }
        for (size_t k = 0; k < signal.size(); ++k)
            ASSERT_NEAR(signal[k], expected[k], 1e-6)
                << "code " << int(code) << " bands " << active << " sample " << k;
    }
}

// Ten bands at a wet mix of 0.75 over blocks that split the wavefront's fill and drain give
// the samples of the band-by-band pipeline this player shipped before.
TEST(EqualiserProcessor, OutputEqualsTheEarlierPipeline) {
    std::vector<float> input(256);
    uint32_t lcg = 12345;
    for (float& v : input) {
        lcg = lcg * 1664525u + 1013904223u;
        v = float(int32_t(lcg >> 8) - (1 << 23)) / float(1 << 24);
    }
    EqualiserParams params;
    const double gains[kEqBands] = {6, -4, 3, 5, -2, 8, -6, 2, 4, -3};
    for (int i = 0; i < kEqBands; ++i) params.set(2 + i, gains[i]);
    params.set(1, -3);
    params.set(0, 0.75);
    for (EqualiserCode code : kCodes) {
        EqualiserProcessor eq(code);
        eq.setCoefficients(params.coefficients(44100));
        auto s = input;
        eq.process(s.data(), 50);
        eq.process(s.data() + 100, 5);
        eq.process(s.data() + 110, 73);
        for (size_t k = 0; k < s.size(); ++k) {
            float earlier;
            std::memcpy(&earlier, &orlun::test::kEarlierEqualiserOutput[k], sizeof earlier);
            ASSERT_TRUE(sameFloat(s[k], earlier)) << "code " << int(code) << " sample " << k;
        }
    }
}

// Bands switched on and off between blocks keep their own state, and a band switched on
// starts from rest.
TEST(EqualiserProcessor, BandsSwitchedBetweenBlocksKeepTheirState) {
    EqualiserParams a, b;
    a.set(2, 6);
    a.set(7, -5);
    b = a;
    b.set(4, 3);  // a third band joins in the middle
    EqualiserProcessor eq;
    Reference ref;
    auto signal = noiseOf(6000, 9);
    auto expected = signal;
    eq.setCoefficients(a.coefficients(44100));
    ref.c = a.coefficients(44100);
    std::vector<float> head(expected.begin(), expected.begin() + 6000);
    std::vector<float> tail(expected.begin() + 6000, expected.end());
    ref.process(head);
    ref.c = b.coefficients(44100);
    ref.process(tail);
    eq.process(signal.data(), 3000);
    eq.setCoefficients(b.coefficients(44100));
    eq.process(signal.data() + 6000, 3000);
    for (size_t k = 0; k < 6000; ++k) ASSERT_NEAR(signal[k], head[k], 1e-6) << k;
    for (size_t k = 0; k < 6000; ++k) ASSERT_NEAR(signal[6000 + k], tail[k], 1e-6) << k;
}

TEST(SpectrumAnalyser, MagnitudesMatchADirectTransform) {
    SpectrumAnalyser analyser;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> window(SpectrumAnalyser::kWindow);
    for (float& x : window) x = u(rng);
    std::vector<float> bins(SpectrumAnalyser::kBins);
    analyser.analyse(window.data(), bins.data());
    const int n = SpectrumAnalyser::kWindow;
    for (int k : {0, 1, 2, 17, 511, 512, 1000, 1023}) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
            const double phase = -2 * std::numbers::pi * double(k) * i / n;
            re += window[size_t(i)] * w * std::cos(phase);
            im += window[size_t(i)] * w * std::sin(phase);
        }
        EXPECT_NEAR(bins[size_t(k)], std::hypot(re, im) * 4 / n, 1e-4) << "bin " << k;
    }
}

// Frames come every hop over the last window of the mono mix; the first one after a full
// hop, with the history before it silent. Whatever the blocks it is fed in, and after a
// reset that comes in the middle of a hop as well as on a fresh analyser.
TEST(SpectrumAnalyser, FeedAnalysesTheLastWindowEveryHop) {
    const auto stereo = noiseOf(5000, 5);
    std::vector<float> mono(SpectrumAnalyser::kHop, 0.0f);
    for (int i = 0; i < 5000; ++i) mono.push_back(0.5f * (stereo[size_t(2 * i)] + stereo[size_t(2 * i + 1)]));
    SpectrumAnalyser direct;
    std::vector<float> bins(SpectrumAnalyser::kBins);
    const auto other = noiseOf(1500, 6);
    for (int block : {700, SpectrumAnalyser::kHop, 1, 3000})
        for (bool wasFed : {false, true}) {
            SpectrumAnalyser analyser;
            std::vector<std::vector<float>> frames;
            const auto keep = [&](const float* b) { frames.emplace_back(b, b + SpectrumAnalyser::kBins); };
            if (wasFed) {
                analyser.feed(other.data(), 1500, keep);  // one hop and a half
                analyser.reset();
                frames.clear();
            }
            for (int at = 0; at < 5000; at += block)
                analyser.feed(stereo.data() + 2 * at, std::min(block, 5000 - at), keep);
            ASSERT_EQ(frames.size(), size_t(5000 / SpectrumAnalyser::kHop)) << "block " << block;
            for (size_t f = 0; f < frames.size(); ++f) {
                // mono[] starts kHop silent samples before the first fed one.
                direct.analyse(mono.data() + (f + 2) * SpectrumAnalyser::kHop - SpectrumAnalyser::kWindow, bins.data());
                for (int k = 0; k < SpectrumAnalyser::kBins; ++k)
                    ASSERT_FLOAT_EQ(frames[f][size_t(k)], bins[size_t(k)])
                        << "block " << block << " reset " << wasFed << " frame " << f << " bin " << k;
            }
        }
}
