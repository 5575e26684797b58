// What each device gets: the songs each paired device wants, what this computer keeps,
// which songs have a file here to send, the summaries the selection editor shows, and the
// user's choices written into the store. The caches here follow selectionVersion.
#include "sync/base/sync_base.h"
#include "core/path_key.h"
#include "sync/base/library_indexer.h"

#include "library/track.h"
#include "sync/base/base_keys.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/store_keys.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

// ---- per song ----

std::optional<bool> SyncBase::wantedOn(const Track& track, const QString& peerId) {
    // No value means that sync cannot say: it has not started or has no id for the track. Both
    // sides of the lookup are canonical ids, since _wantedOf stores its set in that form; an id
    // that maps to another canonical one would otherwise miss.
    if (!_started) return std::nullopt;
    const auto syncId = syncIdOf(track);
    if (!syncId) return std::nullopt;
    return _wantedOf(peerId).contains(_store->songs().canonicalTrackId(*syncId));
}

// Asks the library index alone, where syncIdOf also covers received copies, so a track outside
// that index gets no value rather than false.
std::optional<bool> SyncBase::keepsHere(const Track& track) {
    if (!_started) return std::nullopt;
    const auto it = _indexer->pathIndex.constFind(pathKey(track.path));
    if (it == _indexer->pathIndex.cend()) return std::nullopt;
    return !_store->selection().isExcludedHere(_store->songs().canonicalTrackId(it.value()));
}

QStringList SyncBase::chosenPlaylistsWith(const Track& track, const QString& peerId) {
    QStringList out;
    if (!_started) return out;
    const auto syncId = syncIdOf(track);
    if (!syncId) return out;
    const QString id = _store->songs().canonicalTrackId(*syncId);
    const bool all = _store->selection().selectionMode(peerId) == SelectionMode::all;
    const auto selections = _store->selection().selections(peerId);
    const auto chosenIt = selections.find(QStringLiteral("playlist"));
    const std::map<QString, bool> none;
    const auto& chosen = chosenIt == selections.end() ? none : chosenIt->second;
    for (const auto& playlist : _store->lists().playlists()) {
        const auto entry = chosen.find(playlist.id);
        // In mode all a playlist is picked unless its entry says false; otherwise it needs an
        // entry that says true. With entries {A: false, B: true} and a third playlist C, mode all
        // picks B and C, any other mode B alone.
        const bool picked = all ? (entry == chosen.end() || entry->second) : (entry != chosen.end() && entry->second);
        if (!picked) continue;
        for (const auto& row : _store->lists().rows(playlist.id)) {
            const auto trackField = row.fields.find("track");
            if (trackField == row.fields.end() || !trackField->is_string()) continue;
            // Rows can hold an id that now maps to another canonical one, so the row's id is
            // resolved before comparing. Stopping at the first match lists a playlist once even if
            // it holds the song twice.
            if (_store->songs().canonicalTrackId(toQ(trackField->get<std::string>())) == id) {
                out.append(playlist.name());
                break;
            }
        }
    }
    return out;
}

std::vector<Peer> SyncBase::basesExcluding(const Track& track) {
    std::vector<Peer> out;
    if (!_started) return out;
    const auto it = _indexer->pathIndex.constFind(pathKey(track.path));
    if (it == _indexer->pathIndex.cend()) return out;
    const std::set<QString> excluding = _store->selection().devicesExcluding(_store->songs().canonicalTrackId(it.value()));
    for (auto& peer : pairedBases()) {
        if (excluding.contains(peer.deviceId)) out.push_back(std::move(peer));
    }
    return out;
}

std::vector<Peer> SyncBase::withholdingPeers(const Track& track) {
    std::vector<Peer> out;
    if (!_started) return out;
    const auto syncId = syncIdOf(track);
    if (!syncId) return out;
    const QString id = _store->songs().canonicalTrackId(*syncId);
    for (auto& peer : _node->book().all()) {
        auto cached = _withheldCache.find(peer.deviceId);
        // A peer's withheld list is read on the first question about it and kept as canonical ids,
        // so asking for many tracks reads it once. A planned transfer event for the peer calls
        // forgetWithheld.
        if (cached == _withheldCache.end()) {
            std::set<QString> ids;
            try {
                for (const QString& withheld : _files->withheldBy(peer.deviceId)) {
                    ids.insert(_store->songs().canonicalTrackId(withheld));
                }
            } catch (const std::exception&) {
                // an unreadable list withholds nothing
            }
            cached = _withheldCache.emplace(peer.deviceId, std::move(ids)).first;
        }
        if (cached->second.contains(id)) out.push_back(std::move(peer));
    }
    return out;
}

// ---- per device ----

const std::set<QString>& SyncBase::_wantedOf(const QString& peerId) {
    static const std::set<QString> kNone;
    if (!_started) return kNone;
    // One version covers the sets of all peers: after a selection change the next call drops them
    // all, and each is rebuilt when asked for. That clear destroys the sets, so a returned
    // reference must not be kept across a selection change.
    if (_wantedVersion != _selectionVersion) {
        _wantedCache.clear();
        _wantedVersion = _selectionVersion;
    }
    auto it = _wantedCache.find(peerId);
    if (it == _wantedCache.end()) {
        std::set<QString> ids;
        for (const QString& id : _store->selection().wantedTracks(peerId)) ids.insert(_store->songs().canonicalTrackId(id));
        it = _wantedCache.emplace(peerId, std::move(ids)).first;
    }
    return it->second;
}

std::pair<qint64, int> SyncBase::sendableSummary(const QString& peerId) {
    qint64 bytes = 0;
    int count = 0;
    if (!_started) return {bytes, count};
    const auto& sendable = sendableIds();
    for (const QString& id : _wantedOf(peerId)) {
        if (!sendable.contains(id)) continue;
        ++count;
        bytes += _sizeById.value(id, 0);
    }
    return {bytes, count};
}

SyncBase::GiveSummary SyncBase::giveSummary(const QString& peerId) {
    GiveSummary summary;
    if (!_started) return summary;
    const auto give = _files->giveFilter(peerId);
    for (const QString& id : sendableIds()) {
        if (!give(id)) continue;
        ++summary.count;
        summary.bytes += _sizeById.value(id, 0);
    }
    const auto selections = _files->giveSelections(peerId);
    const auto listed = [&](const char* kind) {
        const auto it = selections.find(QLatin1String(kind));
        return it != selections.end() && !it->second.empty();
    };
    // A stored track or playlist entry, whatever its value, ends the plain "all": mode all with a
    // single playlist entry reports all = false, even if the count covers every sendable song.
    summary.all = _files->giveMode(peerId) == SelectionMode::all && !listed("track") && !listed("playlist");
    return summary;
}

HeldBack SyncBase::heldBackBy(const QString& peerId) { return _started ? _transfer->heldBackBy(peerId) : HeldBack{}; }

// Walks the songs wanted now, so a delivered song that is already unwanted is not reported. With
// wantedNow {a, b, c}, delivered {a, b} and newSelection {b, c} the result is {a}: b stays
// selected and c was not delivered. All three sets must hold canonical ids.
std::set<QString> SyncBase::removedOnSave(const std::set<QString>& delivered, const std::set<QString>& newSelection,
                                          const std::set<QString>& wantedNow) {
    std::set<QString> out;
    for (const QString& id : wantedNow) {
        if (delivered.contains(id) && !newSelection.contains(id)) out.insert(id);
    }
    return out;
}

std::set<QString> SyncBase::removedFromPhone(const QString& peerId, const std::set<QString>& newSelection) {
    if (!_started) return {};
    std::set<QString> delivered;
    for (const auto& [id, hash] : _loadDelivered(peerId)) delivered.insert(_store->songs().canonicalTrackId(id));
    std::set<QString> selection;
    for (const QString& id : newSelection) selection.insert(_store->songs().canonicalTrackId(id));
    return removedOnSave(delivered, selection, _wantedOf(peerId));
}

int SyncBase::baseWantedCount() { return _started ? int(_transfer->wantedHere().size()) : 0; }

std::set<QString> SyncBase::wantedHereIds() { return _started ? _transfer->wantedHere() : std::set<QString>{}; }

std::map<QString, std::set<QString>> SyncBase::expectedSourcesOf(const QList<Track>& tracks) {
    if (!_started) return {};
    std::vector<QString> ids;
    for (const Track& track : tracks) {
        if (const auto id = syncIdOf(track)) ids.push_back(*id);
    }
    return _transfer->expectedSourcesOf(ids);
}

// ---- actions ----

void SyncBase::setWantedOn(const QList<Track>& tracks, const QString& peerId, bool wanted) {
    if (!_started) return;
    // The version is raised after the loop, so _wantedOf answers from one cached set for all
    // tracks instead of rebuilding it after each write.
    _store->_tx([&] {
        const auto selections = _store->selection().selections(peerId);
        const auto explicitIt = selections.find(QStringLiteral("track"));
        const std::map<QString, bool> none;
        const auto& explicitSel = explicitIt == selections.end() ? none : explicitIt->second;
        for (const Track& track : tracks) {
            const auto syncId = syncIdOf(track);
            if (!syncId) continue;
            const QString root = _store->songs().canonicalTrackId(*syncId);
            std::optional<bool> current;
            // A choice stored under the canonical id wins; one stored under the track's own id
            // counts when there is none.
            if (const auto it = explicitSel.find(root); it != explicitSel.end()) {
                current = it->second;
            } else if (const auto old = explicitSel.find(*syncId); old != explicitSel.end()) {
                current = old->second;
            }
            // Wanting a song writes nothing when true is already stored, or when the song is
            // wanted without an entry of its own; a stored false is overwritten. Unwanting is
            // written unless false is already stored, even for a song not wanted at the moment.
            if (wanted) {
                if (current == true) continue;
                if (!current && _wantedOf(peerId).contains(root)) continue;
            } else if (current == false) {
                continue;
            }
            _store->selection().setTrackSelection(*syncId, wanted, peerId);
        }
    });
    selectionChanged();
}

void SyncBase::setKeepHere(const QList<Track>& tracks, bool keep) {
    if (!_started) return;
    _store->_tx([&] {
        for (const Track& track : tracks) {
            const auto it = _indexer->pathIndex.constFind(pathKey(track.path));
            if (it == _indexer->pathIndex.cend()) continue;
            _store->selection().setTrackSelection(_store->songs().canonicalTrackId(it.value()), keep);
        }
    });
    selectionChanged();
}

void SyncBase::chooseBaseFiles(const QString& peerId, bool keep) {
    if (_store && _store->isOpen()) {
        // The choice is stored even before sync has started, as long as the store is open. A
        // refusal is written as "0", which keeps it apart from a choice not yet made.
        _store->localSet(base_keys::kBaseChosen + peerId, keep ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (_started) _transfer->setMirrorFrom(peerId, keep);
    _applyHold(true);
    _notify();
    if (_started && !paused) startDetached(syncBasesNow());
}

// To be called after a write to the selection: without the new version _wantedOf would go on
// answering from its old sets. The version rises before the notice, so a listener that asks at
// once gets the new state.
void SyncBase::selectionChanged() {
    ++_selectionVersion;
    _notify();
}

}  // namespace orlun
