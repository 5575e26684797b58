// Embedded lyrics reader over arbitrary bytes: an answer or none, never a crash; never an
// empty text.

#include "core/byte_source.h"
#include "lyrics/tag_lyrics.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orlun::MemoryByteSource src(data, size);
    const auto lyrics = orlun::readEmbeddedLyrics(src);
    if (lyrics && lyrics->isEmpty()) __builtin_trap();
    return 0;
}
