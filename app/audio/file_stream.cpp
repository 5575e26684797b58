#include "audio/file_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace orlun::audio {

namespace {
constexpr int64_t kReadyFrames = 8192;  // data from a new place that makes a seek ready
constexpr int64_t kSilenceChunk = 4096;

std::atomic<int> g_closing{0};

void finishPromise(std::shared_ptr<QPromise<void>>& p) {
    if (p) {
        p->finish();
        p.reset();
    }
}
}  // namespace

FileStream::FileStream(std::unique_ptr<FileDecoder> decoder)
    : _decoder(std::move(decoder)),
      _total(_decoder->outFrames()),
      _ring(new float[kCapacity * 2]) {  // only ever read where written: not cleared
    _thread = std::thread([this] { run(); });
}

void FileStream::requestQuit() noexcept {
    {
        std::lock_guard lock(_mutex);
        _quit = true;
    }
    _wake.notify_all();
    _dataReady.notify_all();
}

std::shared_ptr<FileStream> FileStream::create(std::unique_ptr<FileDecoder> decoder) {
    return std::shared_ptr<FileStream>(new FileStream(std::move(decoder)), [](FileStream* stream) {
        stream->requestQuit();
        g_closing.fetch_add(1, std::memory_order_relaxed);
        auto reap = [stream] {
            delete stream;
            g_closing.fetch_sub(1, std::memory_order_release);
        };
        try {
            std::thread(reap).detach();
        } catch (...) {
            reap();  // no thread to be had: wait here rather than leak
        }
    });
}

int FileStream::closing() noexcept { return g_closing.load(std::memory_order_acquire); }

FileStream::~FileStream() {
    requestQuit();
    if (_thread.joinable()) _thread.join();
    std::lock_guard lock(_mutex);
    if (_seek) {
        _seek->moved->finish();
        _seek->ready->finish();
    }
}

FileStream::Seek FileStream::seek(int64_t frame) {
    auto moved = std::make_shared<QPromise<void>>();
    auto ready = std::make_shared<QPromise<void>>();
    moved->start();
    ready->start();
    Seek result{moved->future(), ready->future()};
    {
        std::lock_guard lock(_mutex);
        if (_seek) {  // an earlier request that has not been taken is overtaken
            _seek->moved->finish();
            _seek->ready->finish();
        }
        _seek = SeekRequest{std::clamp<int64_t>(frame, 0, _total), moved, ready};
    }
    _wake.notify_all();
    return result;
}

// Decoder thread. Sleeps up to ms unless woken; false when asked to quit.
bool FileStream::waitFor(int ms) {
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _quit || _seek || _kick; });
    _kick = false;
    return !_quit;
}

void FileStream::run() {
    std::vector<float> pending;
    size_t pendingAt = 0;  // frames of pending already written
    int64_t pos = 0;       // stream frame of the next frame to write
    bool decoderEnded = false;
    bool awaitingSync = false;
    int64_t readyAt = -1;  // position that makes the current seek ready
    std::shared_ptr<QPromise<void>> ready;

    for (;;) {
        std::optional<SeekRequest> request;
        {
            std::lock_guard lock(_mutex);
            if (_quit) break;
            request.swap(_seek);
        }
        if (request) {
            finishPromise(ready);
            _end.store(kNoEnd, std::memory_order_relaxed);
            try {
                _decoder->seekToOutFrame(request->frame);
                decoderEnded = false;
            } catch (...) {
                decoderEnded = true;  // the rest of the stream reads as silence
            }
            pos = request->frame;
            pending.clear();
            pendingAt = 0;
            // Everything written so far is from the old place: the consumer skips it.
            _flushTo.store(_write.load(std::memory_order_relaxed), std::memory_order_release);
            awaitingSync = true;
            ready = request->ready;
            readyAt = std::min(_total, pos + kReadyFrames);
            request->moved->finish();
            continue;
        }
        if (awaitingSync) {
            if (_read.load(std::memory_order_acquire) < _flushTo.load(std::memory_order_relaxed)) {
                if (!waitFor(2)) break;
                continue;
            }
            awaitingSync = false;
        }
        if (pos >= _total) {
            _end.store(_write.load(std::memory_order_relaxed), std::memory_order_release);
            wakeConsumer();
            finishPromise(ready);
            if (!waitFor(50)) break;
            continue;
        }
        if (pendingAt * 2 >= pending.size()) {
            pending.clear();
            pendingAt = 0;
            if (!decoderEnded) {
                try {
                    if (!_decoder->read(pending)) decoderEnded = true;
                } catch (...) {
                    decoderEnded = true;
                }
            }
            if (decoderEnded) {
                // A file that decodes short is padded to its exact length with silence.
                pending.assign(size_t(std::min(kSilenceChunk, _total - pos)) * 2, 0.0f);
            }
            continue;
        }
        const int64_t available =
            std::min<int64_t>(int64_t(pending.size() / 2 - pendingAt), _total - pos);
        const uint64_t w = _write.load(std::memory_order_relaxed);
        const uint64_t room = kCapacity - (w - _read.load(std::memory_order_acquire));
        const uint64_t n = std::min<uint64_t>(uint64_t(available), room);
        if (n == 0) {
            if (available <= 0) {  // decoded past the exact length: the rest is cut
                pending.clear();
                pendingAt = 0;
                pos = _total;
                continue;
            }
            finishPromise(ready);  // the ring is full of new data
            if (!waitFor(5)) break;
            continue;
        }
        const uint64_t at = w & (kCapacity - 1);
        const uint64_t first = std::min(n, kCapacity - at);
        std::memcpy(&_ring[at * 2], &pending[pendingAt * 2], first * 2 * sizeof(float));
        if (n > first)
            std::memcpy(&_ring[0], &pending[(pendingAt + first) * 2], (n - first) * 2 * sizeof(float));
        _write.store(w + n, std::memory_order_release);
        pendingAt += size_t(n);
        pos += int64_t(n);
        // The end is marked with the last frame, so that a consumer that takes it also sees
        // the end.
        if (pos >= _total) _end.store(w + n, std::memory_order_release);
        wakeConsumer();
        if (ready && pos >= readyAt) finishPromise(ready);
    }
    finishPromise(ready);
}

void FileStream::sync() noexcept {
    const uint64_t f = _flushTo.load(std::memory_order_acquire);
    if (f > _read.load(std::memory_order_relaxed)) _read.store(f, std::memory_order_release);
}

int FileStream::pull(float* dst, int frames) noexcept {
    sync();
    const uint64_t r = _read.load(std::memory_order_relaxed);
    const uint64_t w = _write.load(std::memory_order_acquire);
    const uint64_t n = std::min<uint64_t>(uint64_t(std::max(0, frames)), w - r);
    if (n == 0) return 0;
    const uint64_t at = r & (kCapacity - 1);
    const uint64_t first = std::min(n, kCapacity - at);
    std::memcpy(dst, &_ring[at * 2], first * 2 * sizeof(float));
    if (n > first) std::memcpy(dst + first * 2, &_ring[0], (n - first) * 2 * sizeof(float));
    _read.store(r + n, std::memory_order_release);
    return int(n);
}

bool FileStream::finished() const noexcept {
    // The end mark is read after the flush mark, so a move in progress is never taken for
    // the end of the old place.
    const uint64_t f = _flushTo.load(std::memory_order_acquire);
    const uint64_t e = _end.load(std::memory_order_acquire);
    const uint64_t r = std::max(f, _read.load(std::memory_order_relaxed));
    return r >= e;
}

// Decoder thread: wakes an offline consumer sleeping in waitForData (after new data, the
// end mark or a quit).
void FileStream::wakeConsumer() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!_consumerWaiting.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(_mutex);
    _dataReady.notify_all();
}

void FileStream::waitForData(int frames) {
    const uint64_t wanted = uint64_t(std::max(0, frames));
    // Enough data, or the producer has written its last frame.
    const auto ready = [&] {
        const uint64_t r = std::max(_read.load(std::memory_order_relaxed), _flushTo.load(std::memory_order_acquire));
        return _end.load(std::memory_order_acquire) != kNoEnd ||
               _write.load(std::memory_order_acquire) - r >= wanted;
    };
    for (;;) {
        sync();
        if (ready()) return;
        std::unique_lock lock(_mutex);
        if (_quit) return;
        _kick = true;
        _wake.notify_all();
        _consumerWaiting.store(true, std::memory_order_seq_cst);
        // Checked again after saying so, so that a write in between is not slept through;
        // the timeout only bounds a wake-up that is missed anyway.
        _dataReady.wait_for(lock, std::chrono::milliseconds(2), [&] { return _quit || ready(); });
        _consumerWaiting.store(false, std::memory_order_relaxed);
    }
}

}  // namespace orlun::audio
