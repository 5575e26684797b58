#pragma once
// A bounded single-producer single-consumer queue of trivially copyable values. One thread
// pushes, one other thread pops; neither blocks, allocates or locks.

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace orlun::audio {

template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Producer thread. False when full (the value is not queued).
    bool push(const T& value) noexcept {
        const std::size_t w = _write.load(std::memory_order_relaxed);
        if (w - _read.load(std::memory_order_acquire) >= Capacity) return false;
        _items[w & (Capacity - 1)] = value;
        _write.store(w + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread. False when empty.
    bool pop(T& out) noexcept {
        const std::size_t r = _read.load(std::memory_order_relaxed);
        if (r == _write.load(std::memory_order_acquire)) return false;
        out = _items[r & (Capacity - 1)];
        _read.store(r + 1, std::memory_order_release);
        return true;
    }

    // Either thread; a snapshot.
    bool empty() const noexcept {
        return _read.load(std::memory_order_acquire) == _write.load(std::memory_order_acquire);
    }

private:
    std::array<T, Capacity> _items{};
    alignas(64) std::atomic<std::size_t> _write{0};
    alignas(64) std::atomic<std::size_t> _read{0};
};

}  // namespace orlun::audio
