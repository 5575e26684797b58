// Layout detection of the audio fingerprint over arbitrary bytes: ranges stay inside the
// file, ascending and apart.

#include "core/byte_source.h"
#include "fingerprint/audio_layout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orlun::MemoryByteSource src(data, size);
    const auto layout = orlun::fingerprint::detectAudioLayout(src);
    uint64_t previousEnd = 0;
    for (const auto& r : layout.ranges) {
        if (r.start > r.end || r.end > size || r.start < previousEnd) __builtin_trap();
        previousEnd = r.end;
    }
    if (size > 0 && layout.ranges.empty()) __builtin_trap();
    return 0;
}
