#pragma once
// What importing a playlist file gave. Thread: main thread.

#include <QStringList>

#include "playlists/playlist.h"

namespace orlun {

struct M3uImportResult {
    // The created playlist; null when no entry matched a song (nothing was created).
    PlaylistPtr playlist;
    // Songs in the new playlist.
    int matchedCount = 0;
    // Entry paths without a song, as written in the file.
    QStringList unmatched;
    // Entries skipped as URLs.
    int skippedUrls = 0;
};

}  // namespace orlun
