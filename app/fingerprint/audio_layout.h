#pragma once
// Where the coded audio of a file lies: the layout that the audio fingerprint hashes.
// Detection reads only small, bounded pieces of the file (at most 64 KiB at once).

#include <QString>
#include <cstdint>
#include <vector>

namespace orlun {
class ByteSource;
}

namespace orlun::fingerprint {

// One stretch of coded audio: [start, end).
struct AudioRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const AudioRange&) const = default;
};

// The format text and the audio ranges, ascending and never overlapping.
struct AudioLayout {
    QString format;  // "m4a", "flac", "aac", "mp3" or "other"
    std::vector<AudioRange> ranges;
    bool operator==(const AudioLayout&) const = default;
};

// Detects the layout of the source's bytes. Malformed containers never fail: detection
// moves on to the next format and ends in "other" (the whole file as audio).
// Thread: any. Throws only what the source's reads throw.
AudioLayout detectAudioLayout(ByteSource& src);

}  // namespace orlun::fingerprint
