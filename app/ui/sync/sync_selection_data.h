#pragma once
// What a device's selection page works from: the live sync songs and playlists, the songs
// whose files are here, the library's songs with their sync ids, and a device's stored
// choices. Plain values, taken once and reused while the store and the library stay as they
// were. Thread: any (plain values).

#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <vector>

#include "library/track.h"
#include "sync/store/store_types.h"

namespace orlun {

// A live sync playlist and the canonical ids of its live rows' songs, in row order.
struct SyncSelectionPlaylist {
    QString id;
    QString name;
    std::vector<QString> trackIds;
    // The sum of the "size" fields of its songs.
    qint64 bytes = 0;
};

// One library song with the canonical id of its sync song.
struct SyncSelectionSong {
    Track track;
    QString id;
};

struct SyncSelectionData {
    // Differs between two takes of the data (0: made by hand, never cached against).
    qint64 generation = 0;
    // Live canonical sync songs, sorted by id, and the same ids as a set.
    std::vector<QString> trackIds;
    QSet<QString> all;
    // The "size" field of a song (absent: not listed).
    QHash<QString, qint64> sizes;
    // Live playlists, ordered by id.
    std::vector<SyncSelectionPlaylist> playlists;
    // Playlists that are not live (deleted or merged away) but carry a stored pick: their
    // song ids, so a stored exclusion still takes its songs out.
    std::map<QString, std::vector<QString>> otherPlaylists;
    // Canonical ids of the songs whose files are on this computer.
    QSet<QString> here;
    // The library's visible songs that have a sync id, in library order.
    std::vector<SyncSelectionSong> songs;

    // The live playlist with `id`, or null.
    const SyncSelectionPlaylist* livePlaylist(const QString& id) const;
    // The song ids of a live playlist or of one listed in otherPlaylists; null when neither.
    const std::vector<QString>* playlistTracks(const QString& id) const;
    // Builds the lookup of livePlaylist; call after filling playlists.
    void index();

private:
    QHash<QString, int> _playlistAt;
};

// A device's choices: the mode, the per-playlist and the per-song picks (true = include).
struct SyncSelectionChoice {
    SelectionMode mode = SelectionMode::all;
    std::map<QString, bool> playlists;
    std::map<QString, bool> tracks;

    bool operator==(const SyncSelectionChoice&) const = default;
};

}  // namespace orlun
