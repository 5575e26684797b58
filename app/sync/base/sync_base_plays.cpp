// SyncBase: play counts. A counted play goes on this device's counter in the store (so it
// reaches every device), or waits under its path until library indexing knows the file.

#include "sync/base/sync_base.h"

#include "core/path_key.h"
#include "sync/store/sync_store.h"

namespace orlun {

void SyncBase::recordPlay(const Track& track) {
    if (!_started) return;
    const QString key = pathKey(track.path);
    const auto indexed = pathIndex.find(key);
    if (indexed == pathIndex.end()) {
        ++pendingPlays[key];
    } else {
        const QString& id = indexed->second;
        _store->recordPlay(id);
        playCounts[id] = _store->playCount(id);
    }
    ++playsVersion;
    _notify();
}

qint64 SyncBase::playCountOf(const Track& track) const {
    const QString key = pathKey(track.path);
    qint64 count = 0;
    if (const auto indexed = pathIndex.find(key); indexed != pathIndex.end()) {
        if (const auto cached = playCounts.find(indexed->second); cached != playCounts.end()) {
            count += cached->second;
        }
    }
    if (const auto pending = pendingPlays.find(key); pending != pendingPlays.end()) {
        count += pending->second;
    }
    return count;
}

}  // namespace orlun
