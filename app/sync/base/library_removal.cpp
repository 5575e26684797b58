/*
 * Resolves tracks to sync ids and applies removals and reclaims to the store, the file library and
 * the indexer's path sets. Library songs are found by path key, in the path index first and the
 * received ids second, while placeholders carry their own id. Removals run in one store
 * transaction and then raise the stack's selection version, which makes missingTracks() build its
 * cached list anew. extraFilesToTrash() has to be asked before forgetTracks(), which takes the
 * songs out of the index it reads.
 */
#include "sync/base/library_removal.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_indexer.h"
#include "sync/base/missing_tracks.h"
#include "sync/base/peer_trash.h"
#include "sync/base/device_selections.h"
#include "sync/base/library_sync.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"

namespace orlun {

namespace {

// A missing member and one that is not a string both give nullopt, so callers need only one test.
std::optional<QString> textAt(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return toQ(it->get<std::string>());
}

// Accepts either separator: "Rock\a.mp3" and "Rock/a.mp3" both give "a.mp3".
QString lastPart(const QString& path) { return QString(path).replace(u'\\', u'/').section(u'/', -1); }

}  // namespace

LibraryRemoval::LibraryRemoval(SyncStack& stack, LibraryLinks& links, LibraryIndexer& indexer, PeerTrash& peerTrash)
    : QObject(nullptr), _stack(stack), _links(links), _indexer(indexer), _peerTrash(peerTrash) {}

LibraryRemoval::~LibraryRemoval() = default;

bool LibraryRemoval::isReceivedCopy(const Track& track) {
    if (track.path.isEmpty() || !_stack.started) return false;
    try {
        return _links.selections().receivedIds().contains(pathKey(track.path));
    } catch (...) {
        // A failed lookup answers as for a song that was not received.
        return false;
    }
}

void LibraryRemoval::forgetTracks(const QList<Track>& tracks, bool trashFiles) {
    if (!_stack.started) return;
    SyncStore& store = _stack.store();
    FileLibrary& files = _stack.files();
    LibraryIndexer& indexer = _indexer;
    const QHash<QString, QString> received = _links.selections().receivedIds();
    // The path index holds only keys, so the tracks are needed later to find the real path of
    // another file with the same song.
    const QList<Track> library = _stack.mediaLibrary() ? _stack.mediaLibrary()->allTracks() : QList<Track>{};
    store._tx([&] {
        for (const Track& track : tracks) {
            const QString key = pathKey(track.path);
            // A path is in one of the two sets at a time; forgetting it takes back an earlier
            // revival.
            indexer.forgottenPaths.insert(key);
            indexer.revivedPaths.remove(key);
            std::optional<QString> id;
            bool own = false;
            // The path index wins over the received ids. Only an id found there is searched for
            // another holder below; a received copy goes straight to deletion.
            if (const auto it = indexer.pathIndex.constFind(key); it != indexer.pathIndex.constEnd()) {
                id = it.value();
                own = true;
            } else if (const auto r = received.constFind(key); r != received.constEnd()) {
                id = r.value();
            }
            // This must come before the search for another holder, which would otherwise find the
            // very path being removed. If A and B hold the same song and both are selected, A
            // finds B and may hand its record over; B then finds nobody and the track is deleted.
            indexer.pathIndex.remove(key);
            store.localSet(base_keys::kScan + key, std::nullopt);
            if (!id) continue;
            std::optional<QString> other;
            if (own) {
                for (auto it = indexer.pathIndex.cbegin(); it != indexer.pathIndex.cend(); ++it) {
                    if (it.value() == *id) {
                        other = it.key();
                        break;
                    }
                }
            }
            if (!other) {
                try {
                    // A refusal is caught for this song alone, so the transaction goes on with the
                    // others. The files are unregistered either way, unlike in forgetMissing(),
                    // which skips a refused id.
                    store.songs().deleteTrack(*id, trashFiles);
                    _peerTrash.markSeen(store.songs().canonicalTrackId(*id));
                } catch (const StateError&) {
                    // refused: the track stays
                }
                files.unregisterAll(*id);
                continue;
            }
            // Another library file still holds the song: its record moves there.
            const auto record = files.record(*id);
            std::optional<Json> cache;
            // The other file's hash and size come from its scan entry, so the file does not have
            // to be read within the transaction.
            if (const auto text = store.localGet(base_keys::kScan + *other)) cache = PeerTrash::decode(*text);
            const Track* holder = nullptr;
            for (const Track& song : library) {
                if (pathKey(song.path) == *other) {
                    holder = &song;
                    break;
                }
            }
            // The record moves only when it points at the removed path; one that names a different
            // file stays as it is. Without a scan entry or a library track for the other file
            // there is nothing to register, and the record is left alone.
            if (!record || pathKey(record->path) != key || !cache || !holder) continue;
            const auto hash = textAt(*cache, "fileHash");
            const auto size = jsonInt(*cache, "size");
            if (!hash || !size) continue;
            files.registerOwned(*id, holder->path, *hash, *size);
        }
    });
    // Raised after the transaction and before the notification, so a listener that asks for
    // missing tracks does not get the old list.
    ++_stack.selectionVersion;
    _stack.notifyChanged();
}

// Answers paths in the order of the selection. If A and B share an id and only A is selected,
// nothing is listed for it, because B still needs those files. If both are selected, the song's
// remaining files are listed.
QStringList LibraryRemoval::extraTrashPaths(const QStringList& selectedKeys,
                                            const std::function<QStringList(const QString& id)>& filesOf,
                                            const QHash<QString, QString>& pathIndex,
                                            const QHash<QString, QString>& received) {
    const QSet<QString> selected(selectedKeys.begin(), selectedKeys.end());
    QStringList out;
    QSet<QString> listed;
    for (const QString& key : selectedKeys) {
        std::optional<QString> id;
        bool own = false;
        if (const auto it = pathIndex.constFind(key); it != pathIndex.constEnd()) {
            id = it.value();
            own = true;
        } else if (const auto r = received.constFind(key); r != received.constEnd()) {
            id = r.value();
        }
        if (!id) continue;
        if (own) {
            bool stillUsed = false;
            for (auto it = pathIndex.cbegin(); it != pathIndex.cend(); ++it) {
                // Only holders outside the selection count, since the selected ones are going away
                // too.
                if (it.value() == *id && !selected.contains(it.key())) {
                    stillUsed = true;
                    break;
                }
            }
            if (stillUsed) continue;
        }
        for (const QString& path : filesOf(*id)) {
            const QString k = pathKey(path);
            // The selection is compared by path key and repeats by plain path. The second test
            // matters when two selected files share an id, because filesOf then answers the same
            // files twice.
            if (selected.contains(k) || listed.contains(path)) continue;
            listed.insert(path);
            out.append(path);
        }
    }
    return out;
}

QStringList LibraryRemoval::extraFilesToTrash(const QList<Track>& tracks) {
    if (!_stack.started) return {};
    FileLibrary& files = _stack.files();
    QStringList selected;
    for (const Track& track : tracks) selected.append(pathKey(track.path));
    // The callback gives recorded copies first, then lyrics files, and the rule keeps that order.
    return extraTrashPaths(
        selected,
        [&files](const QString& id) {
            QStringList paths;
            for (const auto& record : files.filesOf(id)) paths.append(record.path);
            for (const QString& lyrics : files.lyricsFilesOf(id)) paths.append(lyrics);
            return paths;
        },
        _indexer.pathIndex, _links.selections().receivedIds());
}

void LibraryRemoval::forgetMissing(const QList<Track>& placeholders) {
    if (!_stack.started) return;
    SyncStore& store = _stack.store();
    FileLibrary& files = _stack.files();
    store._tx([&] {
        for (const Track& placeholder : placeholders) {
            const auto id = missingSyncId(placeholder);
            if (!id) continue;
            try {
                store.songs().deleteTrack(*id);
            } catch (const StateError&) {
                // A refused deletion leaves the track's file registrations in place and does not
                // mark it as seen.
                continue;
            }
            _peerTrash.markSeen(store.songs().canonicalTrackId(*id));
            files.unregisterAll(*id);
        }
    });
    ++_stack.selectionVersion;
    _stack.notifyChanged();
}

QList<Track> LibraryRemoval::missingTracks() {
    if (!_stack.started) return {};
    // _missingVersion starts empty, so the first call never matches and builds the list.
    if (_missingVersion == _stack.selectionVersion) return _missingCache;
    SyncStore& store = _stack.store();
    const QSet<QString>& sendable = _links.selections().sendableIds();
    const auto replaced = _stack.files().replacedIds();
    QList<Track> out;
    for (const auto& track : store.songs().tracks()) {
        if (sendable.contains(track.id) || (replaced && replaced->count(track.id))) continue;
        std::optional<QString> title = track.title();
        // A blank title counts as none. With "Rock/a.mp3" as relPath the placeholder is then
        // called "a.mp3"; without relPath it has no title.
        if (!title || title->trimmed().isEmpty()) {
            const auto rel = textAt(track.fields, "relPath");
            title = rel ? std::optional<QString>(lastPart(*rel)) : std::nullopt;
        }
        out.append(missingTrack(textAt(track.fields, "album"), track.artist(), track.durationMs(),
                                track.format(), track.id, title));
    }
    _missingCache = out;
    _missingVersion = _stack.selectionVersion;
    return out;
}

bool LibraryRemoval::canReclaim(const Track& placeholder,
                                const std::map<QString, std::set<QString>>& expectedSources,
                                const std::set<QString>& wantedHere) {
    if (!_stack.started) return false;
    const auto id = missingSyncId(placeholder);
    if (!id) return false;
    SyncStore& store = _stack.store();
    // The liveness check and both lookups use the canonical id, so a placeholder made under
    // another id of the same track still matches.
    const QString canonical = store.songs().canonicalTrackId(*id);
    if (!store.songs().isTrackLive(canonical) || !wantedHere.count(canonical)) return false;
    const auto it = expectedSources.find(canonical);
    // No entry and an empty set of sources mean the same: no device is expected to send the file,
    // so asking for it makes sense.
    return it == expectedSources.end() || it->second.empty();
}

int LibraryRemoval::reclaimTracks(const QList<Track>& placeholders) {
    if (!_stack.started) return 0;
    int count = 0;
    for (const Track& placeholder : placeholders) {
        const auto id = missingSyncId(placeholder);
        if (!id) continue;
        try {
            _stack.files().reclaim(_stack.store().songs().canonicalTrackId(*id));
            // Reached only when reclaim() did not throw, so refused songs are not counted.
            ++count;
        } catch (const StateError&) {
            // a deleted song, or this device is not a base
        }
    }
    // Listeners are told even when nothing was accepted, but a round runs only for at least one
    // accepted song.
    _stack.notifyChanged();
    if (count > 0) _links.runRoundSoon();
    return count;
}

qint64 LibraryRemoval::reclaimBytes(const QList<Track>& placeholders) {
    if (!_stack.started) return 0;
    SyncStore& store = _stack.store();
    qint64 total = 0;
    for (const Track& placeholder : placeholders) {
        const auto id = missingSyncId(placeholder);
        if (!id) continue;
        // An unknown track or size adds 0, so sizes of 300, unknown and 200 give 500. The sum is
        // then a lower figure than what may arrive.
        if (const auto track = store.songs().track(store.songs().canonicalTrackId(*id))) total += track->size().value_or(0);
    }
    return total;
}

void LibraryRemoval::cancelReclaim(const QList<Track>& placeholders) {
    if (!_stack.started) return;
    SyncStore& store = _stack.store();
    for (const Track& placeholder : placeholders) {
        const auto id = missingSyncId(placeholder);
        // Uses the canonical id, the same form reclaimTracks() passes on. Clearing an entry that
        // does not exist needs no check here.
        if (id) store.localSet(base_keys::kReclaim + store.songs().canonicalTrackId(*id), std::nullopt);
    }
    _stack.notifyChanged();
}

std::set<QString> LibraryRemoval::reclaimPendingIds() {
    if (!_stack.started) return {};
    return _stack.files().reclaimPending();
}

QStringList LibraryRemoval::trashWaitingLines() {
    QStringList lines;
    if (!_stack.started) return lines;
    SyncStore& store = _stack.store();
    for (const auto& [id, path] : _peerTrash.waiting()) {
        const auto track = store.songs().track(id);
        // The store may no longer know the track. Title and artist are then both empty, and the
        // line is the file name alone.
        QString title = track ? track->title().value_or(QString()).trimmed() : QString();
        if (title.isEmpty()) title = lastPart(path);
        const QString artist = track ? track->artist().value_or(QString()).trimmed() : QString();
        lines.append(artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist);
    }
    return lines;
}

}  // namespace orlun
