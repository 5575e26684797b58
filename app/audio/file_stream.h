#pragma once
// FileStream: a file streamed from disk at the mixer rate. A decoder thread of its own fills
// a lock-free ring (a little over 2 s) ahead of the mixer, and pads or cuts the decoded
// audio so that the stream gives exactly FileDecoder::outFrames() frames from the start.
//
// Threads: constructed and controlled on the main thread; pull/finished/sync on the audio
// thread (the one consumer); the decoder thread is the one producer.

#include <QFuture>
#include <QPromise>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/file_decoder.h"
#include "audio/voice_input.h"

namespace orlun::audio {

class FileStream final : public VoiceInput {
public:
    // Takes over an opened decoder and starts decoding from the first frame.
    explicit FileStream(std::unique_ptr<FileDecoder> decoder);
    // Stops and joins the decoder thread (which may wait for a hung read).
    ~FileStream() override;

    // A stream whose last owner never waits for its decoder thread: the stream is asked to
    // stop at once and the decoder thread destroys it as it ends, so that the main thread
    // goes on even while a read hangs (a stalled disk or network mount).
    static std::shared_ptr<FileStream> create(std::unique_ptr<FileDecoder> decoder);
    // Streams made by create() that are let go of but not yet destroyed. Any thread.
    static int closing() noexcept;

    int64_t totalFrames() const noexcept { return _total; }

    // Main thread. Moves the stream to `frame` in two steps: the first future finishes once
    // the decoder has moved (the consumer must then sync() before new data flows); the second
    // once data from the new place is ready (or the stream is at its end).
    struct Seek {
        QFuture<void> moved;
        QFuture<void> ready;
    };
    Seek seek(int64_t frame);

    int pull(float* dst, int frames) noexcept override;
    int peek(const float*& data, int frames) noexcept override;
    void consume(int frames) noexcept override;
    bool finished() const noexcept override;
    bool keepsSchedule() const noexcept override { return true; }
    void sync() noexcept override;
    void waitForData(int frames) override;

private:
    void run();
    bool waitFor(int ms);
    // Decoder thread: wakes a consumer asleep in waitForData once the write position has
    // reached what it waits for (always, when force is set).
    void wakeConsumer(bool force = false);
    void requestQuit() noexcept;

    static constexpr uint64_t kCapacity = 1u << 17;  // frames: 2.97 s at 44.1 kHz
    static constexpr uint64_t kNoEnd = UINT64_MAX;
    std::unique_ptr<FileDecoder> _decoder;
    const int64_t _total;
    std::unique_ptr<float[]> _ring;
    std::atomic<uint64_t> _write{0};
    std::atomic<uint64_t> _read{0};
    std::atomic<uint64_t> _flushTo{0};
    std::atomic<uint64_t> _end{kNoEnd};

    std::mutex _mutex;
    std::condition_variable _wake;
    bool _quit = false;
    bool _kick = false;  // an offline consumer waits for data
    bool _destroyOnExit = false;  // the decoder thread deletes the stream when it ends
    std::condition_variable _dataReady;  // the producer wrote up to _wakeAt or ended
    // Write position at which a consumer asleep in waitForData wants to be woken (kNoEnd:
    // none is asleep).
    std::atomic<uint64_t> _wakeAt{kNoEnd};
    struct SeekRequest {
        int64_t frame;
        std::shared_ptr<QPromise<void>> moved;
        std::shared_ptr<QPromise<void>> ready;
    };
    std::optional<SeekRequest> _seek;  // guarded by _mutex
    std::thread _thread;
};

}  // namespace orlun::audio
