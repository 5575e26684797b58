#pragma once
// Matching the entries of a playlist file to the library's songs. Thread: any (pure).

#include <QString>
#include <QStringList>

#include "playlists/m3u_document.h"
#include "playlists/track_path_index.h"

namespace orlun {

struct M3uMatch {
    // Matched track ids in entry order; a song named twice is listed twice.
    QStringList matched;
    // Entry paths without a song, as written in the file, in entry order.
    QStringList unmatched;
    // Entries skipped as URLs (or file URIs that name no usable path).
    int skippedUrls = 0;
};

// Resolves each entry against the folder the file came from and looks it up.
M3uMatch matchM3u(const M3uDocument& document, const QString& baseFolder,
                  const TrackPathIndex& index);

}  // namespace orlun
