/*
 * Drives an AudioLayer through a ManualSink, so time moves on only when a test calls render or
 * skip, and checks the samples and signals that come out. Test signals are computed, written to
 * WAV files in a temporary directory, loaded into sources and scheduled on the engine's frame
 * clock; rendered output is then compared frame by frame with the same computed values. Frame
 * counts add up within a test, so each expected position depends on what was rendered or skipped
 * before it. The equaliser and spectrum tests instead measure level or bin height, or repeat the
 * processing outside the layer.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <numbers>

#include <qcoro/qcorotask.h>

#include "audio/audio_layer.h"
#include "audio/equaliser.h"
#include "audio/manual_sink.h"
#include "audio/mixer.h"
#include "audio/spectrum.h"
#include "audio/test_wait.h"
#include "audio/test_wav.h"
#include "core/errors.h"

namespace orlun::audio {
namespace {

using testing::pcm16;
using testing::sine;
using testing::stereoOf;
using testing::writeWav;

// Each test gets its own directory, layer and engine clock. A failed ASSERT in SetUp keeps the
// test body from running, so bodies use sink without a null check.
class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        testing::finish(layer.initialise());
        // The layer owns the sink; this pointer is only borrowed. It is read after initialise has
        // finished.
        sink = dynamic_cast<ManualSink*>(layer.sink());
        ASSERT_NE(sink, nullptr);
    }

    // The samples are interleaved left and right. With asFloat the file keeps the exact float
    // values; without it they are rounded to 16 bits, and an expected value may have to go through
    // pcm16 first.
    QString file(const QString& name, const std::vector<float>& stereo, int rate = 44100,
                 bool asFloat = false) {
        const QString path = dir.filePath(name);
        writeWav(path, stereo, rate, 2, asFloat);
        return path;
    }
    AudioPackage::SourceHandle load(const QString& path) { return testing::finish(layer.loadFile(path)); }
    // Tests count in output frames while the layer takes durations, so the exact comparisons also
    // rely on a frame surviving the trip through Duration.
    static AudioPackage::Duration at(int64_t frame) { return AudioLayer::framesToTime(frame); }
    static float left(const std::vector<float>& out, int64_t frame) { return out[size_t(2 * frame)]; }
    // Covers the left channel over the half-open range [from, to); to must be greater than from,
    // or the division is by zero.
    static double rms(const std::vector<float>& out, int64_t from, int64_t to) {
        double sum = 0;
        for (int64_t i = from; i < to; ++i) sum += double(left(out, i)) * left(out, i);
        return std::sqrt(sum / double(to - from));
    }

    QTemporaryDir dir;
    AudioLayer layer{[] { return std::make_unique<ManualSink>(); }};
    ManualSink* sink = nullptr;
};

TEST_F(AudioLayerTest, TwoFilesCutFromOneSineJoinSampleExactly) {
    // 997 shares no factor with 44100, so the tone does not repeat within a second, and a join one
    // frame early or late shows up as wrong samples.
    const auto tone = sine(997, 0.5, 44100);
    const int64_t cut = 13337, total = 30000;
    const QString a = file(QStringLiteral("a.wav"), stereoOf(cut, tone));
    // The second file continues the tone's phase from the cut, so frame 0 here holds tone(13337).
    const QString b = file(QStringLiteral("b.wav"), stereoOf(total - cut, [&](int64_t n) { return tone(n + cut); }));
    const auto sa = load(a), sb = load(b);
    ASSERT_EQ(layer.lengthFrames(sa), cut);
    const int64_t start = 1000;
    layer.playAt(sa, at(start));
    // The next song is scheduled where the first one ends: start + length.
    layer.playAt(sb, at(start) + layer.length(sa));
    // The join lies at output frame 1000 + 13337 = 14337. The extra 500 frames show that nothing
    // sounds after the second file.
    const auto out = sink->render(int(start + total + 500));
    for (int64_t n = 0; n < start; ++n) ASSERT_EQ(left(out, n), 0.0f) << n;
    for (int64_t n = 0; n < total; ++n) ASSERT_EQ(left(out, start + n), pcm16(tone(n))) << "frame " << n;
    for (int64_t n = start + total; n < start + total + 500; ++n) ASSERT_EQ(left(out, n), 0.0f);
}

TEST_F(AudioLayerTest, ResampledFilesCutFromOneSineJoinWithoutAJump) {
    // 48 kHz halves: each is converted on its own and lasts round(frames x 44100 / 48000).
    const auto tone = sine(440, 0.5, 48000);
    const int64_t cut = 24007, total = 48000;
    const QString a = file(QStringLiteral("a48.wav"), stereoOf(cut, tone), 48000, true);
    const QString b = file(QStringLiteral("b48.wav"), stereoOf(total - cut, [&](int64_t n) { return tone(n + cut); }), 48000, true);
    const auto sa = load(a), sb = load(b);
    EXPECT_EQ(layer.lengthFrames(sa), std::llround(cut * 44100.0 / 48000.0));
    layer.playAt(sa, at(0));
    layer.playAt(sb, layer.length(sa));
    // By the rule above the halves last 22056 and 22044 frames, 44100 together, so this render
    // covers both to the end.
    const auto out = sink->render(44100);
    const int64_t join = layer.lengthFrames(sa);
    // A 440 Hz sine of amplitude 0.5 moves at most 0.0314 per frame at 44.1 kHz. The second
    // half starts on a whole output frame although its first sample falls between two
    // (24007 x 44100 / 48000 = 22056.43), so the join may add up to half a frame's step.
    const double maxStep = 0.5 * 2 * std::numbers::pi * 440 / 44100;
    for (int64_t n = join - 200; n < join + 200; ++n)
        ASSERT_LT(std::fabs(left(out, n + 1) - left(out, n)), maxStep * 1.5) << "frame " << n;
    // Away from the join the conversion itself adds no such step.
    for (int64_t n = 1000; n < 20000; ++n)
        ASSERT_LT(std::fabs(left(out, n + 1) - left(out, n)), maxStep * 1.02) << "frame " << n;
}

TEST_F(AudioLayerTest, VoicesStartOnTheirExactFrame) {
    // A constant level makes the first and last frame of the voice visible as steps. The exact
    // comparisons below need 0.25 to survive the 16-bit file without rounding.
    const QString path = file(QStringLiteral("dc.wav"), stereoOf(5000, [](int64_t) { return 0.25f; }));
    for (int64_t start : {int64_t(0), int64_t(1), int64_t(1023), int64_t(2048 + 17), int64_t(7000)}) {
        // The clock runs on between the cases, so each start is counted from the current frame:
        // after the first case has rendered 6000 frames, the second voice is due at 6001.
        const int64_t now = int64_t(layer.engineFrames());
        const auto s = load(path);
        layer.playAt(s, at(now + start));
        const auto out = sink->render(int(start + 6000));
        for (int64_t n = 0; n < start; ++n) ASSERT_EQ(left(out, n), 0.0f) << "start " << start;
        EXPECT_EQ(left(out, start), 0.25f) << "start " << start;
        EXPECT_EQ(left(out, start + 4999), 0.25f) << "start " << start;
        EXPECT_EQ(left(out, start + 5000), 0.0f) << "start " << start;
    }
}

// The first voice covers frames 100 to 3099 and the second 2000 to 4999, so their ends fall into
// different skips below.
TEST_F(AudioLayerTest, EachVoiceReportsItsEndOnce) {
    const QString path = file(QStringLiteral("short.wav"), stereoOf(3000, [](int64_t) { return 0.1f; }));
    std::vector<std::pair<quint64, quint64>> ended;
    QObject::connect(&layer, &AudioPackage::voiceEnded, [&](quint64 s, quint64 v) { ended.emplace_back(s, v); });
    const auto s1 = load(path), s2 = load(path), s3 = load(path);
    const auto v1 = layer.playAt(s1, at(100));
    const auto v2 = layer.playAt(s2, at(2000));
    const auto v3 = layer.playAt(s3, at(100));
    testing::finish(layer.stop(v3));  // a stopped voice sends no end
    EXPECT_FALSE(layer.isValidVoiceHandle(v3));
    // At frame 3000 the first voice still has 100 frames left; the next skip, to 3200, takes it
    // past its end while the second keeps sounding.
    sink->skip(3000);
    EXPECT_TRUE(layer.isValidVoiceHandle(v1));
    sink->skip(200);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], std::make_pair(s1, v1));
    EXPECT_FALSE(layer.isValidVoiceHandle(v1));
    // Runs far beyond the second voice's end at 5000, so a repeated report from either voice would
    // be counted too.
    sink->skip(20000);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], std::make_pair(s2, v2));
    EXPECT_THROW(layer.playAt(s1, at(0)), StateError);  // one voice per source
}

TEST_F(AudioLayerTest, PauseResumeAndSeekKeepThePlaceExactly) {
    // Every frame has its own value, which tells where in the file the voice is reading. The
    // values are exact as floats, but odd n would fall between two 16-bit steps, hence the float
    // file.
    const auto ramp = [](int64_t n) { return float(n) / 65536.0f; };
    const QString path = file(QStringLiteral("ramp.wav"), stereoOf(40000, ramp), 44100, true);
    const auto s = load(path);
    const auto v = layer.playAt(s, at(0));
    auto out = sink->render(1000);
    layer.setPause(v, true);
    auto quiet = sink->render(500);
    layer.setPause(v, false);
    // The 500 silent frames must not advance the voice: after frame 999 the next one heard is
    // 1000.
    auto more = sink->render(1000);
    EXPECT_EQ(left(out, 999), ramp(999));
    EXPECT_EQ(left(quiet, 0), 0.0f);
    EXPECT_EQ(left(quiet, 499), 0.0f);
    EXPECT_EQ(left(more, 0), ramp(1000));
    EXPECT_EQ(left(more, 999), ramp(1999));
    // A paused voice moved elsewhere stays paused and continues from there.
    layer.setPause(v, true);
    testing::finish(layer.seek(v, at(30000)));
    quiet = sink->render(100);
    EXPECT_EQ(left(quiet, 99), 0.0f);
    layer.setPause(v, false);
    more = sink->render(100);
    EXPECT_EQ(left(more, 0), ramp(30000));
    EXPECT_EQ(left(more, 99), ramp(30099));
    // Moving back to the start works too.
    layer.setPause(v, true);
    testing::finish(layer.seek(v, at(0)));
    layer.setPause(v, false);
    more = sink->render(10);
    EXPECT_EQ(left(more, 5), ramp(5));
}

// Attribute 0 is the wet mix, 1 the preamp and 2 to 11 the gains of bands 0 to 9. expectedDb
// differs from value where the setting is refused.
struct EqCase {
    const char* name;
    int attribute;
    double value;
    double freq;
    double expectedDb;
};

class EqualiserGain : public AudioLayerTest, public ::testing::WithParamInterface<EqCase> {};

TEST_P(EqualiserGain, BandGainAtItsCentre) {
    const EqCase c = GetParam();
    const QString path = file(QStringLiteral("tone.wav"), stereoOf(44100, sine(c.freq, 0.25, 44100)), 44100, true);
    layer.activateEqualiser();
    layer.setEqualiserAttribute(c.attribute, c.value);
    const auto s = load(path);
    layer.playAt(s, at(0));
    const auto out = sink->render(44100);
    // Only the second half is measured, after the filter has settled. A sine of amplitude 0.25 has
    // an RMS of 0.25 / sqrt(2), about 0.177, which is the 0 dB reference.
    const double gainDb = 20 * std::log10(rms(out, 22050, 44100) / (0.25 / std::sqrt(2.0)));
    EXPECT_NEAR(gainDb, c.expectedDb, 0.05) << c.name;
}

// Band centres double from 31.25 Hz, so band 2 lies at 125 Hz and band 5 at 1 kHz. A value out of
// bounds leaves the old 0 dB in place; clamping it would give a gain and fail. The tests are named
// by index because gtest names cannot hold the spaces and signs in EqCase::name.
INSTANTIATE_TEST_SUITE_P(
    Bands, EqualiserGain,
    ::testing::Values(EqCase{"+6 dB at 125 Hz", 2 + 2, 6.0, 125, 6.0},
                      EqCase{"+6 dB at 1 kHz", 2 + 5, 6.0, 1000, 6.0},
                      EqCase{"-9 dB at 8 kHz", 2 + 8, -9.0, 8000, -9.0},
                      EqCase{"16 dB is beyond the bounds", 2 + 5, 16.0, 1000, 0.0},
                      EqCase{"preamp -6 dB", 1, -6.0, 1000, -6.0},
                      EqCase{"preamp 13 dB is beyond the bounds", 1, 13.0, 1000, 0.0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(AudioLayerTest, EqualiserFollowsItsFrequencyAttribute) {
    // Band 0 moved from 31.25 Hz to 3 kHz boosts a 3 kHz tone.
    const QString path = file(QStringLiteral("3k.wav"), stereoOf(44100, sine(3000, 0.25, 44100)), 44100, true);
    layer.activateEqualiser();
    layer.setEqualiserAttribute(12, 3000);
    layer.setEqualiserAttribute(2, 6);
    layer.setEqualiserAttribute(12, 30000);  // out of bounds: stays 3000
    // An unknown attribute throws, whereas a bad value for a known one is ignored, as in the line
    // before.
    EXPECT_THROW(layer.setEqualiserAttribute(32, 0), ArgumentError);
    layer.playAt(load(path), at(0));
    const auto out = sink->render(44100);
    EXPECT_NEAR(20 * std::log10(rms(out, 22050, 44100) / (0.25 / std::sqrt(2.0))), 6.0, 0.05);
}

TEST_F(AudioLayerTest, WetZeroPassesAudioBitExact) {
    uint32_t seed = 12345;
    // The top 24 bits of the seed, centred on zero, give values from -0.5 to just below 0.5, each
    // exact as a float. The unsigned multiplication wraps by definition, so the sequence is the
    // same on every run.
    const auto noise = [&seed](int64_t) {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 24);
    };
    // The samples are kept for the comparison, since calling noise again would continue the
    // sequence instead of repeating it.
    const auto input = stereoOf(20000, noise);
    const QString path = file(QStringLiteral("noise.wav"), input, 44100, true);
    layer.activateEqualiser();
    // Every band and the preamp are boosted, so even a small share of the filtered signal would
    // change the output.
    for (int i = 0; i < 10; ++i) layer.setEqualiserAttribute(2 + i, 12);
    layer.setEqualiserAttribute(1, 6);
    layer.setEqualiserAttribute(0, 0.0);
    layer.playAt(load(path), at(0));
    const auto out = sink->render(20000);
    for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(out[i], input[i]) << i;
}

// A file played with the equaliser on gives, to the bit, its samples through the equaliser,
// the volume and the clip: in blocks that read the stream's ring in one piece, in blocks
// across its wrap, and across the start of a second voice that sounds beside the first.
TEST_F(AudioLayerTest, EqualisedFileGivesItsSamplesThroughTheEqualiserExactly) {
    uint32_t seed = 777;
    const auto noise = [&seed](int64_t) {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);  // full scale: the clip has work
    };
    const int64_t length = 300000;  // over twice the ring
    const auto input = stereoOf(length, noise);
    // The render sizes below repeat every 8970 frames. Frame 200001 falls 613 frames into a
    // 4096-frame render, so the second voice starts in the middle of a block.
    const int64_t secondAt = 200001, secondLength = 5000;
    const auto second = stereoOf(secondLength, noise);
    layer.activateEqualiser();
    const double gains[10] = {4, 3, 2, 0, -1, -2, 0, 2, 3, 4};
    // Mirrors every attribute set on the layer; both must receive the same values or the reference
    // filter gets other coefficients.
    EqualiserParams params;
    for (int i = 0; i < 10; ++i) {
        layer.setEqualiserAttribute(2 + i, gains[i]);
        params.set(2 + i, gains[i]);
    }
    layer.setEqualiserAttribute(1, 2);
    params.set(1, 2);
    layer.playAt(load(file(QStringLiteral("long.wav"), input, 44100, true)), at(0));
    layer.playAt(load(file(QStringLiteral("second.wav"), second, 44100, true)), at(secondAt));
    // The voices are summed before filtering, because the layer equalises the mix and not each
    // voice.
    auto expected = input;
    for (int64_t n = 0; n < secondLength; ++n)
        for (size_t c = 0; c < 2; ++c) expected[size_t(2 * (secondAt + n)) + c] += second[size_t(2 * n) + c];
    // One processor serves the whole file: its filter state carries over from block to block, as
    // it does in the mixer.
    EqualiserProcessor eq;
    eq.setCoefficients(params.coefficients(Mixer::kRate));
    const int sizes[] = {2048, 4096, 777, 2048, 1};
    int64_t done = 0;
    for (int i = 0; done < length; ++i) {
        const int frames = int(std::min<int64_t>(sizes[i % 5], length - done));
        const auto out = sink->render(frames);
        // The mixer works in blocks of at most kMaxBlock frames.
        for (int k = 0; k < frames; k += Mixer::kMaxBlock) {
            const int n = std::min(Mixer::kMaxBlock, frames - k);
            float* block = expected.data() + 2 * (done + k);
            // Works in place, turning each stretch of expected from mix into final output exactly
            // once. The volume of 1 matches the layer, whose volume this test leaves alone.
            eq.processForOutput(block, block, n, 1.0f);
        }
        for (int64_t k = 0; k < 2 * frames; ++k)
            ASSERT_EQ(out[size_t(k)], expected[size_t(2 * done + k)]) << "frame " << done + k / 2;
        done += frames;
    }
}

TEST_F(AudioLayerTest, VolumeRampsToItsTarget) {
    const QString path = file(QStringLiteral("half.wav"), stereoOf(5000, [](int64_t) { return 0.5f; }));
    layer.playAt(load(path), at(0));
    // Gets the voice sounding before the volume changes. All renders here add up to 3100 frames,
    // so the 5000-frame file does not run out.
    sink->skip(100);
    layer.setGlobalVolume(0.5);
    const auto out = sink->render(1000);
    // Each frame of the ramp must be lower than the one before, and its last frame already has the
    // target level, 0.5 x 0.5 = 0.25.
    for (int n = 1; n < Mixer::kVolumeRampFrames; ++n) ASSERT_LT(left(out, n), left(out, n - 1));
    EXPECT_FLOAT_EQ(left(out, Mixer::kVolumeRampFrames - 1), 0.25f);
    EXPECT_FLOAT_EQ(left(out, 999), 0.25f);
    layer.setGlobalVolume(7.0);  // clamped to 1
    const auto back = sink->render(1000);
    EXPECT_FLOAT_EQ(left(back, 999), 0.5f);
    // The same ramp over many short blocks gives the same samples.
    layer.setGlobalVolume(0.5);
    // The volume is back at 1 and the file is constant, so this ramp starts from the same state as
    // the first and can be compared with out sample by sample.
    std::vector<float> pieces;
    for (int i = 0; i < 10; ++i) {
        const auto piece = sink->render(100);
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pieces, out);
}

class SpectrumPeak : public AudioLayerTest, public ::testing::WithParamInterface<int> {};

TEST_P(SpectrumPeak, FullScaleSineAtABinCentreReadsOne) {
    const int bin = GetParam();
    // A sine at a bin's centre completes a whole number of cycles in the window, so its energy
    // does not smear over distant bins.
    const double freq = bin * SpectrumAnalyser::kBinWidthHz;
    const QString path = file(QStringLiteral("bin.wav"), stereoOf(16384, sine(freq, 1.0, 44100)), 44100, true);
    std::vector<QVector<float>> frames;
    QObject::connect(&layer, &AudioPackage::visualisation, [&](const QVector<float>& f) { frames.push_back(f); });
    layer.enableVisualisation(true);
    layer.playAt(load(path), at(0));
    // The last of the eight frames is the one examined, since the earliest can still include
    // silence from before the tone.
    sink->skip(8192);
    ASSERT_EQ(frames.size(), 8u);  // one frame per 1024 output frames
    const QVector<float>& f = frames.back();
    ASSERT_EQ(f.size(), SpectrumAnalyser::kBins);
    const auto peak = std::max_element(f.begin(), f.end()) - f.begin();
    EXPECT_EQ(peak, bin);
    EXPECT_NEAR(f[bin], 1.0, 0.002);
    // A Hann window spreads a centred sine to the two neighbouring bins at half height and leaves
    // those further out near zero.
    EXPECT_NEAR(f[bin - 1], 0.5, 0.002);
    EXPECT_NEAR(f[bin + 1], 0.5, 0.002);
    EXPECT_LT(f[bin + 3], 0.001);
}

// Low, middle and high bins, all with room for the neighbours read at bin - 1 and bin + 3.
INSTANTIATE_TEST_SUITE_P(Bins, SpectrumPeak, ::testing::Values(5, 93, 700));

// No voice plays here: frames come from the output running, silent or not. 4096 frames give 4096 /
// 1024 = 4 of them, and only while enabled.
TEST_F(AudioLayerTest, VisualisationStopsWhenDisabled) {
    int frames = 0;
    QObject::connect(&layer, &AudioPackage::visualisation, [&](const QVector<float>&) { ++frames; });
    sink->skip(4096);
    EXPECT_EQ(frames, 0);
    layer.enableVisualisation(true);
    sink->skip(4096);
    EXPECT_EQ(frames, 4);
    layer.enableVisualisation(false);
    sink->skip(4096);
    EXPECT_EQ(frames, 4);
}

TEST_F(AudioLayerTest, BufferStreamPlaysWhatIsAppended) {
    const auto stream = layer.createBufferStream(44100, 1, 120);
    const auto v = layer.play(stream);
    std::vector<float> ramp(2000);
    // Starting at 1 / 4096 rather than 0 lets the first sample be told from silence.
    for (int i = 0; i < 2000; ++i) ramp[size_t(i)] = float(i + 1) / 4096.0f;
    // Less than the 30 ms prebuffer: nothing sounds yet.
    layer.addStreamData(stream, std::vector<float>(ramp.begin(), ramp.begin() + 1000));
    auto out = sink->render(200);
    EXPECT_EQ(left(out, 199), 0.0f);
    // The prebuffer of 30 ms is 1323 frames at 44.1 kHz; 1000 fell short of it and 2000 pass it,
    // so sound starts with the next render.
    layer.addStreamData(stream, std::vector<float>(ramp.begin() + 1000, ramp.end()));
    out = sink->render(2100);
    // Linear interpolation from rest: one frame behind the data at equal rates.
    EXPECT_EQ(left(out, 0), 0.0f);
    EXPECT_EQ(left(out, 1), ramp[0]);
    EXPECT_EQ(left(out, 1999), ramp[1998]);
    EXPECT_EQ(out[2 * 1999 + 1], ramp[1998]);
    EXPECT_EQ(left(out, 2050), 0.0f);  // ran dry
    EXPECT_TRUE(layer.isValidVoiceHandle(v));  // a stream never ends by itself
    EXPECT_THROW(layer.createBufferStream(44100, 2, 120), ArgumentError);
}

TEST_F(AudioLayerTest, BufferStreamAtAnotherRateIsInterpolated) {
    const auto stream = layer.createBufferStream(22050, 1, 10);
    layer.play(stream);
    std::vector<float> steps(2000);
    // Multiples of 1 / 1024 keep the half-way values exact. The 1000 frames rendered read only
    // about the first 500 samples, all below 0.5, so the clip plays no part.
    for (int i = 0; i < 2000; ++i) steps[size_t(i)] = float(i) / 1024.0f;
    layer.addStreamData(stream, steps);
    // Output frame 10 is at input position 5, less the one-sample delay: steps[4]. Frame 11 lies
    // half a sample later.
    const auto out = sink->render(1000);
    // Two output frames per input sample: the odd ones fall half way.
    EXPECT_EQ(left(out, 10), steps[4]);
    EXPECT_EQ(left(out, 11), 0.5f * (steps[4] + steps[5]));
}

TEST_F(AudioLayerTest, DisposingAndShuttingDownWhilePlayingIsSafe) {
    const QString path = file(QStringLiteral("long.wav"), stereoOf(200000, sine(300, 0.3, 44100)));
    const auto s1 = load(path), s2 = load(path);
    const auto v1 = layer.playAt(s1, at(0));
    layer.playAt(s2, at(0));
    sink->skip(5000);
    // Disposing a source also ends its voice. The second voice keeps sounding, so the later
    // shutdown meets one that is still active.
    testing::finish(layer.dispose(s1));
    EXPECT_FALSE(layer.isValidVoiceHandle(v1));
    EXPECT_THROW(testing::finish(layer.dispose(s1)), StateError);
    sink->skip(5000);
    testing::finish(layer.shutdown());
    EXPECT_FALSE(layer.isInitialised());
    EXPECT_THROW(layer.engineTime(), StateError);
    EXPECT_THROW(testing::finish(layer.loadFile(path)), StateError);
    // And it comes back with a fresh clock.
    testing::finish(layer.initialise());
    EXPECT_EQ(layer.engineFrames(), 0u);
}

TEST_F(AudioLayerTest, UnreadableFilesFailToLoad) {
    EXPECT_THROW(load(dir.filePath(QStringLiteral("nothing.mp3"))), FormatException);
}

// Each file must end on exactly its last frame: nothing is reported after frames - 1, and the end
// arrives with one frame more. A length wrong by one in either direction fails one of the two
// checks.
TEST_F(AudioLayerTest, FixturesOfEveryFormatPlayTheirExactLength) {
    struct Case {
        const char* file;
        int64_t frames;
    };
    for (const Case c : {Case{"tone.flac", 22050}, Case{"vbr-xing.mp3", 22050}, Case{"tone.opus", 22050},
                         Case{"tone.m4a", 22050}, Case{"tone.ogg", 21922},
                         Case{"vorbis-cut-2.ogg", 17638}}) {
        const auto s = load(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/") + QString::fromUtf8(c.file));
        EXPECT_EQ(layer.lengthFrames(s), c.frames) << c.file;
        bool ended = false;
        // The lambda refers to ended and s, which live for one pass of the loop, so the connection
        // has to be dropped before the pass is over.
        auto conn = QObject::connect(&layer, &AudioPackage::voiceEnded, [&](quint64 src, quint64) { ended = ended || src == s; });
        const int64_t now = int64_t(layer.engineFrames());
        layer.playAt(s, at(now));
        sink->skip(int(c.frames - 1));
        EXPECT_FALSE(ended) << c.file;
        sink->skip(1);
        EXPECT_TRUE(ended) << c.file;
        QObject::disconnect(conn);
    }
}

}  // namespace
}  // namespace orlun::audio
