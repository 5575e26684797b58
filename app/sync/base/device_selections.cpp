/*
 * Answers which songs each paired device wants, is offered, withholds or has received, and writes
 * the user's choices back to the store. A track is first resolved to a sync id through syncIdOf or
 * the path index, and ids are generally turned into canonical ids before sets are compared, so
 * merged songs count as one. The wanted sets are cached under the stack's selectionVersion, which
 * the setters raise through selectionChanged. Deliveries are cached per peer beside their stored
 * JSON form. Most queries return an empty result until the stack has started.
 */
#include "sync/base/device_selections.h"

#include "core/json.h"
#include "core/path_key.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_stack.h"

#include "library/track.h"
#include "sync/base/base_keys.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/store_keys.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

namespace {

// Paths with this prefix carry the sync id directly after it instead of naming a file.
const QString kMissingPrefix = QStringLiteral("orlun-missing:");

}  // namespace

DeviceSelections::DeviceSelections(SyncStack& stack, LibraryIndexer& indexer) : _stack(stack), _indexer(indexer) {}

// ---- per song ----

std::optional<QString> DeviceSelections::syncIdOf(const Track& track) {
    // The prefix is tested first because the rest is an id, not a path to normalise. Next comes
    // the index of this device's library, then the received files; a track found in none of them
    // has no sync id.
    if (track.path.startsWith(kMissingPrefix)) return track.path.mid(kMissingPrefix.size());
    const QString key = pathKey(track.path);
    if (const auto it = _indexer.pathIndex.constFind(key); it != _indexer.pathIndex.cend()) return it.value();
    const auto& received = receivedIds();
    if (const auto it = received.constFind(key); it != received.cend()) return it.value();
    return std::nullopt;
}

std::optional<bool> DeviceSelections::wantedOn(const Track& track, const QString& peerId) {
    if (!_stack.started) return std::nullopt;
    const auto syncId = syncIdOf(track);
    // No value means the question cannot be answered for this track, which callers can tell apart
    // from a plain "not wanted".
    if (!syncId) return std::nullopt;
    // wantedOf holds canonical ids, so the lookup has to use one too; a raw id of a merged song
    // would be missed.
    return wantedOf(peerId).contains(_stack.store().songs().canonicalTrackId(*syncId));
}

std::optional<bool> DeviceSelections::keepsHere(const Track& track) {
    if (!_stack.started) return std::nullopt;
    const auto it = _indexer.pathIndex.constFind(pathKey(track.path));
    // This goes by the path index alone, so a track that syncIdOf would find just among the
    // received files gives no value here.
    if (it == _indexer.pathIndex.cend()) return std::nullopt;
    return !_stack.store().selection().isExcludedHere(_stack.store().songs().canonicalTrackId(it.value()));
}

QStringList DeviceSelections::chosenPlaylistsWith(const Track& track, const QString& peerId) {
    QStringList out;
    if (!_stack.started) return out;
    const auto syncId = syncIdOf(track);
    if (!syncId) return out;
    const QString id = _stack.store().songs().canonicalTrackId(*syncId);
    const bool all = _stack.store().selection().selectionMode(peerId) == SelectionMode::all;
    const auto selections = _stack.store().selection().selections(peerId);
    const auto chosenIt = selections.find(QStringLiteral("playlist"));
    // An empty map that lives as long as the reference below, so a peer without playlist choices
    // needs no separate branch.
    const std::map<QString, bool> none;
    const auto& chosen = chosenIt == selections.end() ? none : chosenIt->second;
    for (const auto& playlist : _stack.store().lists().playlists()) {
        const auto entry = chosen.find(playlist.id);
        // In "all" mode a playlist counts unless its entry is false; otherwise it counts only with
        // an entry that is true. A playlist without an entry is therefore picked in the first case
        // and skipped in the second.
        const bool picked = all ? (entry == chosen.end() || entry->second) : (entry != chosen.end() && entry->second);
        if (!picked) continue;
        for (const auto& row : _stack.store().lists().rows(playlist.id)) {
            const auto trackField = row.fields.find("track");
            if (trackField == row.fields.end() || !trackField->is_string()) continue;
            // Rows may hold an id from before a merge, so each is made canonical before the
            // comparison.
            if (_stack.store().songs().canonicalTrackId(toQ(trackField->get<std::string>())) == id) {
                out.append(playlist.name());
                // Stopping at the first match lists the playlist once, even if the song is in it
                // twice.
                break;
            }
        }
    }
    return out;
}

std::vector<Peer> DeviceSelections::basesExcluding(const Track& track) {
    std::vector<Peer> out;
    if (!_stack.started) return out;
    const auto it = _indexer.pathIndex.constFind(pathKey(track.path));
    if (it == _indexer.pathIndex.cend()) return out;
    // The store's answer can cover devices beyond the paired computers, so it is used as a filter
    // over pairedBases.
    const std::set<QString> excluding = _stack.store().selection().devicesExcluding(_stack.store().songs().canonicalTrackId(it.value()));
    for (auto& peer : _stack.node().pairedBases()) {
        if (excluding.contains(peer.deviceId)) out.push_back(std::move(peer));
    }
    return out;
}

std::vector<Peer> DeviceSelections::withholdingPeers(const Track& track) {
    std::vector<Peer> out;
    if (!_stack.started) return out;
    const auto syncId = syncIdOf(track);
    if (!syncId) return out;
    const QString id = _stack.store().songs().canonicalTrackId(*syncId);
    for (auto& peer : _stack.node().book().all()) {
        auto cached = _withheldCache.find(peer.deviceId);
        // Each peer's list is read once and kept, even when it is empty, so checking many songs
        // does not read it again for every one.
        if (cached == _withheldCache.end()) {
            std::set<QString> ids;
            try {
                for (const QString& withheld : _stack.files().withheldBy(peer.deviceId)) {
                    ids.insert(_stack.store().songs().canonicalTrackId(withheld));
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

const std::set<QString>& DeviceSelections::wantedOf(const QString& peerId) {
    // A static empty set lets the function return a reference even when sync has not started.
    static const std::set<QString> kNone;
    if (!_stack.started) return kNone;
    // One version covers all peers, so any selection change drops every cached set. A returned
    // reference should not be held across such a change or a forgetPeer call.
    if (_wantedVersion != _stack.selectionVersion) {
        _wantedCache.clear();
        _wantedVersion = _stack.selectionVersion;
    }
    auto it = _wantedCache.find(peerId);
    if (it == _wantedCache.end()) {
        std::set<QString> ids;
        // Two wanted ids that were merged into one song end up as a single entry, which keeps the
        // counts in sendableSummary right.
        for (const QString& id : _stack.store().selection().wantedTracks(peerId)) ids.insert(_stack.store().songs().canonicalTrackId(id));
        it = _wantedCache.emplace(peerId, std::move(ids)).first;
    }
    return it->second;
}

std::pair<qint64, int> DeviceSelections::sendableSummary(const QString& peerId) {
    qint64 bytes = 0;
    int count = 0;
    if (!_stack.started) return {bytes, count};
    const auto& sendable = sendableIds();
    for (const QString& id : wantedOf(peerId)) {
        if (!sendable.contains(id)) continue;
        ++count;
        // A song of unknown size still counts as one song but adds 0 bytes.
        bytes += _sizeById.value(id, 0);
    }
    return {bytes, count};
}

DeviceSelections::GiveSummary DeviceSelections::giveSummary(const QString& peerId) {
    GiveSummary summary;
    if (!_stack.started) return summary;
    // The count and size come from this filter, applied to the songs this device can send; the
    // mode and selections below affect just the `all` flag.
    const auto give = _stack.files().giveFilter(peerId);
    for (const QString& id : sendableIds()) {
        if (!give(id)) continue;
        ++summary.count;
        summary.bytes += _sizeById.value(id, 0);
    }
    const auto selections = _stack.files().giveSelections(peerId);
    const auto listed = [&](const char* kind) {
        const auto it = selections.find(QLatin1String(kind));
        return it != selections.end() && !it->second.empty();
    };
    // Any track or playlist entry, whatever its value, clears the flag. "All" mode with a single
    // playlist entry therefore reports `all` as false.
    summary.all = _stack.files().giveMode(peerId) == SelectionMode::all && !listed("track") && !listed("playlist");
    return summary;
}

HeldBack DeviceSelections::heldBackBy(const QString& peerId) { return _stack.started ? _stack.transfer().heldBackBy(peerId) : HeldBack{}; }

std::set<QString> DeviceSelections::removedOnSave(const std::set<QString>& delivered, const std::set<QString>& newSelection,
                                          const std::set<QString>& wantedNow) {
    std::set<QString> out;
    // A song is removed if it is wanted now, was delivered and is absent from the new selection.
    // With A, B and C wanted, A and B delivered and A newly selected, the result is B; C had not
    // arrived, so there is nothing to remove. The three sets must use the same form of id.
    for (const QString& id : wantedNow) {
        if (delivered.contains(id) && !newSelection.contains(id)) out.insert(id);
    }
    return out;
}

std::set<QString> DeviceSelections::removedFromPhone(const QString& peerId, const std::set<QString>& newSelection) {
    if (!_stack.started) return {};
    std::set<QString> sent;
    // Stored deliveries and the caller's selection may use ids from before a merge. Both are made
    // canonical to match wantedOf; otherwise a kept song could be listed as removed.
    for (const auto& [id, hash] : delivered(peerId)) sent.insert(_stack.store().songs().canonicalTrackId(id));
    std::set<QString> selection;
    for (const QString& id : newSelection) selection.insert(_stack.store().songs().canonicalTrackId(id));
    return removedOnSave(sent, selection, wantedOf(peerId));
}

int DeviceSelections::baseWantedCount() { return _stack.started ? int(_stack.transfer().wantedHere().size()) : 0; }

std::set<QString> DeviceSelections::wantedHereIds() { return _stack.started ? _stack.transfer().wantedHere() : std::set<QString>{}; }

std::map<QString, std::set<QString>> DeviceSelections::expectedSourcesOf(const QList<Track>& tracks) {
    if (!_stack.started) return {};
    std::vector<QString> ids;
    for (const Track& track : tracks) {
        // Tracks without a sync id are left out of the question.
        if (const auto id = syncIdOf(track)) ids.push_back(*id);
    }
    return _stack.transfer().expectedSourcesOf(ids);
}

// ---- deliveries ----

std::map<QString, QString>& DeviceSelections::delivered(const QString& peerId) {
    // The stored text is read on the first use per peer; later calls get the map in memory, which
    // noteDelivered changes together with the store. Callers must make sure the store is open.
    auto it = _delivered.find(peerId);
    if (it != _delivered.end()) return it->second;
    std::map<QString, QString> map;
    const auto text = _stack.store().localGet(base_keys::kDelivered + peerId);
    // Missing or unparsable text gives an empty map, so the peer counts as having received
    // nothing.
    const auto json = text ? jsonParse(text->toUtf8()) : std::nullopt;
    if (json && json->is_object()) {
        for (const auto& [id, hash] : json->items()) {
            // Each entry maps a song id to the hash of the file that was delivered. Entries whose
            // hash is not a string are skipped.
            if (hash.is_string()) map[toQ(id)] = toQ(hash.get<std::string>());
        }
    } else if (json && json->is_array()) {
        // The older form lists ids: each stands for the file the track has now.
        for (const auto& id : *json) {
            if (!id.is_string()) continue;
            const QString root = _stack.store().songs().canonicalTrackId(toQ(id.get<std::string>()));
            const auto record = _stack.store().songs().track(root);
            map[root] = record ? record->fileHash().value_or(QString()) : QString();
        }
    }
    return _delivered.emplace(peerId, std::move(map)).first->second;
}

void DeviceSelections::noteDelivered(const QString& peerId, const QString& canonicalId) {
    auto& map = delivered(peerId);
    const auto record = _stack.store().songs().track(canonicalId);
    // The hash is the one the song has at this moment, or an empty string if it has no record or
    // no hash. A repeated delivery overwrites the earlier hash.
    map[canonicalId] = record ? record->fileHash().value_or(QString()) : QString();
    Json json = Json::object();
    // The whole map is written again, which also turns a list in the older form into the object
    // form.
    for (const auto& [id, hash] : map) json[toStd(id)] = toStd(hash);
    _stack.store().localSet(base_keys::kDelivered + peerId, QString::fromUtf8(jsonDump(json)));
}

bool DeviceSelections::deliveredTo(const Track& track, const QString& peerId) {
    if (!_stack.storeOpen()) return false;
    const auto syncId = syncIdOf(track);
    if (!syncId) return false;
    const QString id = _stack.store().songs().canonicalTrackId(*syncId);
    const auto& map = delivered(peerId);
    const auto it = map.find(id);
    if (it == map.end()) return false;
    const auto record = _stack.store().songs().track(id);
    // Delivered means the peer got the file the song has now. If "h1" was noted and the song's
    // hash is now "h2", this is false until the new file is noted. Two empty hashes count as
    // equal.
    return it->second == (record ? record->fileHash().value_or(QString()) : QString());
}

void DeviceSelections::forgetPeer(const QString& peerId) {
    // This clears memory and not the stored record, which DevicePairing::unpair clears itself.
    // Clearing just one would leave either the old map in use or the old text to be loaded again.
    _delivered.erase(peerId);
    _wantedCache.erase(peerId);
    _withheldCache.erase(peerId);
}

// ---- actions ----

void DeviceSelections::setWantedOn(const QList<Track>& tracks, const QString& peerId, bool wanted) {
    if (!_stack.started) return;
    // The whole list is written in one transaction, and the change is announced once after it.
    _stack.store()._tx([&] {
        const auto selections = _stack.store().selection().selections(peerId);
        const auto explicitIt = selections.find(QStringLiteral("track"));
        const std::map<QString, bool> none;
        const auto& explicitSel = explicitIt == selections.end() ? none : explicitIt->second;
        for (const Track& track : tracks) {
            const auto syncId = syncIdOf(track);
            if (!syncId) continue;
            const QString root = _stack.store().songs().canonicalTrackId(*syncId);
            // There are three states: an explicit yes, an explicit no, or no choice for this song.
            // The canonical id is looked up first, then the track's own id, under which an older
            // choice may be stored.
            std::optional<bool> current;
            if (const auto it = explicitSel.find(root); it != explicitSel.end()) {
                current = it->second;
            } else if (const auto old = explicitSel.find(*syncId); old != explicitSel.end()) {
                current = old->second;
            }
            if (wanted) {
                if (current == true) continue;
                // A song already wanted without a choice of its own, for example through a
                // playlist, needs no explicit yes. An explicit no does not stop here and is
                // overwritten.
                if (!current && wantedOf(peerId).contains(root)) continue;
            } else if (current == false) {
                continue;
            }
            _stack.store().selection().setTrackSelection(*syncId, wanted, peerId);
        }
    });
    selectionChanged();
}

void DeviceSelections::setKeepHere(const QList<Track>& tracks, bool keep) {
    if (!_stack.started) return;
    _stack.store()._tx([&] {
        for (const Track& track : tracks) {
            const auto it = _indexer.pathIndex.constFind(pathKey(track.path));
            if (it == _indexer.pathIndex.cend()) continue;
            // No peer is named here, so the choice applies to this device, and keepsHere reads it
            // back. Tracks missing from the path index are skipped above.
            _stack.store().selection().setTrackSelection(_stack.store().songs().canonicalTrackId(it.value()), keep);
        }
    });
    selectionChanged();
}

void DeviceSelections::selectionChanged() {
    ++_rebuildAsked;
    // Raising the version before notifying means that listeners calling wantedOf get a rebuilt
    // set. The setters come here even if every track was skipped.
    ++_stack.selectionVersion;
    _stack.notifyChanged();
}

}  // namespace orlun
