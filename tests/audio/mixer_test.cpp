// The mixer on its own, as a real-time output drives it (no waiting for inputs).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "audio/equaliser.h"
#include "audio/mixer.h"
#include "audio/spectrum.h"

namespace orlun::audio {
namespace {

// A file-like input of `length` frames of a constant per input, that delivers nothing while
// `dry` is set (a slow disk).
class DryingInput final : public VoiceInput {
public:
    DryingInput(int64_t length, float level) : _length(length), _level(level) {}
    bool dry = false;
    int64_t position() const { return _pos; }
    static float ramp(int64_t n) { return float(n + 1) / 65536.0f; }

    int pull(float* dst, int frames) noexcept override {
        if (dry) return 0;
        const int n = int(std::min<int64_t>(frames, _length - _pos));
        for (int i = 0; i < n; ++i) {
            const float v = _level == 0 ? ramp(_pos + i) : _level;
            dst[2 * i] = dst[2 * i + 1] = v;
        }
        _pos += n;
        return n;
    }
    bool finished() const noexcept override { return _pos >= _length; }
    bool keepsSchedule() const noexcept override { return true; }

private:
    int64_t _length;
    float _level;  // 0: a ramp
    int64_t _pos = 0;
};

// A voice whose input runs dry plays silence for the missing frames and skips them when data
// comes back, so it ends on its frame and the next song starts alone on its own frame.
TEST(Mixer, StarvedVoiceKeepsItsSchedule) {
    Mixer mixer;
    DryingInput song(20000, 0.0f), next(3000, -0.5f);
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 1, &song, 0}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 2, &next, 20000}));
    constexpr int kBlock = 512;
    std::vector<float> out;
    std::vector<float> block(kBlock * 2);
    std::vector<int64_t> endedAt;
    for (int k = 0; k * kBlock < 24000; ++k) {
        song.dry = k >= 10 && k < 14;  // frames 5120..7167 are late
        mixer.render(block.data(), kBlock);
        out.insert(out.end(), block.begin(), block.end());
        MixEvent e;
        while (mixer.popEvent(e))
            if (e.kind == MixEvent::Kind::voiceEnded) endedAt.push_back(int64_t(mixer.framesRendered()));
    }
    auto left = [&](int64_t n) { return out[size_t(2 * n)]; };
    for (int64_t n = 0; n < 5120; ++n) ASSERT_EQ(left(n), DryingInput::ramp(n)) << n;
    for (int64_t n = 5120; n < 7168; ++n) ASSERT_EQ(left(n), 0.0f) << n;
    for (int64_t n = 7168; n < 20000; ++n) ASSERT_EQ(left(n), DryingInput::ramp(n)) << "frame " << n;
    for (int64_t n = 20000; n < 23000; ++n) ASSERT_EQ(left(n), -0.5f) << "frame " << n;
    EXPECT_EQ(left(23000), 0.0f);
    // Each ends in the block that holds its last frame.
    EXPECT_EQ(endedAt, (std::vector<int64_t>{20480, 23040}));
}

// An input fed as it plays (a scratch stream) is never skipped: every frame sounds.
TEST(Mixer, StarvedStreamPlaysEveryFrameLate) {
    class Stream final : public VoiceInput {
    public:
        bool dry = false;
        int64_t pos = 0;
        int pull(float* dst, int frames) noexcept override {
            if (dry) return 0;
            for (int i = 0; i < frames; ++i) dst[2 * i] = dst[2 * i + 1] = DryingInput::ramp(pos + i);
            pos += frames;
            return frames;
        }
        bool finished() const noexcept override { return false; }
    } stream;
    Mixer mixer;
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 1, &stream, 0}));
    std::vector<float> block(256 * 2);
    mixer.render(block.data(), 256);
    stream.dry = true;
    mixer.render(block.data(), 256);
    stream.dry = false;
    mixer.render(block.data(), 256);
    EXPECT_EQ(block[0], DryingInput::ramp(256));
}

// Voices that sum beyond full scale are clipped to -1..1, in blocks of any length (an odd
// count of samples included); sums within it pass unchanged.
TEST(Mixer, ClipsTheSumToFullScale) {
    Mixer mixer;
    DryingInput up(301, 0.75f), upToo(301, 0.5f), down(300, -0.75f), downToo(300, -0.5f), within(99, 0.25f);
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 1, &up, 0}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 2, &upToo, 0}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 3, &down, 301}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 4, &downToo, 301}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 5, &within, 601}));
    std::vector<float> out;
    for (int k = 0; k < 100; ++k) {
        float block[2 * 7];
        mixer.render(block, 7);
        out.insert(out.end(), block, block + 14);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t frame = i / 2;
        const float expected = frame < 301 ? 1.0f : frame < 601 ? -1.0f : 0.25f;
        ASSERT_EQ(out[i], expected) << "frame " << frame;
    }
}

// An input that plays the given interleaved samples.
class SamplesInput final : public VoiceInput {
public:
    explicit SamplesInput(std::vector<float> samples) : _samples(std::move(samples)) {}
    int pull(float* dst, int frames) noexcept override {
        const size_t n = std::min(size_t(frames), _samples.size() / 2 - _pos);
        std::copy_n(_samples.begin() + std::ptrdiff_t(2 * _pos), 2 * n, dst);
        _pos += n;
        return int(n);
    }
    bool finished() const noexcept override { return _pos * 2 >= _samples.size(); }

private:
    std::vector<float> _samples;
    size_t _pos = 0;
};

// With the equaliser on and one volume for the whole block, the equaliser gives the volume
// and the clip as it writes each frame: the samples are those of the equaliser, the volume
// and the clip one after the other, to the bit, at full and at lowered volume, in blocks of
// any length.
TEST(Mixer, EqualisedOutputTakesVolumeAndClipExactly) {
    EqualiserParams params;
    const double gains[kEqBands] = {6, -4, 3, 5, -2, 8, -6, 2, 4, -3};
    for (int b = 0; b < kEqBands; ++b) params.set(2 + b, gains[b]);
    params.set(0, 0.8);  // wet
    params.set(1, 3);    // preamp: loud enough that the clip has work
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> music(2 * 9000);
    for (float& v : music) v = u(rng);
    const int blocks[] = {2048, 7, 1, 1000, 333};
    for (const double volume : {1.0, 0.5}) {
        Mixer mixer;
        SamplesInput input(music);
        mixer.postEqualiser(params.coefficients(Mixer::kRate));
        ASSERT_TRUE(mixer.post({MixCommand::Kind::volume, 0, nullptr, 0, false, volume}));
        // The voice starts once any volume ramp is over; silence before it leaves the filter at rest.
        constexpr int kLead = 512;
        ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 1, &input, kLead}));
        std::vector<float> lead(2 * kLead);
        mixer.render(lead.data(), kLead);
        EqualiserProcessor eq;
        eq.setCoefficients(params.coefficients(Mixer::kRate));
        size_t at = 0;
        for (int i = 0; at < music.size() / 2; ++i) {
            const int n = int(std::min(size_t(blocks[i % 5]), music.size() / 2 - at));
            std::vector<float> got(size_t(2 * n));
            mixer.render(got.data(), n);
            std::vector<float> expected(music.begin() + std::ptrdiff_t(2 * at), music.begin() + std::ptrdiff_t(2 * (at + size_t(n))));
            eq.process(expected.data(), n);
            for (float& v : expected) v = std::clamp(v * float(volume), -1.0f, 1.0f);
            for (size_t k = 0; k < got.size(); ++k)
                ASSERT_EQ(got[k], expected[k]) << "volume " << volume << " frame " << at + k / 2;
            at += size_t(n);
        }
    }
}

// Spectrum frames go out in the mixer's slots: while the controlling thread holds every slot
// the frames are dropped, and once it lets one go the next frame comes in it. Every frame sent
// is the analyser's frame of the output at its hop.
TEST(Mixer, SpectrumFramesWaitForAFreeSlot) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> music(2 * 20 * SpectrumAnalyser::kHop);
    for (float& v : music) v = u(rng);
    Mixer mixer;
    SamplesInput input(music);
    ASSERT_TRUE(mixer.post({MixCommand::Kind::visualisation, 0, nullptr, 0, true}));
    ASSERT_TRUE(mixer.post({MixCommand::Kind::addVoice, 1, &input, 0}));
    std::vector<float> out;
    const auto renderHops = [&](int hops) {
        std::vector<float> block(2 * SpectrumAnalyser::kHop);
        for (int h = 0; h < hops; ++h) {
            mixer.render(block.data(), SpectrumAnalyser::kHop);
            out.insert(out.end(), block.begin(), block.end());
        }
    };
    const auto sentFrames = [&] {
        std::vector<int> sent;
        MixEvent e;
        while (mixer.popEvent(e))
            if (e.kind == MixEvent::Kind::fftFrame) sent.push_back(e.slot);
        return sent;
    };
    // What the analyser gives at every hop of the output.
    const auto expectedFrames = [&] {
        SpectrumAnalyser analyser;
        std::vector<std::vector<float>> frames;
        analyser.feed(out.data(), int(out.size() / 2),
                      [&](const float* b) { frames.emplace_back(b, b + SpectrumAnalyser::kBins); });
        return frames;
    };
    const auto expectFrame = [&](int slot, size_t hop) {
        const auto frames = expectedFrames();
        ASSERT_LT(hop, frames.size());
        for (int k = 0; k < SpectrumAnalyser::kBins; ++k)
            ASSERT_EQ(mixer.fftSlot(slot)[k], frames[hop][size_t(k)]) << "hop " << hop << " bin " << k;
    };

    renderHops(Mixer::kFftSlots + 3);  // three more frames than slots, none let go
    const auto first = sentFrames();
    ASSERT_EQ(first.size(), size_t(Mixer::kFftSlots));
    for (size_t i = 0; i < first.size(); ++i) expectFrame(first[i], i);
    renderHops(2);  // still no slot free: nothing is sent
    EXPECT_TRUE(sentFrames().empty());
    mixer.releaseFftSlot(first[3]);
    renderHops(1);
    const auto next = sentFrames();
    ASSERT_EQ(next, std::vector<int>{first[3]});
    expectFrame(next[0], size_t(Mixer::kFftSlots + 5));
}

}  // namespace
}  // namespace orlun::audio
