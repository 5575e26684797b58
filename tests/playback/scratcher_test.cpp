/*
 * Drives a Scratcher on a manual clock and checks the sound it makes while a finger drags through
 * a song. Begin reads a window of samples around a position and opens a stream at the file's rate;
 * moveBy then shifts a target, and each 15 ms tick moves the read position towards it and appends
 * the samples met on the way. The fixture's tests mark a fake package as initialised before begin
 * and then compare its recorded calls, appends and voices. The last test takes the same path
 * through the real audio layer and a hand-driven sink.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <numeric>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "audio/test_wait.h"
#include "audio/test_wav.h"
#include "core/async.h"
#include "core/clock.h"
#include "engine_fake_package.h"
#include "playback/scratcher.h"

namespace orlun::testing {
namespace {

using namespace std::chrono_literals;

class ScratcherTest : public ::testing::Test {
protected:
    void begin(std::chrono::microseconds position, int rate, const QString& path = QStringLiteral("/m/s.flac")) {
        finish(scratcher.begin(path, position, rate));
    }
    // Copies out the stream with the largest key, or gives an empty list before one exists.
    std::vector<float> stream() const {
        return package.streams.empty() ? std::vector<float>{} : package.streams.rbegin()->second;
    }
    // The samples written by the last tick.
    std::vector<float> lastTick() const {
        // The size of the latest append tells how many samples at the end of the stream belong to
        // the last tick; without appends the result is empty.
        const auto all = stream();
        const size_t n = package.appends.empty() ? 0 : package.appends.back();
        return std::vector<float>(all.end() - long(n), all.end());
    }
    // The window read by the fake package holds sample i = i / count.
    double rampAt(double position, double count) const { return position / count; }

    // Clock and package are declared before the scratcher built from them, so they are constructed
    // first and destroyed last.
    ManualClock clock;
    FakePackage package;
    Scratcher scratcher{package, clock};
};

// The window reaches 5 s to either side and is cut at the start of the file. At 20 s and 1000 Hz
// it runs from 15 to 25 s, with the position at sample 5000; at 2 s it runs from 0 to 7 s, with
// the position at sample 2000.
TEST_F(ScratcherTest, BeginReadsTheWindowAroundThePosition) {
    package.initialised = true;
    struct Case {
        std::chrono::microseconds position;
        int rate;
        const char* read;
        double readPosition;
    };
    const Case cases[] = {
        {2s, 1000, "read /m/s.flac 7000 0..7", 2000},
        {20s, 1000, "read /m/s.flac 10000 15..25", 5000},
        {2'000'400us, 1000, "read /m/s.flac 7000 0..7", 2000},  // to the millisecond
        {2s, 0, "read /m/s.flac 308700 0..7", 88200},              // no rate: 44100
        {0s, 8000, "read /m/s.flac 40000 0..5", 0},
    };
    for (const Case& c : cases) {
        package.calls.clear();
        begin(c.position, c.rate);
        EXPECT_EQ(package.calls.filter(QStringLiteral("read")), QStringList{QString::fromUtf8(c.read)});
        EXPECT_DOUBLE_EQ(scratcher.readPosition(), c.readPosition);
        EXPECT_DOUBLE_EQ(scratcher.target(), c.readPosition);
        // The stream has to run at the same rate as the samples read, including the 44100 used
        // when no rate is known.
        EXPECT_TRUE(package.calls.contains(
            QStringLiteral("stream %1 1 120").arg(c.rate < 1 ? 44100 : c.rate)));
    }
}

TEST_F(ScratcherTest, EachTickWritesTheTimeThatPassed) {
    package.initialised = true;
    begin(2s, 44100);
    clock.advance(15);
    EXPECT_EQ(package.appends, std::vector<size_t>{662});  // 15 ms x 44100 = 661.5
    clock.advance(135);
    const size_t total = std::accumulate(package.appends.begin(), package.appends.end(), size_t(0));
    // Rounding each tick by itself would give 10 x 662 = 6620 samples. The exact total of 6615
    // needs the half sample to be carried from tick to tick.
    EXPECT_EQ(total, 6615u);  // 150 ms, without drift
    EXPECT_EQ(package.appends.size(), 10u);
}

// The stream goes on while the finger rests, but with zeros. Repeating the sample under the finger
// would give 2000 / 7000, about 0.29, instead.
TEST_F(ScratcherTest, RestingFingerIsSilent) {
    package.initialised = true;
    begin(2s, 1000);
    clock.advance(150);
    for (float v : stream()) EXPECT_EQ(v, 0.0f);
}

TEST_F(ScratcherTest, DragPlaysTheSamplesMetOnTheWayThenFadesOut) {
    package.initialised = true;
    begin(2s, 1000);
    const double n = 7000;
    scratcher.moveBy(0.1);
    // A move is given in seconds of the song: 0.1 s at 1000 Hz shifts the target by 100 samples.
    EXPECT_DOUBLE_EQ(scratcher.target(), 2100);
    clock.advance(15);
    // 60 % of the way: from sample 2000 to 2060, interpolated and smoothed up from rest.
    EXPECT_DOUBLE_EQ(scratcher.readPosition(), 2060);
    auto tick = lastTick();
    ASSERT_EQ(tick.size(), 15u);
    for (size_t i = 1; i < tick.size(); ++i) EXPECT_GT(tick[i], tick[i - 1]);
    // The smoothing begins at silence, so the first tick still ends below the ramp's value at its
    // position; two more ticks bring it within 0.0005.
    EXPECT_LT(tick.back(), rampAt(2060, n));
    clock.advance(30);
    tick = lastTick();
    EXPECT_NEAR(tick.back(), rampAt(scratcher.readPosition(), n), 0.0005);
    // Backwards, the samples fall.
    scratcher.moveBy(-0.5);
    clock.advance(15);
    tick = lastTick();
    for (size_t i = 1; i < tick.size(); ++i) EXPECT_LT(tick[i], tick[i - 1]);
    // Once the read position has (nearly) caught up, the sound fades smoothly to zero.
    clock.advance(600);
    tick = lastTick();
    EXPECT_LT(std::fabs(tick.back()), 1e-6);
    EXPECT_NEAR(scratcher.readPosition(), scratcher.target(), 0.5);
}

TEST_F(ScratcherTest, TargetStaysWithinTheWindow) {
    package.initialised = true;
    package.gated.insert(QStringLiteral("/m/s.flac"));
    // The gate keeps the read open, so begin must not be waited for here.
    startDetached(scratcher.begin(QStringLiteral("/m/s.flac"), 2s, 1000));
    scratcher.moveBy(1.0);  // before the samples are there: nothing
    EXPECT_EQ(scratcher.target(), 0);
    package.openGate(QStringLiteral("/m/s.flac"));
    settle();
    EXPECT_DOUBLE_EQ(scratcher.target(), 2000);
    scratcher.moveBy(100);
    // The window holds samples 0 to 6999. Interpolating needs a sample and the one after it, so
    // the target may go no further than 6998.
    EXPECT_DOUBLE_EQ(scratcher.target(), 6998);  // the last sample pair
    scratcher.moveBy(-100);
    EXPECT_DOUBLE_EQ(scratcher.target(), 0);
    // Comparisons with NaN are false, so it can slip through a plain range check; the target has
    // to keep its old value.
    scratcher.moveBy(std::nan(""));
    EXPECT_DOUBLE_EQ(scratcher.target(), 0);
}

// The read of a ends after b has taken over. Its result must be dropped: one stream, one live
// voice, and b's position of 3000 instead of a's 2000.
TEST_F(ScratcherTest, SecondBeginWinsOverAFirstStillReading) {
    package.initialised = true;
    package.gated.insert(QStringLiteral("/m/a.flac"));
    startDetached(scratcher.begin(QStringLiteral("/m/a.flac"), 2s, 1000));
    settle();
    begin(3s, 1000, QStringLiteral("/m/b.flac"));
    package.openGate(QStringLiteral("/m/a.flac"));
    settle();
    EXPECT_EQ(std::count_if(package.calls.begin(), package.calls.end(),
                            [](const QString& c) { return c.startsWith(QStringLiteral("stream ")); }),
              1);
    EXPECT_DOUBLE_EQ(scratcher.readPosition(), 3000);
    int playing = 0;
    for (const auto& [h, v] : package.voices) playing += v.valid ? 1 : 0;
    EXPECT_EQ(playing, 1);
}

TEST_F(ScratcherTest, EndStopsTheTicksTheVoiceAndTheStream) {
    package.initialised = true;
    begin(2s, 1000);
    // Copied before end, because the handle is needed afterwards to check that the source is gone.
    const auto source = *scratcher.stream();
    clock.advance(30);
    finish(scratcher.end());
    EXPECT_FALSE(scratcher.hasSamples());
    EXPECT_FALSE(package.sources.count(source));
    for (const auto& [h, v] : package.voices) EXPECT_FALSE(v.valid);
    const size_t appended = package.appends.size();
    // Time for ten more ticks, none of which may append.
    clock.advance(150);
    EXPECT_EQ(package.appends.size(), appended);
    finish(scratcher.end());  // twice is harmless
}

// The whole way through the audio layer: a drag over a ramp file plays the ramp's values.
TEST(ScratcherOnLayer, DragOverARampFilePlaysItsValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.wav"));
    const int64_t frames = 441000;  // 10 s
    // Each sample's value is its share of the file: 2 s is 88200 / 441000 = 0.2 and 2.5 s is 0.25,
    // so the output tells which part of the file was played.
    writeWav(path, stereoOf(frames, [&](int64_t i) { return float(double(i) / double(frames)); }), 44100, 2, true);
    audio::AudioLayer layer{[] { return std::make_unique<audio::ManualSink>(); }};
    finish(layer.initialise());
    auto* sink = dynamic_cast<audio::ManualSink*>(layer.sink());
    ManualClock clock;
    Scratcher scratcher(layer, clock);
    finish(scratcher.begin(path, 2s, 44100));
    scratcher.moveBy(0.5);
    clock.advance(90);  // six ticks
    // Six ticks of 15 ms at 44100 Hz make exactly 3969 frames.
    const auto out = sink->render(3969);
    // The ramp's values between 2 s and 2.5 s: 0.2 .. 0.25, rising.
    for (int i = 400; i < 3960; ++i) {
        // Frames are interleaved stereo, so 2 * i is the first channel of frame i. The first 400
        // frames are left out, as the sound is still rising from silence there.
        ASSERT_GE(out[size_t(2 * i)], 0.2f) << i;
        ASSERT_LE(out[size_t(2 * i)], 0.25f) << i;
        ASSERT_GE(out[size_t(2 * i)], out[size_t(2 * i - 2)]) << i;
    }
    finish(scratcher.end());
}

}  // namespace
}  // namespace orlun::testing
