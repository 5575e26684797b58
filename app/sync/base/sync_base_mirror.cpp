// SyncBase: the lookups the playlist mirror asks for.

#include "sync/base/sync_base.h"
#include "sync/base/library_indexer.h"

#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"

namespace orlun {

bool SyncBase::holdNewPlaylists() const {
    if (!_started || !_store || !_node) return false;
    return _store->localGet(base_keys::kPlaylistHold).has_value() && !_node->book().all().empty();
}

bool SyncBase::indexReady() const { return _indexer && _indexer->indexed(); }

MirrorIndex SyncBase::mirrorIndex() const {
    if (!_started || !_store) return MirrorIndex();
    QList<QString> libraryPaths;
    if (_mediaLibrary) {
        const QList<Track>& tracks = _mediaLibrary->allTracks();
        libraryPaths.reserve(tracks.size());
        for (const Track& track : tracks) libraryPaths.append(track.path);
    }
    return MirrorIndex::build(_indexer->pathIndex, *_store, libraryPaths);
}

}  // namespace orlun
