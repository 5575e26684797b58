/*
 * Reads and writes one device's song choices on one of two sides, picked by give(): the file
 * library and local keys for a peer with the role "base", selection records in the sync store
 * otherwise. data() builds a snapshot and reuses it while the store's change counter and the
 * library's song list stand still; stored() reads anew on each call. After an edit,
 * SyncSelectionWrites::between() works out the differences and write() applies them and announces
 * the change. Methods that use the sync stack first check that the service still exists and has
 * started.
 */
#include "ui/sync/sync_selection_store.h"

#include "library/media_library.h"
#include "sync/base/pace.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/transfer_keys.h"

namespace orlun {

namespace {

const QString kTrackKind = QStringLiteral("track");
const QString kPlaylistKind = QStringLiteral("playlist");

std::map<QString, bool> kindOf(const std::map<QString, std::map<QString, bool>>& selections, const QString& kind) {
    const auto it = selections.find(kind);
    // A kind with no stored picks gives an empty map, the same as a device without choices.
    return it == selections.end() ? std::map<QString, bool>{} : it->second;
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Only ids in `edited` are looked at. With a = true stored and a = true, b = false edited, the
// result is just (b, false): b is written although it is off, because nothing is stored for it.
void diffPicks(const std::map<QString, bool>& stored, const std::map<QString, bool>& edited,
               std::vector<std::pair<QString, bool>>& out) {
    for (const auto& [id, on] : edited) {
        const auto it = stored.find(id);
        if (it == stored.end() || it->second != on) out.emplace_back(id, on);
    }
}

}  // namespace

SyncSelectionWrites SyncSelectionWrites::between(const SyncSelectionChoice& stored, const SyncSelectionChoice& edited) {
    SyncSelectionWrites out;
    if (stored.mode != edited.mode) out.mode = edited.mode;
    diffPicks(stored.playlists, edited.playlists, out.playlists);
    diffPicks(stored.tracks, edited.tracks, out.tracks);
    return out;
}

SyncSelectionStore::SyncSelectionStore(SyncBase& base, MediaLibrary* library, QString deviceId)
    : _base(&base), _library(library), _deviceId(std::move(deviceId)) {}

std::optional<Peer> SyncSelectionStore::peer() const {
    if (!_base || !_base->stack().started || _deviceId.isEmpty()) return std::nullopt;
    return _base->stack().node().book().byId(_deviceId);
}

std::vector<Peer> SyncSelectionStore::peers() const {
    if (!_base || !_base->stack().started) return {};
    return _base->stack().node().book().all();
}

bool SyncSelectionStore::give() const {
    const auto p = peer();
    // A device that is not found also gives false, so stored() and write() then take the phone
    // side.
    return p && p->role == QLatin1String("base");
}

const SyncSelectionData& SyncSelectionStore::data() {
    if (!_base || !_base->stack().started) {
        // A new object is made instead of emptying the old one, since holders of kept() may still
        // point into it. Clearing _fresh forces a full take once sync runs again.
        _data = std::make_shared<SyncSelectionData>();
        _fresh = false;
        return *_data;
    }
    SyncStore& store = _base->stack().store();
    const QList<Track>* songs = _library ? &_library->tracks() : nullptr;
    // The buffer address and the count stand in for comparing the songs one by one; constData()
    // reads the address without detaching the shared list.
    const void* songsAt = songs ? static_cast<const void*>(songs->constData()) : nullptr;
    const qsizetype songCount = songs ? songs->size() : 0;
    if (!_fresh || _counterAt != store.changeCounter() || _songsAt != songsAt || _songCount != songCount) {
        SyncSelectionData data;
        const auto tracks = store.songs().tracks();
        data.trackIds.reserve(tracks.size());
        data.all.reserve(qsizetype(tracks.size()));
        for (const auto& track : tracks) {
            data.trackIds.push_back(track.id);
            data.all.insert(track.id);
            if (const auto size = track.size()) data.sizes.insert(track.id, *size);
        }
        for (const auto& playlist : store.lists().playlists()) {
            SyncSelectionPlaylist entry{playlist.id, playlist.name(), store.lists().playlistTrackIds(playlist.id), 0};
            for (const QString& id : entry.trackIds) {
                // Sizes come from the map filled above, and an id missing there is looked up in
                // the store singly. A song with no known size adds 0 to the playlist's bytes but
                // stays in its track ids.
                const auto size = data.sizes.constFind(id);
                if (size != data.sizes.cend()) {
                    entry.bytes += size.value();
                } else if (const auto track = store.songs().track(id)) {
                    entry.bytes += track->size().value_or(0);
                }
            }
            data.playlists.push_back(std::move(entry));
        }
        data.index();
        // Stored picks of playlists that are gone still take their songs out.
        for (const auto& [id, on] : stored().playlists) {
            // Kept here are only playlists absent from the snapshot's live ones that the store can
            // still find; picks of ids unknown to the store are skipped.
            if (data.livePlaylist(id) || !store.lists().playlist(id)) continue;
            data.otherPlaylists.emplace(id, store.lists().playlistTrackIds(id));
        }
        if (songs) {
            data.songs.reserve(size_t(songs->size()));
            for (const Track& track : *songs) {
                const auto syncId = _base->selections().syncIdOf(track);
                // Library songs without a sync id are left out, as there is no id to store a pick
                // under.
                if (!syncId) continue;
                data.songs.push_back({track, store.songs().canonicalTrackId(*syncId)});
            }
        }
        // Shared by all instances, so two takes never carry the same generation, even from
        // different stores. Without a lock this relies on the main thread rule.
        static qint64 takes = 0;
        data.generation = ++takes;
        // The pointer is replaced, not the object behind it, so an older take lives on with its
        // holders. The values compared above are updated only now: if a read throws, the previous
        // take stays and the next call tries again.
        _data = std::make_shared<SyncSelectionData>(std::move(data));
        _counterAt = store.changeCounter();
        _songsAt = songsAt;
        _songCount = songCount;
        _fresh = true;
    }
    // This goes into the shared take on every call, also when the rest is reused, so holders of
    // kept() see the set change.
    _data->here = _base->selections().sendableIds();
    return *_data;
}

SyncSelectionChoice SyncSelectionStore::stored() {
    SyncSelectionChoice out;
    // While sync is stopped the answer is a default choice, which does not mean that the device
    // has nothing stored.
    if (!_base || !_base->stack().started) return out;
    if (give()) {
        FileLibrary& files = _base->stack().files();
        out.mode = files.giveMode(_deviceId);
        const auto selections = files.giveSelections(_deviceId);
        out.playlists = kindOf(selections, kPlaylistKind);
        out.tracks = kindOf(selections, kTrackKind);
    } else {
        SyncStore& store = _base->stack().store();
        out.mode = store.selection().selectionMode(_deviceId);
        const auto selections = store.selection().selections(_deviceId);
        out.playlists = kindOf(selections, kPlaylistKind);
        out.tracks = kindOf(selections, kTrackKind);
    }
    return out;
}

std::set<QString> SyncSelectionStore::removedFromPhone(const QSet<QString>& wanted) {
    if (!_base || !_base->stack().started) return {};
    return _base->selections().removedFromPhone(_deviceId, std::set<QString>(wanted.cbegin(), wanted.cend()));
}

QCoro::Task<qsizetype> SyncSelectionStore::write(SyncSelectionWrites writes) {
    // These locals replace the members for the rest of the coroutine. Neither `step` nor the code
    // after the wait uses `this`, so the page and its store may be gone while slices are still
    // being written.
    QPointer<SyncBase> base = _base;
    if (!base || !base->stack().started) co_return 0;
    const bool toComputer = give();
    const QString device = _deviceId;
    const qsizetype count = writes.size();
    // One index runs over the mode, then the playlists, then the tracks. With a mode, two
    // playlists and three tracks, count is 6 and playlistsEnd is 3: step 0 writes the mode, 1 and
    // 2 the playlists, 3 to 5 the tracks.
    const qsizetype playlistsEnd = (writes.mode ? 1 : 0) + qsizetype(writes.playlists.size());
    qsizetype written = 0;
    const auto step = [&](qsizetype i) {
        SyncStore& store = base->stack().store();
        if (writes.mode && i == 0) {
            if (toComputer) {
                base->stack().files().setGiveMode(device, *writes.mode);
            } else {
                store.selection().setSelectionMode(*writes.mode, device);
            }
        } else if (i < playlistsEnd) {
            const auto& [id, on] = writes.playlists[size_t(i - (writes.mode ? 1 : 0))];
            if (toComputer) {
                store.localSet(QLatin1String(transfer_keys::kGivePlaylist) + device + QLatin1Char('/') + id, flag(on));
            } else {
                store.selection().setPlaylistSelection(id, on, device);
            }
        } else {
            const auto& [id, on] = writes.tracks[size_t(i - playlistsEnd)];
            if (toComputer) {
                // The key is built with the canonical track id, the same form data() gives its
                // library songs; the phone side passes the id on as it is.
                store.localSet(QLatin1String(transfer_keys::kGiveTrack) + device + QLatin1Char('/') +
                                   store.songs().canonicalTrackId(id),
                               flag(on));
            } else {
                store.selection().setTrackSelection(id, on, device);
            }
        }
        ++written;
    };
    if (count > 0) {
        Pace pace;
        // The last argument lets the run find out between steps that sync stopped; its QPointer
        // turns null if the service is deleted.
        auto run = pacedBatches(base->stack().store(), count, pace, step, [base] { return base && base->stack().started; });
        co_await std::move(run);
    }
    // Sync may have stopped during the wait, so this is tested again. With no writes at all the
    // notice is still sent.
    if (base && base->stack().started) base->selections().selectionChanged();
    co_return written;
}

}  // namespace orlun
