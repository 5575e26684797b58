/*
 * Builds the two lookups of the playlist mirror: from path key to canonical track id, and from
 * canonical id to a library path. Index entries and received copies are joined first, then the
 * library paths pick the file that stands for each song. Ids go through the canonical function
 * again at lookup, so another id of the same song finds the same entry.
 */
#include "sync/base/playlist_mirror_index.h"

#include "sync/base/base_keys.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"

namespace orlun {

// For example, "C:\Music\A.mp3" becomes "c:/music/a.mp3".
QString MirrorIndex::pathKey(const QString& path) {
    QString key = path.toLower();
    key.replace(u'\\', u'/');
    return key;
}

MirrorIndex MirrorIndex::build(const QHash<QString, QString>& pathIndex, SyncStore& store,
                               const QList<QString>& libraryPaths) {
    MirrorIndex index;
    index._canonical = store.songs().canonicalTrackIdFn();
    QHash<QString, QString> combined;
    for (auto it = pathIndex.cbegin(); it != pathIndex.cend(); ++it) {
        combined.insert(pathKey(it.key()), it.value());
    }
    for (const auto& [trackId, text] : store.localList(base_keys::kFileRecord)) {
        try {
            const LocalFileRecord rec = LocalFileRecord::decode(text);
            // insert overwrites, so for the same path key this record wins over the entry from
            // pathIndex.
            if (!rec.owned) combined.insert(pathKey(rec.path), trackId);
        } catch (...) {
            // an unreadable record is left out
        }
    }
    for (auto it = combined.cbegin(); it != combined.cend(); ++it) {
        index._idOfKey.insert(it.key(), store.songs().canonicalTrackId(it.value()));
    }
    for (const QString& path : libraryPaths) {
        auto it = index._idOfKey.constFind(pathKey(path));
        if (it == index._idOfKey.cend()) continue;
        // The first path wins: if two library files hold the same song, pathOf gives the one that
        // comes earlier in libraryPaths.
        if (!index._pathOfId.contains(*it)) index._pathOfId.insert(*it, path);
    }
    return index;
}

std::optional<QString> MirrorIndex::trackIdOf(const QString& path) const {
    auto it = _idOfKey.constFind(pathKey(path));
    if (it == _idOfKey.cend()) return std::nullopt;
    return canon(*it);
}

std::optional<QString> MirrorIndex::pathOf(const QString& trackId) const {
    auto it = _pathOfId.constFind(canon(trackId));
    if (it == _pathOfId.cend()) return std::nullopt;
    return *it;
}

}  // namespace orlun
