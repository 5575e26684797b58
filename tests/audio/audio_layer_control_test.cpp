// The audio layer's controls under a stalled output, on ended voices and on hung reads.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "audio/audio_layer.h"
#include "audio/file_decoder.h"
#include "audio/file_stream.h"
#include "audio/manual_sink.h"
#include "audio/mixer.h"
#include "audio/output_sink.h"
#include "audio/test_wait.h"
#include "audio/test_wav.h"
#include "core/errors.h"

namespace orlun::audio {
namespace {

using testing::stereoOf;
using testing::writeWav;

// An output with a thread of its own as far as the layer knows (commands queue up until it
// renders), rendered only when the test says so: a stalled audio callback.
class StalledSink final : public OutputSink {
public:
    void open(Mixer& mixer) override { _mixer = &mixer; }
    void start() override {}
    void close() noexcept override { _mixer = nullptr; }
    bool concurrent() const noexcept override { return true; }
    std::vector<float> render(int frames) {
        std::vector<float> out(size_t(frames) * 2);
        if (_mixer) _mixer->render(out.data(), frames);
        return out;
    }

private:
    Mixer* _mixer = nullptr;
};

float left(const std::vector<float>& out, int64_t frame) { return out[size_t(2 * frame)]; }

// While the callback stalls, an equaliser drag and a volume fade overflow the command queue;
// the stop behind them is never lost, and only the newest equaliser settings apply.
TEST(AudioLayerControl, StopBehindAFullCommandQueueIsNeverLost) {
    QTemporaryDir dir;
    StalledSink* sink = nullptr;
    AudioLayer layer([&] {
        auto s = std::make_unique<StalledSink>();
        sink = s.get();
        return s;
    });
    testing::finish(layer.initialise());
    const QString path = dir.filePath(QStringLiteral("dc.wav"));
    writeWav(path, stereoOf(200000, [](int64_t) { return 0.25f; }), 44100, 2, true);
    const auto source = testing::finish(layer.loadFile(path));
    const auto voice = layer.playAt(source, AudioLayer::framesToTime(0));
    layer.activateEqualiser();
    // Give the decoder time to fill its buffer: a real-time render does not wait for it.
    QElapsedTimer t;
    t.start();
    std::vector<float> out;
    do {
        QThread::msleep(5);
        out = sink->render(16);
    } while (left(out, 15) == 0.0f && t.elapsed() < 10'000);
    ASSERT_EQ(left(out, 15), 0.25f);

    // The callback stalls here.
    for (int i = 0; i <= 300; ++i) {
        layer.setEqualiserAttribute(1, -24.0 + i * 0.1);  // preamp drag
        layer.setGlobalVolume(1.0 - i * 0.001);
    }
    layer.setEqualiserAttribute(1, 0.0);
    layer.setEqualiserAttribute(0, 1.0);  // wet: the newest settings are a flat filter
    layer.setGlobalVolume(1.0);
    testing::finish(layer.stop(voice));
    EXPECT_GT(layer.waitingCommands(), 0u);
    EXPECT_FALSE(layer.isValidVoiceHandle(voice));
    for (int i = 0; i < 4 && layer.waitingCommands() > 0; ++i) {
        sink->render(16);
        layer.pumpEvents();
    }
    EXPECT_EQ(layer.waitingCommands(), 0u);
    out = sink->render(2048);
    EXPECT_EQ(left(out, 2047), 0.0f) << "the stopped song keeps sounding";
}

// A pause or seek that reaches a voice after it played to its end does nothing.
TEST(AudioLayerControl, PauseAndSeekOfAnEndedVoiceDoNothing) {
    QTemporaryDir dir;
    AudioLayer layer([] { return std::make_unique<ManualSink>(); });
    testing::finish(layer.initialise());
    auto* sink = dynamic_cast<ManualSink*>(layer.sink());
    const QString path = dir.filePath(QStringLiteral("short.wav"));
    writeWav(path, stereoOf(1000, [](int64_t) { return 0.1f; }), 44100, 2, true);
    const auto source = testing::finish(layer.loadFile(path));
    const auto voice = layer.playAt(source, AudioLayer::framesToTime(0));
    sink->skip(2000);
    ASSERT_FALSE(layer.isValidVoiceHandle(voice));
    EXPECT_NO_THROW(layer.setPause(voice, true));
    EXPECT_NO_THROW(layer.setPause(voice, false));
    EXPECT_NO_THROW(testing::finish(layer.seek(voice, AudioLayer::framesToTime(10))));
    EXPECT_EQ(left(sink->render(100), 50), 0.0f);
    // An unknown voice is still an error.
    EXPECT_THROW(layer.setPause(voice + 1000, true), StateError);
}

// A stream whose decoder thread hangs in I/O (here: reopening a file that became a FIFO
// without a writer) is let go of without the letting thread waiting for that thread.
TEST(AudioLayerControl, LettingGoOfAStreamWithHungIoDoesNotWait) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.wav"));
    writeWav(path, stereoOf(44100, [](int64_t) { return 0.1f; }), 44100, 2);
    std::shared_ptr<FileStream> stream = FileStream::create(std::make_unique<FileDecoder>(path, 44100));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".old")));
    const QByteArray fifo = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Ends the hang after a while, so that a stream that does wait fails instead of hanging.
    struct Unblocker {
        std::atomic<bool> release{false};
        std::thread thread;
        ~Unblocker() {
            release = true;
            if (thread.joinable()) thread.join();
        }
    } unblocker;
    unblocker.thread = std::thread([&] {
        for (int i = 0; i < 600 && !unblocker.release; ++i) QThread::msleep(5);
        const int fd = ::open(fifo.constData(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });
    FileStream::Seek moving = stream->seek(0);  // the start is reached by opening the file again
    QThread::msleep(100);
    EXPECT_FALSE(moving.moved.isFinished()) << "the decoder thread is not stuck in open()";
    QElapsedTimer t;
    t.start();
    stream.reset();
    EXPECT_LT(t.elapsed(), 1000) << "letting go waited for the hung decoder thread";
    unblocker.release = true;
    unblocker.thread.join();
    t.restart();
    while (FileStream::closing() > 0 && t.elapsed() < 10'000) QThread::msleep(2);
    EXPECT_EQ(FileStream::closing(), 0);
}

}  // namespace
}  // namespace orlun::audio
