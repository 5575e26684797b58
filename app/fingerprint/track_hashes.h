#pragma once
// The two fingerprints of an audio file and the facts they were computed from. Both hashes
// travel to other devices: their text form is part of the sync protocol.

#include <QString>
#include <cstdint>

namespace orlun {

struct TrackHashes {
    QString audioHash;  // "a1:" + 64 lower-case hex digits: SHA-256 of the coded audio only
    QString fileHash;   // "f1:" + 64 lower-case hex digits: changes with any byte of the file
    int64_t size = 0;   // file length in bytes when it was opened
    QString format;     // "m4a", "flac", "aac", "mp3" or "other"

    // For diagnostics: "TrackHashes(<format> <size> <audioHash>)".
    QString toString() const;

    bool operator==(const TrackHashes&) const = default;
};

}  // namespace orlun
