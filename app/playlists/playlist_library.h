#pragma once
// What the playlists need of the media library: its visible songs, looked up by exact
// path. The composition root fills the hooks from MediaLibrary (byPath, tracks).
// Thread: main thread.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "library/track.h"

namespace orlun {

struct PlaylistLibrary {
    // The visible song with exactly this path (letter case counts), or none.
    std::function<std::optional<Track>(const QString& path)> byPath;
    // Every visible song, in the library's order.
    std::function<QList<Track>()> tracks;
};

}  // namespace orlun
