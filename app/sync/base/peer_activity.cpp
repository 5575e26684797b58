// PeerActivity: the per-peer statistics, songs moving and failed, errors and notes.
#include "sync/base/peer_activity.h"

#include "core/json_field.h"
#include "sync/base/base_keys.h"
#include "sync/base/device_selections.h"
#include "sync/base/sync_stack.h"
#include "sync/node/peer.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transport/http_request.h"

namespace orlun {

namespace {

Json timeJson(const std::optional<QDateTime>& time) {
    if (!time) return nullptr;
    // The conversion matters for the format: Qt would write a UTC time with a trailing Z, a local
    // one without a zone.
    return toStd(time->toLocalTime().toString(Qt::ISODateWithMs));
}

std::optional<QDateTime> timeOf(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    const QString text = toQ(it->get<std::string>());
    // Local time without zone; three extra digits of microseconds may follow.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A refused text ending in ".123456" is tried again as ".123". The last three characters go
    // whatever they are, but the rest must still parse.
    if (!time.isValid() && text.size() > 3) time = QDateTime::fromString(text.chopped(3), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

// An absent key reads as 0, so saved statistics that lack a counter still load.
qint64 countOf(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end()) return 0;
    return jsonInt64(*it).value_or(0);
}

}  // namespace

Json PeerStats::toJson() const {
    Json json = Json::object();
    json["lastSync"] = timeJson(lastSync);
    json["lastSeen"] = timeJson(lastSeen);
    json["lastSent"] = lastSent;
    json["lastReceived"] = lastReceived;
    json["lastSentBytes"] = lastSentBytes;
    json["lastReceivedBytes"] = lastReceivedBytes;
    json["totalSent"] = totalSent;
    json["totalReceived"] = totalReceived;
    return json;
}

PeerStats PeerStats::fromJson(const Json& json) {
    PeerStats stats;
    if (!json.is_object()) return stats;
    stats.lastSync = timeOf(json, "lastSync");
    stats.lastSeen = timeOf(json, "lastSeen");
    stats.lastSent = countOf(json, "lastSent");
    stats.lastReceived = countOf(json, "lastReceived");
    stats.lastSentBytes = countOf(json, "lastSentBytes");
    stats.lastReceivedBytes = countOf(json, "lastReceivedBytes");
    stats.totalSent = countOf(json, "totalSent");
    stats.totalReceived = countOf(json, "totalReceived");
    return stats;
}

PeerActivity::PeerActivity(SyncStack& stack, DeviceSelections& selections) : _stack(stack), _selections(selections) {}

// ---- statistics ----

PeerStats& PeerActivity::statsOf(const QString& peerId) { return _stats[peerId]; }

// Looks the peer up with find instead of statsOf, so saving an unknown peer neither creates nor
// writes an empty entry. With the store closed the values stay in memory only.
void PeerActivity::saveStats(const QString& peerId) {
    const auto it = _stats.find(peerId);
    if (it == _stats.end() || !_stack.storeOpen()) return;
    _stack.store().localSet(base_keys::kStats + peerId, QString::fromUtf8(jsonDump(it->second.toJson())));
}

void PeerActivity::loadStats() {
    for (const auto& [key, value] : _stack.store().localList(base_keys::kStats)) {
        const auto json = jsonParse(value.toUtf8());
        // One unreadable entry is skipped and leaves its peer without loaded statistics; the other
        // peers still load.
        if (!json || !json->is_object()) continue;
        // The rest of the key after the prefix is the peer's id. A loaded entry replaces what
        // memory held for that peer.
        _stats[key.mid(base_keys::kStats.size())] = PeerStats::fromJson(*json);
    }
}

// The route is put ahead of the others and answers false even for a file request, so it only
// observes and does not claim the request. It captures this, so unwatchFileRequests must run
// before the object is destroyed.
void PeerActivity::watchFileRequests() {
    _fileRequestRoute = _stack.node().routes().prepend(
        [this](HttpRequest& request, const Peer& peer) -> QCoro::Task<bool> {
            if (request.path().startsWith(QLatin1String("/orlun/v1/files/"))) {
                statsOf(peer.deviceId).lastSeen = _stack.now();
            }
            co_return false;
        });
}

void PeerActivity::unwatchFileRequests() {
    if (_fileRequestRoute == 0) return;
    // The exchange sets the id back to 0 while handing over the old one, so a second call returns
    // early and removes nothing.
    _stack.node().routes().remove(std::exchange(_fileRequestRoute, 0));
}

void PeerActivity::seen(const QString& peerId) {
    statsOf(peerId).lastSeen = _stack.now();
    saveStats(peerId);
}

void PeerActivity::synced(const QString& peerId) {
    auto& stats = statsOf(peerId);
    stats.lastSync = _stack.now();
    stats.lastSeen = _stack.now();
    saveStats(peerId);
}

// The song sets are emptied together with the counters, because transferEvent counts a song only
// when it is new to its set. A song sent again in a later round therefore counts again, in the
// totals too.
void PeerActivity::beginRound(const QString& peerId) {
    _roundCounts[peerId] = RoundCount{};
    _roundSent[peerId].clear();
    _roundReceived[peerId].clear();
}

// The round's counters are copied and not reset, so a second call writes the same numbers. A peer
// without a begun round gets zeros.
void PeerActivity::endRound(const QString& peerId) {
    const auto counts = _roundCounts[peerId];
    auto& stats = statsOf(peerId);
    stats.lastSent = counts.sent;
    stats.lastSentBytes = counts.sentBytes;
    stats.lastReceived = counts.received;
    stats.lastReceivedBytes = counts.receivedBytes;
    saveStats(peerId);
}

// ---- songs moving and failed ----

std::map<QString, QString>& PeerActivity::failOf(const QString& peerId) {
    // The first call for a peer reads the store, which must be open then. The result is cached
    // even when nothing was saved, so later calls answer from memory, and changes made through the
    // returned reference last only once saveFail writes them.
    auto it = _failures.find(peerId);
    if (it != _failures.end()) return it->second;
    std::map<QString, QString> map;
    if (const auto text = _stack.store().localGet(base_keys::kTransferFail + peerId)) {
        const auto json = jsonParse(text->toUtf8());
        if (json && json->is_object()) {
            for (const auto& [id, reason] : json->items()) {
                // Entries whose reason is not text are left out; the others are kept.
                if (reason.is_string()) map[toQ(id)] = toQ(reason.get<std::string>());
            }
        }
    }
    return _failures.emplace(peerId, std::move(map)).first->second;
}

void PeerActivity::saveFail(const QString& peerId) {
    const auto& map = failOf(peerId);
    // An empty map is stored as no value instead of as an empty object.
    if (map.empty()) {
        _stack.store().localSet(base_keys::kTransferFail + peerId, std::nullopt);
        return;
    }
    Json json = Json::object();
    for (const auto& [id, reason] : map) json[toStd(id)] = toStd(reason);
    _stack.store().localSet(base_keys::kTransferFail + peerId, QString::fromUtf8(jsonDump(json)));
}

void PeerActivity::transferEvent(const QString& peerId, const QString& trackId, const QString& direction,
                                 const QString& state, qint64 bytes, qint64 size,
                                 const std::optional<QString>& reason) {
    // With the store closed the whole event is dropped, including the change notice, since the id
    // cannot be resolved.
    if (!_stack.storeOpen()) return;
    // The maps and sets below are keyed by the canonical id, so events that name one song by
    // different ids meet in the same entry.
    const QString id = _stack.store().songs().canonicalTrackId(trackId);
    auto& progress = _progress[peerId];
    statsOf(peerId).lastSeen = _stack.now();
    if (state == QLatin1String("failed")) {
        progress.erase(id);
        failOf(peerId)[id] = reason.value_or(QStringLiteral("network"));
        saveFail(peerId);
    } else if (state == QLatin1String("done")) {
        progress.erase(id);
        // Success clears an earlier failure, and the store is written only when there was one to
        // clear.
        if (failOf(peerId).erase(id) > 0) saveFail(peerId);
        const auto track = _stack.store().songs().track(id);
        // The byte counters use the size in the song's stored record, not the event's bytes or
        // size. An unknown song or size adds 0 bytes but still counts as one song.
        const qint64 stored = track ? track->size().value_or(0) : 0;
        auto& stats = statsOf(peerId);
        if (direction == QLatin1String("up")) {
            // Reported for every finished upload, before the check for repeats, so a repeat in the
            // same round is passed on too.
            _selections.noteDelivered(peerId, id);
            // Counts a song once per round: if a song of 5,000,000 bytes is reported done twice,
            // the first adds 1 and 5,000,000, the second nothing.
            if (_roundSent[peerId].insert(id).second) {
                _roundCounts[peerId].addSent(stored);
                ++stats.totalSent;
            }
        } else {
            // Any direction other than "up" lands here and counts as received.
            if (_roundReceived[peerId].insert(id).second) {
                _roundCounts[peerId].addReceived(stored);
                ++stats.totalReceived;
            }
            ++_stack.selectionVersion;
        }
        saveStats(peerId);
    } else {
        // Any state besides "failed" and "done" is taken as progress and replaces the song's
        // previous numbers. It stays in memory, as does the lastSeen set above, until something
        // saves the peer's statistics.
        progress[id] = {bytes, size};
    }
    _stack.notifyChanged();
}

void PeerActivity::dropSong(const QString& peerId, const QString& canonicalId) {
    const auto progress = _progress.find(peerId);
    // find is used so that dropping a song does not add an empty progress entry for a peer that
    // has none.
    if (progress != _progress.end()) progress->second.erase(canonicalId);
    if (failOf(peerId).erase(canonicalId) > 0) saveFail(peerId);
}

// ---- errors and notes ----

bool PeerActivity::dropNotes(const QString& peerId) {
    // Both removals run before the results are combined. Written directly into the ||, the second
    // would be skipped whenever the first succeeded, and a cancelled note would stay behind.
    const bool droppedPaused = _pausedNotes.remove(peerId);
    const bool droppedCancelled = _cancelledNotes.remove(peerId);
    return droppedPaused || droppedCancelled;
}

// A missing reason equals neither text, so it gives false like any other reason and leaves the
// notes as they are.
bool PeerActivity::noteEnded(const QString& peerId, const std::optional<QString>& reason) {
    if (reason == QLatin1String("paused")) {
        _pausedNotes.insert(peerId);
        return true;
    }
    if (reason == QLatin1String("cancelled")) {
        _cancelledNotes.insert(peerId);
        return true;
    }
    return false;
}

void PeerActivity::forgetPeer(const QString& peerId) {
    _stats.erase(peerId);
    // Without the cached entry, the next failOf for this peer reads the store again.
    _failures.erase(peerId);
    _progress.erase(peerId);
    _roundCounts.erase(peerId);
    _roundSent.erase(peerId);
    _roundReceived.erase(peerId);
    _pausedNotes.remove(peerId);
    _cancelledNotes.remove(peerId);
}

}  // namespace orlun
