#pragma once
// Track maps: the JSON objects in which the folder scan hands songs over and in which the
// scan cache stores them. Shared immutably between the scan worker and the main loop.
// Thread: any.

#include <QString>
#include <memory>
#include <vector>

#include "core/json.h"
#include "tags/tag_info.h"

namespace orlun {

using TrackMapPtr = std::shared_ptr<const Json>;
using TrackMaps = std::vector<TrackMapPtr>;

// Wraps a map for a track list.
inline TrackMapPtr shareTrackMap(Json map) { return std::make_shared<const Json>(std::move(map)); }

// The track map of a file from its tags, in the scan's key order: "id", "path", "title",
// "artist", "album", "albumId", "durationMs", "mime", "track", "year", "albumArtist",
// "added", "sampleRate", "tagTitle", "tagArtist", "tagAlbum". The title falls back to the
// file name without extension, the album to the parent folder's name.
Json buildTrackMap(const QString& path, const TagInfo& tags, qint64 added);

}  // namespace orlun
