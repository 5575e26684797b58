#pragma once
// TrackInfo: the facts of one audio file that the store needs to decide whether the file
// is a new song, a new version of a known song or a re-import. Filled by whoever read the
// file (library indexing, tag-edit bookkeeping, the file library).
//
// Thread: any (plain value).

#include "core/json.h"

#include <QString>
#include <array>
#include <optional>
#include <set>

namespace orlun::sync {

// The eleven editable tags, in their fixed order.
inline constexpr std::array<const char*, 11> kEditableTags = {
    "title", "artist",      "album",      "albumArtist", "composer", "genre",
    "year",  "trackNumber", "trackTotal", "discNumber",  "discTotal"};

bool isEditableTag(const QString& name) noexcept;
bool isIntegerTag(const QString& name) noexcept;  // year, numbers, totals and durationMs

struct TrackInfo {
    std::optional<QString> albumArtist;
    std::optional<QString> composer;
    std::optional<QString> genre;
    std::optional<qint64> year;
    std::optional<qint64> trackNumber;
    std::optional<qint64> trackTotal;
    std::optional<qint64> discNumber;
    std::optional<qint64> discTotal;
    // Tags the user cleared in a tag edit made on this device (empty when none).
    std::set<QString> clearedTags;
    // Tags the user set in that edit; nullopt when the caller does not know them.
    std::optional<std::set<QString>> editedTags;
    QString audioHash;
    QString fileHash;
    qint64 size = 0;
    QString format;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<qint64> durationMs;
    std::optional<QString> relPath;

    // The value of one editable tag (null for any other name).
    Json tag(const QString& name) const;
    // Raw values under "audioHash", "fileHash", "size", "format", "title", "artist",
    // "album", "durationMs", "relPath", "albumArtist", "composer", "genre", "year",
    // "trackNumber", "trackTotal", "discNumber", "discTotal", in this order.
    Json toFields() const;
};

}  // namespace orlun::sync

namespace orlun::sync {

// File-name helpers for titles that merely repeat the file name.
// The last path component (split at "/" or "\"); nullopt for a missing or empty one.
std::optional<QString> baseName(const std::optional<QString>& path);
// The base name without its extension (a leading dot is not an extension).
std::optional<QString> stemOf(const std::optional<QString>& path);
// The title equals, after NFC, the stem or else the base name of the path.
bool isStemTitle(const Json& title, const std::optional<QString>& path);

}  // namespace orlun::sync
