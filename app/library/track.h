#pragma once
// Track: one song of the media library, an immutable value built from a track map.
//
// A track map is the JSON object in which the folder scan hands a song over and in which
// the scan cache stores it (keys in this order: "id", "path", "title", "artist", "album",
// "albumId", "durationMs", "mime", "track", "year", "albumArtist", "added", "sampleRate",
// "tagTitle", "tagArtist", "tagAlbum"). Every reload of the library builds new Track
// values; nothing else changes them.
//
// Thread: any (plain value; fromMap without fallback texts reads the localisation flag, set on
// the main thread).

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace orlun {

struct Track {
    // Track id from the path (library/track_ids.h): non-negative, below 2^62.
    qint64 id = 0;
    // Full path, "/" separators, letter case as on disk.
    QString path;
    // Tags as stored in the file, trimmed; nullopt when empty or "<unknown>".
    std::optional<QString> tagTitle;
    std::optional<QString> tagArtist;
    std::optional<QString> tagAlbum;
    // Display texts, never empty (fallbacks: file name, "Unknown artist", "Unknown album").
    QString title;
    QString artist;
    QString album;
    // Album id shared by the album's songs; 0 when the map has none.
    qint64 albumId = 0;
    // Length of the song; zero when unknown.
    std::chrono::milliseconds duration{0};
    // MIME type from the tag reader ("audio/mpeg", "audio/flac", ...) or empty.
    QString mime;
    // Track number and year; 0 when absent.
    int track = 0;
    int year = 0;
    // Album artist, trimmed; empty when absent or "<unknown>".
    QString albumArtist;
    // When the song entered the library, seconds since 1970 (UTC); 0 when unknown.
    qint64 added = 0;

    // The texts a song shows where its tags name no artist or album, in one language.
    struct FallbackTexts {
        QString unknownArtist;
        QString unknownAlbum;
        // In the language of the moment (main thread: the language switch is read).
        static FallbackTexts current();
    };

    // Builds a song from a track map. Throws FormatException when "id" is missing or not a
    // number, or when a member has the wrong type (texts must be text or null, numbers must
    // be numbers or null), or when the map is not an object. The first form shows the
    // fallback texts of the moment (main thread); the second any given ones (any thread).
    static Track fromMap(const nlohmann::ordered_json& map);
    static Track fromMap(const nlohmann::ordered_json& map, const FallbackTexts& fallbacks);
    // Whether fromMap would build a song from the map (no exception). Does not throw.
    static bool isReadableMap(const nlohmann::ordered_json& map) noexcept;

    // The path up to, not including, its last "/"; the whole path when it has no "/" or
    // only one at the very first position.
    QString folderPath() const;
    // Name of the parent folder (second-to-last "/" component); empty when there is none.
    QString folder() const;
    // Display name of the audio format: "FLAC", "MP3", "AAC", "WAV", "OGG", else the
    // extension in upper case.
    QString format() const;
    // format() is one of MP3, AAC, FLAC, WAV, OGG. The library keeps only playable songs.
    bool isPlayable() const;

    bool operator==(const Track&) const = default;
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::Track)
