/*
 * A lock-free ring passes samples from append to pull through two counters that only grow, each
 * stored by one side alone, so their difference is the fill level.
 */
#include "audio/buffer_stream.h"

#include <algorithm>
#include <cmath>

namespace orlun::audio {

// The room is at least 0.1 s, so the 30 ms prebuffer always fits; otherwise pull could never
// start.
BufferStream::BufferStream(int rate, int mixRate, double roomSeconds)
    : _rate(std::max(1, rate)),
      _step(double(_rate) / double(std::max(1, mixRate))),
      _capacity(uint64_t(std::clamp(roomSeconds, 0.1, 600.0) * _rate) + 1),
      _prebuffer(uint64_t(std::max<int64_t>(1, int64_t(_rate) * kPrebufferMs / 1000))),
      _ring(new float[_capacity]()) {}

size_t BufferStream::append(const float* samples, size_t count) noexcept {
    const uint64_t w = _write.load(std::memory_order_relaxed);
    const uint64_t room = _capacity - (w - _read.load(std::memory_order_acquire));
    const uint64_t n = std::min<uint64_t>(room, count);
    for (uint64_t i = 0; i < n; ++i) _ring[(w + i) % _capacity] = samples[i];
    // Release publishes the samples before the count that covers them.
    _write.store(w + n, std::memory_order_release);
    return size_t(n);
}

int BufferStream::pull(float* dst, int frames) noexcept {
    uint64_t r = _read.load(std::memory_order_relaxed);
    const uint64_t w = _write.load(std::memory_order_acquire);
    if (!_running) {
        if (w - r < _prebuffer) return 0;
        _running = true;
    }
    int i = 0;
    for (; i < frames; ++i) {
        // From 24000 to 48000 Hz the step is 0.5, so every second frame consumes a sample.
        while (_frac >= 1.0) {
            if (r == w) break;
            _prev = _ring[r % _capacity];
            ++r;
            _frac -= 1.0;
        }
        // Interpolation needs the next sample unconsumed, so the last one waits in the ring; _prev
        // and _frac carry over to the restart.
        if (_frac >= 1.0 || r == w) {  // ran dry: wait for a new prebuffer
            _running = false;
            break;
        }
        const float next = _ring[r % _capacity];
        const float v = _prev + (next - _prev) * float(_frac);
        dst[2 * i] = v;
        dst[2 * i + 1] = v;
        _frac += _step;
    }
    _read.store(r, std::memory_order_release);
    return i;
}

}  // namespace orlun::audio
