#pragma once
// What the library views need from an audio file, as the tag reader finds it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace orlun {

struct TagInfo {
    QString title;
    QString artist;
    QString album;
    QString albumArtist;
    int64_t track = 0;       // 0 when absent
    int64_t year = 0;        // four-digit year, 0 when absent
    int64_t durationMs = 0;  // 0 when absent
    // "audio/mpeg", "audio/flac", "audio/mp4", "audio/wav", "audio/ogg", "audio/opus",
    // or "" when the container was not recognised.
    QString mime;
    int64_t sampleRate = 0;          // Hz, 0 when absent
    std::optional<QByteArray> art;   // the first cover picture, only when asked for

    bool operator==(const TagInfo&) const = default;
};

}  // namespace orlun
