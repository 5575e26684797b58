#pragma once
// A ByteSource wrapper that counts what a reader asks of a file, to show that readers of
// broken files neither loop nor read (and so allocate) far more than the file holds.

#include "core/byte_source.h"

#include <algorithm>

namespace orlun::testbytes {

class CountingSource final : public ByteSource {
public:
    explicit CountingSource(ByteSource& inner) : _inner(inner) {}
    uint64_t length() const noexcept override { return _inner.length(); }
    size_t readAt(uint64_t offset, void* dst, size_t count) override {
        ++reads;
        const size_t got = _inner.readAt(offset, dst, count);
        bytes += got;
        largest = std::max<uint64_t>(largest, got);
        return got;
    }

    uint64_t reads = 0;
    uint64_t bytes = 0;
    uint64_t largest = 0;

private:
    ByteSource& _inner;
};

}  // namespace orlun::testbytes
