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
    _thread = std::thread([this] {
        run();
        bool destroy = false;
        {
            std::lock_guard lock(_mutex);
            destroy = _destroyOnExit;
        }
        if (destroy) {
            _thread.detach();
            delete this;
            g_closing.fetch_sub(1, std::memory_order_release);
        }
    });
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
        // The decoder thread destroys the stream once it has stopped: nobody waits for it.
        // Everything is done under the lock: once it is let go, the stream may be gone.
        g_closing.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(stream->_mutex);
        stream->_quit = true;
        stream->_destroyOnExit = true;
        stream->_wake.notify_all();
        stream->_dataReady.notify_all();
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
            // Everything written so far is from the old place: the consumer skips it.
            _flushTo.store(_write.load(std::memory_order_relaxed), std::memory_order_release);
            awaitingSync = true;
            // A consumer asleep in waitForData takes up the move, which lets this thread go on.
            wakeConsumer(true);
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
        // The decoder writes straight into the free part of the ring, up to its wrap and
        // never past the exact length (what a file decodes beyond it is cut).
        const uint64_t w = _write.load(std::memory_order_relaxed);
        const uint64_t at = w & (kCapacity - 1);
        const uint64_t room = std::min({kCapacity - (w - _read.load(std::memory_order_acquire)),
                                        kCapacity - at, uint64_t(_total - pos)});
        if (room == 0) {
            finishPromise(ready);  // the ring is full of new data
            if (!waitFor(5)) break;
            continue;
        }
        float* dst = &_ring[at * 2];
        int64_t n = 0;
        if (!decoderEnded) {
            try {
                n = _decoder->read(dst, int(std::min<uint64_t>(room, INT32_MAX)));
            } catch (...) {
                n = -1;
            }
            decoderEnded = n < 0;
        }
        if (decoderEnded) {
            // A file that decodes short is padded to its exact length with silence.
            n = std::min<int64_t>(int64_t(room), kSilenceChunk);
            std::memset(dst, 0, size_t(n) * 2 * sizeof(float));
        }
        if (n <= 0) continue;
        _write.store(w + uint64_t(n), std::memory_order_release);
        pos += n;
        // The end is marked with the last frame, so that a consumer that takes it also sees
        // the end.
        if (pos >= _total) _end.store(w + uint64_t(n), std::memory_order_release);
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

int FileStream::peek(const float*& data, int frames) noexcept {
    sync();
    // The frames lent stay the consumer's until consume() moves the read position on: the
    // producer never writes there before.
    const uint64_t r = _read.load(std::memory_order_relaxed);
    const uint64_t w = _write.load(std::memory_order_acquire);
    const uint64_t at = r & (kCapacity - 1);
    const uint64_t n = std::min({uint64_t(std::max(0, frames)), w - r, kCapacity - at});
    data = &_ring[at * 2];
    return int(n);
}

void FileStream::consume(int frames) noexcept {
    const uint64_t r = _read.load(std::memory_order_relaxed);
    _read.store(r + uint64_t(std::max(0, frames)), std::memory_order_release);
}

bool FileStream::finished() const noexcept {
    // The end mark is read after the flush mark, so a move in progress is never taken for
    // the end of the old place.
    const uint64_t f = _flushTo.load(std::memory_order_acquire);
    const uint64_t e = _end.load(std::memory_order_acquire);
    const uint64_t r = std::max(f, _read.load(std::memory_order_relaxed));
    return r >= e;
}

void FileStream::wakeConsumer(bool force) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const uint64_t at = _wakeAt.load(std::memory_order_relaxed);
    if (at == kNoEnd) return;
    if (!force && _write.load(std::memory_order_relaxed) < at &&
        _end.load(std::memory_order_relaxed) == kNoEnd)
        return;
    std::lock_guard lock(_mutex);
    _dataReady.notify_all();
}

void FileStream::waitForData(int frames) {
    const uint64_t wanted = uint64_t(std::max(0, frames));
    // Once it has to wait at all, the consumer sleeps until half the ring is full (or the
    // producer has written its last frame): the two threads then take turns a few times per
    // ring rather than at every block, which spares a thread switch per block.
    const uint64_t batch = std::max(wanted, kCapacity / 2);
    // The read position, taking up a reposition the producer has made meanwhile.
    const auto readPos = [&] {
        sync();
        return _read.load(std::memory_order_relaxed);
    };
    const auto has = [&](uint64_t n) {
        const uint64_t r = readPos();
        return _end.load(std::memory_order_acquire) != kNoEnd ||
               _write.load(std::memory_order_acquire) - r >= n;
    };
    for (;;) {
        if (has(wanted)) return;
        std::unique_lock lock(_mutex);
        if (_quit) return;
        _kick = true;
        _wake.notify_all();
        // The wake-up mark is set before every check, so that a write in between is not
        // slept through; the timeout only bounds a wake-up that is missed anyway.
        const auto enough = [&] {
            _wakeAt.store(readPos() + batch, std::memory_order_seq_cst);
            return _quit || has(batch);
        };
        _dataReady.wait_for(lock, std::chrono::milliseconds(20), enough);
        _wakeAt.store(kNoEnd, std::memory_order_relaxed);
    }
}

}  // namespace orlun::audio
