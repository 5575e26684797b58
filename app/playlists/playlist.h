#pragma once
// A playlist of this computer's playlist store: songs referred to by file path, so a row
// survives a rescan and simply stays invisible while its file is missing.
// Thread: main thread (values owned by PlaylistStore).

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orlun {

struct PlaylistRow {
    // 32 lower-case hexadecimal digits (random).
    QString id;
    // The song file's full path, compared exactly with the library's track paths.
    QString path;

    bool operator==(const PlaylistRow&) const = default;
};

struct Playlist {
    // 32 lower-case hexadecimal digits; never changes.
    QString id;
    // Display name; create and rename keep it unique, the sync mirror may set it directly.
    QString name;
    // Entries in play order.
    QList<PlaylistRow> rows;
    // Local time of creation.
    QDateTime createdAt;
    // File name of the M3U file the playlist was imported from.
    std::optional<QString> importedFrom;
};

using PlaylistPtr = std::shared_ptr<Playlist>;

}  // namespace orlun
