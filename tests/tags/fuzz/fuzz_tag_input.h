#pragma once
// Shared body of the tag reader's fuzz targets: each target puts its container's signature
// around the fuzzer's bytes so that the reader of that format is explored.

#include "core/byte_source.h"
#include "tags/tag_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace orlun::fuzz {

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The reader must answer, with and without pictures; a picture comes from inside the input.
inline void readAll(const QByteArray& bytes) {
    MemoryByteSource src(bytes);
    readTags(src, false);
    const TagInfo withArt = readTags(src, true);
    if (withArt.art && withArt.art->size() > bytes.size()) __builtin_trap();
}

}  // namespace orlun::fuzz
