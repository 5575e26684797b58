/*
 * Looks playlists up by id, through a hash of positions in `playlists` that index() builds.
 */
#include "ui/sync/sync_selection_data.h"

namespace orlun {

const SyncSelectionPlaylist* SyncSelectionData::livePlaylist(const QString& id) const {
    const auto it = _playlistAt.constFind(id);
    return it == _playlistAt.cend() ? nullptr : &playlists[size_t(it.value())];
}

// A live playlist wins over an entry with the same id in otherPlaylists.
const std::vector<QString>* SyncSelectionData::playlistTracks(const QString& id) const {
    if (const auto* live = livePlaylist(id)) return &live->trackIds;
    const auto it = otherPlaylists.find(id);
    return it == otherPlaylists.end() ? nullptr : &it->second;
}

// Stores positions, so any change to the order or number of playlists needs another call; until
// then livePlaylist() may answer the wrong entry or reach past the end.
void SyncSelectionData::index() {
    _playlistAt.clear();
    _playlistAt.reserve(qsizetype(playlists.size()));
    for (size_t i = 0; i < playlists.size(); ++i) _playlistAt.insert(playlists[i].id, int(i));
}

}  // namespace orlun
