// The engine adapter over the real audio layer, rendered frame by frame by a ManualSink.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "audio/audio_layer.h"
#include "audio/manual_sink.h"
#include "audio/test_wait.h"
#include "audio/test_wav.h"
#include "core/clock.h"
#include "engine_fake_package.h"
#include "playback/soloud_engine.h"
#include "settings/l10n.h"

namespace orlun::testing {
namespace {

using namespace std::chrono_literals;

// Plays generated WAV files through the real layer and compares the samples that come out. Engine
// time follows the frames taken with render(), while the watchdog follows the manual clock, so a
// test decides exactly how far each one gets. Loading runs on worker threads in real time, which
// is why tests call waitUntil() before rendering across a join.
class EngineRender : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(false);
        QObject::connect(&engine, &AudioEngine::events, [this](const EngineEvent& e) { events.push_back(e); });
        finish(engine.init());
        // The layer owns the sink made by its factory; this is a plain pointer into it. If the
        // cast fails, the assertion ends SetUp() and the test body does not run.
        sink = dynamic_cast<audio::ManualSink*>(layer.sink());
        ASSERT_NE(sink, nullptr);
    }

    // Writes a stereo file at 44.1 kHz in which fn gives the sample value for each frame number,
    // and returns its path.
    QString file(const QString& name, int64_t frames, const std::function<float(int64_t)>& fn) {
        const QString path = dir.filePath(name);
        writeWav(path, stereoOf(frames, fn), 44100, 2, true);
        return path;
    }
    // Runs the loop until cond holds (loads finish on worker threads). The time cap only
    // turns a hang into a failure.
    bool waitUntil(const std::function<bool()>& cond) {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            settle();
            if (t.elapsed() > 10'000) return false;
            QThread::usleep(200);
        }
        return true;
    }
    std::vector<float> render(int frames) {
        auto out = sink->render(frames);
        // Lets the loop deliver what the rendered frames caused, such as a voice's end, before the
        // caller looks at the events.
        settle();
        return out;
    }
    // Samples are interleaved left and right, so the left sample of frame 3 is out[6].
    static float left(const std::vector<float>& out, int64_t frame) { return out[size_t(2 * frame)]; }
    int count(bool (*is)(const EngineEvent&)) const {
        return int(std::count_if(events.begin(), events.end(), is));
    }

    // 0.150 s * 44'100 = 6615 frames.
    static constexpr int64_t kLead = 6615;  // a fresh start sounds 150 ms ahead
    QTemporaryDir dir;
    ManualClock clock;
    audio::AudioLayer layer{[] { return std::make_unique<audio::ManualSink>(); }};
    // Must stay below clock and layer: members are built in this order and destroyed in reverse,
    // so both exist for as long as the engine does.
    SoloudEngine engine{layer, clock};
    audio::ManualSink* sink = nullptr;
    std::vector<EngineEvent> events;
};

bool isAdvanced(const EngineEvent& e) { return std::holds_alternative<TrackAdvanced>(e); }
bool isEnded(const EngineEvent& e) { return std::holds_alternative<QueueEnded>(e); }

TEST_F(EngineRender, GaplessQueueJoinsTwoHalvesOfOneSineExactly) {
    const auto tone = sine(997, 0.5, 44100);
    const int64_t cut = 13337, total = 30000;
    const QString a = file(QStringLiteral("a.wav"), cut, tone);
    // The second file goes on at the phase where the first stops: its frame 0 is tone(13337). At
    // the join, output frame 6615 + 13'337 = 19'952, a single lost, added or altered frame breaks
    // the exact comparison.
    const QString b = file(QStringLiteral("b.wav"), total - cut, [&](int64_t n) { return tone(n + cut); });
    finish(engine.playQueue({{a}, {b}}, 0, 0us));
    // The second file has to be scheduled before rendering starts, since render() does not wait
    // for loads and could run past the join.
    ASSERT_TRUE(waitUntil([&] { return engine.nextIndex() == 1; }));
    const auto out = render(int(kLead + total + 1000));
    for (int64_t n = 0; n < kLead; ++n) ASSERT_EQ(left(out, n), 0.0f);
    for (int64_t n = 0; n < total; ++n) ASSERT_EQ(left(out, kLead + n), tone(n)) << "frame " << n;
    for (int64_t n = kLead + total; n < kLead + total + 1000; ++n) ASSERT_EQ(left(out, n), 0.0f);
    ASSERT_TRUE(waitUntil([&] { return count(isEnded) == 1; }));
    EXPECT_EQ(count(isAdvanced), 1);
    EXPECT_EQ(std::get<TrackAdvanced>(events[0]), (TrackAdvanced{1, true}));
    EXPECT_FALSE(engine.isPlaying());
}

TEST_F(EngineRender, GapOf600MillisecondsIsThatMuchSilence) {
    const QString a = file(QStringLiteral("a.wav"), 4410, [](int64_t) { return 0.25f; });
    const QString b = file(QStringLiteral("b.wav"), 4410, [](int64_t) { return -0.25f; });
    engine.setGap(600ms);
    finish(engine.playQueue({{a}, {b}}, 0, 0us));
    ASSERT_TRUE(waitUntil([&] { return engine.nextIndex() == 1; }));
    const auto out = render(int(kLead + 4410 + 26460 + 4410 + 100));
    int64_t lastA = -1, firstB = -1;
    // The sign tells the songs apart, and silence is 0. The last positive frame is 6615 + 4409 =
    // 11'024 and the first negative one is 37'485, which leaves 26'460 silent frames between them.
    for (int64_t n = 0; n < int64_t(out.size() / 2); ++n) {
        if (left(out, n) > 0) lastA = n;
        if (left(out, n) < 0 && firstB < 0) firstB = n;
    }
    EXPECT_EQ(lastA, kLead + 4409);
    EXPECT_EQ(firstB - lastA - 1, 26460);  // 0.6 s at 44.1 kHz
}

TEST_F(EngineRender, PauseAndResumeKeepTheNextJoinExact) {
    // Each frame has its own value, so a sample tells which frame is heard. The + 1 keeps frame 0
    // apart from silence, and dividing by a power of two keeps the values exact in float.
    const auto ramp = [](int64_t n) { return float(n + 1) / 65536.0f; };
    const QString a = file(QStringLiteral("ramp.wav"), 20000, ramp);
    const QString b = file(QStringLiteral("dc.wav"), 1000, [](int64_t) { return -0.5f; });
    finish(engine.playQueue({{a}, {b}}, 0, 0us));
    ASSERT_TRUE(waitUntil([&] { return engine.nextIndex() == 1; }));
    auto out = render(int(kLead + 5000));
    EXPECT_EQ(left(out, kLead + 4999), ramp(4999));
    finish(engine.pause());
    // The silent lead does not count: 5000 frames after the start are 113'378 whole microseconds.
    EXPECT_EQ(engine.position(), std::chrono::microseconds(5000 * 1'000'000LL / 44100));
    out = render(3000);
    EXPECT_EQ(left(out, 2999), 0.0f);
    finish(engine.resume());
    // The join has to be planned again from the resumed position, so the test waits for the next
    // song before it renders.
    ASSERT_TRUE(waitUntil([&] { return engine.nextIndex() == 1; }));
    out = render(15000 + 1000 + 10);
    // Resuming sounds at once, without the 150 ms lead of a fresh start. 15'000 of the 20'000
    // frames are left, which puts the join at frame 15'000.
    EXPECT_EQ(left(out, 0), ramp(5000));
    EXPECT_EQ(left(out, 14999), ramp(19999));
    EXPECT_EQ(left(out, 15000), -0.5f);  // the next song right after the last frame
    EXPECT_EQ(left(out, 15999), -0.5f);
    EXPECT_EQ(left(out, 16000), 0.0f);
}

TEST_F(EngineRender, SeekWhilePlayingContinuesFromTheTarget) {
    const auto ramp = [](int64_t n) { return float(n + 1) / 131072.0f; };
    const QString a = file(QStringLiteral("ramp.wav"), 100000, ramp);
    finish(engine.playQueue({{a}}, 0, 0us));
    render(int(kLead + 1000));
    finish(engine.seek(std::chrono::microseconds(1'000'000)));  // frame 44100
    EXPECT_TRUE(engine.isPlaying());
    const auto out = render(100);
    // A seek during playback has no lead either: the first rendered frame is already the target, 1
    // s * 44'100.
    EXPECT_EQ(left(out, 0), ramp(44100));
    EXPECT_EQ(left(out, 99), ramp(44199));
}

TEST_F(EngineRender, UnreadableEntryIsReportedInTheUsersLanguageAndSkipped) {
    const QString missing = dir.filePath(QStringLiteral("gone.mp3"));
    const QString a = file(QStringLiteral("a.wav"), 1000, [](int64_t) { return 0.1f; });
    finish(engine.playQueue({{missing}, {a}}, 0, 0us));
    ASSERT_EQ(events.size(), 2u);
    const QString message = std::get<EngineError>(events[0]).message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("読み込めませんでした: ") + missing + QStringLiteral("（")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral("）")));
    // The flag is false because the entry was reached through the request, not through the end of
    // a song.
    EXPECT_EQ(std::get<TrackAdvanced>(events[1]), (TrackAdvanced{1, false}));
    const auto out = render(int(kLead + 10));
    EXPECT_EQ(left(out, kLead), 0.1f);
}

TEST_F(EngineRender, EveryVoiceEndsOnce) {
    const QString a = file(QStringLiteral("a.wav"), 2000, [](int64_t) { return 0.1f; });
    std::vector<EngineTrack> queue{{a}, {a}, {a}};
    finish(engine.playQueue(queue, 0, 0us));
    // The three songs need 6615 + 3 * 2000 = 12'615 frames, so 13 rounds of 1000 are enough; the
    // limit of 30 only stops a queue that never ends.
    for (int i = 0; i < 30 && count(isEnded) == 0; ++i) {
        // Waits for a planned next song, except on entry 2, which is the last and has none, or
        // once playback is over.
        waitUntil([&] { return engine.nextIndex().has_value() || !engine.isPlaying() || engine.currentIndex() == 2; });
        render(1000);
    }
    ASSERT_EQ(count(isEnded), 1);
    EXPECT_EQ(count(isAdvanced), 2);
    clock.advance(5000);  // the watchdog finds nothing more to end
    settle();
    EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace orlun::testing
