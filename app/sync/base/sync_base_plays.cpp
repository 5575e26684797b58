// SyncBase: play counts. A counted play goes on this device's counter in the store (so it
// reaches every device), or waits under its path until library indexing knows the file.

#include "sync/base/sync_base.h"
#include "sync/base/library_indexer.h"

#include "core/path_key.h"
#include "sync/store/sync_store.h"

namespace orlun {

void SyncBase::recordPlay(const Track& track) {
    if (!_started) return;
    const QString key = pathKey(track.path);
    LibraryIndexer& index = *_indexer;
    // An own file is known by the library index, a received copy by its file record.
    const std::optional<QString> synced = syncIdOf(track);
    if (!synced) {
        ++index.pendingPlays[key];
    } else {
        const QString id = _store->songs().canonicalTrackId(*synced);
        _store->songs().recordPlay(id);
        index.playCounts[id] = _store->songs().playCount(id);
    }
    ++index.playsVersion;
    _notify();
}

qint64 SyncBase::playCountOf(const Track& track) {
    const QString key = pathKey(track.path);
    qint64 count = 0;
    const LibraryIndexer& index = *_indexer;
    if (const std::optional<QString> synced = syncIdOf(track)) {
        const QString id = _store ? _store->songs().canonicalTrackId(*synced) : *synced;
        if (const auto cached = index.playCounts.find(id); cached != index.playCounts.end()) {
            count += cached->second;
        }
    }
    if (const auto pending = index.pendingPlays.find(key); pending != index.pendingPlays.end()) {
        count += pending->second;
    }
    return count;
}

}  // namespace orlun
