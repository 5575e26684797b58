/*
 * Tracks what each peer device has, needs, lacks and holds back, and uses that to decide which
 * devices may supply or receive a track. The constructor installs a route and a hold source on the
 * node; close() or the destructor takes them off again. Holds, cancellations and held-back reports
 * live in memory, while the has, needs and lacking lists are JSON under per-device local keys in
 * the store. Ids are turned canonical when lists are read, so stored lists survive track merges.
 * expectedSourcesOf brings these lists together with roles, creators, mirror settings and wanted
 * sets, which are cached against the store's change counter.
 */
#include "sync/transfer/file_transfer.h"

#include "sync/transport/http_request.h"
#include "sync/transport/peer_sync_level.h"
#include "sync/node/server_events.h"
#include "sync/node/sync_node.h"
#include "sync/store/device_view.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/transfer_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace orlun {

namespace {

Json sortedList(const std::set<QString>& ids) {
    Json out = Json::array();
    for (const QString& id : ids) out.push_back(toStd(id));
    return out;
}

// The node's hold source while it is this object's.
struct HoldSourceOf {
    // A named functor is used instead of a lambda so that clearHoldSource can get it back by type
    // and compare the owner.
    FileTransfer* owner;
    std::optional<wire::HoldState> operator()(const QString& deviceId) const { return owner->_holdState(deviceId); }
};

void clearHoldSource(SyncNode& node, const FileTransfer* owner) {
    const auto* mine = node.holdSource.target<HoldSourceOf>();
    // The source is cleared only if it is still this owner's. Another FileTransfer may have
    // installed its own on the same node since, and that one must stay.
    if (mine && mine->owner == owner) node.holdSource = nullptr;
}

}  // namespace

FileTransfer::FileTransfer(SyncNode& node, FileLibrary& files, std::set<QString> mirrorFrom, QObject* parent)
    : QObject(parent), _node(&node), _files(&files), _mirrorFrom(std::move(mirrorFrom)) {
    // This start time is also the hold time reported for devices whose hold never changed, and the
    // floor for later hold times.
    _startMs = _nowMs();
    _lastHoldAt = _startMs;
    // The id is the start time times 1000 in base 36, a dash, and 63 random bits in base 36. A
    // start at 1 ms would begin with "rs-". The random part separates two starts within the same
    // millisecond.
    _bootId = QString::number(quint64(_startMs) * 1000, 36) + QLatin1Char('-') +
              QString::number(QRandomGenerator::system()->generate64() >> 1, 36);
    _declareMirror();
    _routeHandle = node.routes().append(
        [this](HttpRequest& request, const Peer& peer) { return _route(request, peer); });
    node.holdSource = HoldSourceOf{this};
    lyricsRoute = [this](HttpRequest& request, const Peer& peer) {
        return _lyricsRoute(request, request.path(), peer);
    };
    _sessionSub = connect(&node, &SyncNode::serverSessions, this,
                          [this](const ServerSessionEvent& e) { _onSession(e); });
}

FileTransfer::~FileTransfer() {
    if (!_closed && _node) {
        _node->routes().remove(_routeHandle);
        clearHoldSource(*_node, this);
    }
}

QCoro::Task<> FileTransfer::close() {
    if (_closed) co_return;
    // The flag is set before anything is taken down, so _emitEvent and _onSession do nothing from
    // here on. A second close() returns at once, and the destructor then skips its own removal.
    _closed = true;
    _node->routes().remove(_routeHandle);
    clearHoldSource(*_node, this);
    disconnect(_sessionSub);
    co_return;
}

qint64 FileTransfer::_nowMs() const { return _node->clock().nowMs(); }

void FileTransfer::_emitEvent(const TransferEvent& event) {
    if (!_closed) emit events(event);
}

void FileTransfer::_declareMirror() { _node->store().devices().declareMirror(_mirrorFrom); }

std::optional<QString> FileTransfer::_roleOf(const QString& deviceId) {
    try {
        // The address book is asked first. If it does not know the device or throws, the role
        // recorded in the store is used.
        if (auto p = _node->book().byId(deviceId)) return p->role;
    } catch (const std::exception&) {
    }
    return _node->store().devices().roleOf(deviceId);
}

// ---- holds ----

void FileTransfer::_bumpHold(const QString& deviceId) {
    const qint64 now = _nowMs();
    // Hold times strictly increase, even if the clock stands still or goes back. With the last
    // value at 1000, a clock of 1005 gives 1005, but 1000 or 990 gives 1001. The last value is
    // shared by all devices, so no two changes get the same time.
    const qint64 value = _lastHoldAt < now ? now : _lastHoldAt + 1;
    _lastHoldAt = value;
    holdClock[deviceId] = value;
}

// The caller must read the previous reason before it changes the hold. Setting the same reason
// again does not move the clock.
void FileTransfer::_touchHold(const QString& deviceId, const std::optional<QString>& previous) {
    if (previous != holdReason(deviceId)) _bumpHold(deviceId);
}

void FileTransfer::holdPeer(const QString& deviceId, const QString& reason) {
    const auto it = holds.find(deviceId);
    const std::optional<QString> previous = it == holds.end() ? std::nullopt : std::optional(it->second.reason);
    Hold h;
    try {
        // The hold is bound to the peer's fingerprint. If the book has no such peer or the lookup
        // throws, the fingerprint stays empty, and isHeld drops the hold during the _touchHold
        // call below.
        if (auto p = _node->book().byId(deviceId)) h.fp = p->fingerprint();
    } catch (const std::exception&) {
    }
    h.reason = normalizeHoldReason(reason);
    // Storing the removals value ends the hold once the book reports a different one, even if the
    // device is back with the same fingerprint.
    h.removals = _node->book().removals(deviceId);
    holds[deviceId] = h;
    _touchHold(deviceId, previous);
}

bool FileTransfer::isHeld(const QString& deviceId) {
    const auto it = holds.find(deviceId);
    if (it == holds.end()) return false;
    std::optional<Peer> peer;
    try {
        peer = _node->book().byId(deviceId);
    } catch (const std::exception&) {
    }
    bool valid = peer.has_value() && _node->book().removals(deviceId) == it->second.removals;
    if (valid) {
        try {
            valid = it->second.fp && *it->second.fp == peer->fingerprint();
        } catch (const std::exception&) {
            valid = false;
        }
    }
    // A hold is checked when it is read, not when the book changes, so this query can erase it.
    // The clock moves as well, because the visible state went from held to not held.
    if (!valid) {
        holds.erase(it);
        _bumpHold(deviceId);
    }
    return valid;
}

std::optional<QString> FileTransfer::holdReason(const QString& deviceId) {
    if (!isHeld(deviceId)) return std::nullopt;
    return holds.at(deviceId).reason;
}

void FileTransfer::releasePeer(const QString& deviceId) {
    // Asking isHeld first avoids a double step: a hold that had already lapsed moves the clock
    // inside that call, and only a valid one moves it below.
    const bool was = isHeld(deviceId);
    holds.erase(deviceId);
    if (was) _bumpHold(deviceId);
}

wire::HoldState FileTransfer::_holdState(const QString& deviceId) {
    wire::HoldState s;
    s.reason = holdReason(deviceId);  // may drop an invalid hold and move the clock first
    const auto it = holdClock.find(deviceId);
    // A device without hold changes reports the start time. Each later change gets a greater
    // value, so a first hold always compares as newer within one boot id.
    s.at = it == holdClock.end() ? _startMs : it->second;
    s.boot = _bootId;
    return s;
}

std::optional<qint64> FileTransfer::holdClockOf(const QString& deviceId) const {
    const auto it = holdClock.find(deviceId);
    if (it == holdClock.end()) return std::nullopt;
    return it->second;
}

// ---- session events ----

void FileTransfer::_onSession(const ServerSessionEvent& e) {
    if (_closed) return;
    // Planned takes last only through exchanged events; an event of another kind for the device
    // clears them.
    if (e.kind != ServerSessionKind::exchanged) plannedTakes.erase(e.deviceId);
    const auto it = cancelledSessions.find(e.deviceId);
    if (it == cancelledSessions.end()) return;
    // A cancel mark stays until a different session begins or the cancelled one ends or expires.
    // With s1 cancelled, "begun s2" or "ended s1" clears the mark, while "ended s0" leaves it.
    const bool begunOther = e.kind == ServerSessionKind::begun && e.sessionId != it->second;
    const bool closedSame = (e.kind == ServerSessionKind::ended || e.kind == ServerSessionKind::expired) &&
                            e.sessionId == it->second;
    if (begunOther || closedSame) cancelledSessions.erase(it);
}

// ---- knowledge of peers ----

std::set<QString> FileTransfer::_canonicalList(const QString& key) {
    SyncStore& store = _node->store();
    const std::optional<QString> text = store.localGet(key);
    ListCache& c = _listCache[key];
    // The counter catches changes in how ids map to canonical ones, and the text catches a
    // rewritten list even if the counter did not move. Both must match before the parsed ids are
    // reused.
    if (c.counter == store.changeCounter() && c.text == text) return c.ids;
    std::set<QString> ids;
    if (text) {
        const auto json = jsonParse(text->toUtf8());
        // A malformed list throws instead of counting as empty, and the cache entry is not
        // updated, so the next call parses again.
        if (!json || !json->is_array()) throw FormatException(QStringLiteral("記録の形が違う: ") + key);
        for (const Json& v : *json) {
            if (!v.is_string()) throw FormatException(QStringLiteral("記録の形が違う: ") + key);
            ids.insert(store.songs().canonicalTrackId(toQ(v.get<std::string>())));
        }
    }
    c = {store.changeCounter(), text, ids};
    return ids;
}

std::set<QString> FileTransfer::lackingAt(const QString& deviceId) {
    return _canonicalList(QLatin1String(kLacking) + deviceId);
}

std::set<QString> FileTransfer::peerNeeds(const QString& deviceId) {
    return _canonicalList(QLatin1String(kNeeds) + deviceId);
}

// The new list replaces the old one completely. An empty list removes the key, which
// _canonicalList reads back as an empty set.
void FileTransfer::_noteLacking(const QString& deviceId, const std::vector<QString>& ids) {
    SyncStore& store = _node->store();
    std::set<QString> roots;
    for (const QString& id : ids) roots.insert(store.songs().canonicalTrackId(id));
    store.localSet(QLatin1String(kLacking) + deviceId,
                   roots.empty() ? std::nullopt : std::optional(QString::fromUtf8(jsonDump(sortedList(roots)))));
}

std::map<QString, QString> FileTransfer::_seenMap(const QString& deviceId) {
    SyncStore& store = _node->store();
    std::map<QString, QString> seen;
    if (const auto text = store.localGet(QLatin1String(kHasAt) + deviceId)) {
        const auto json = jsonParse(text->toUtf8());
        if (!json || !json->is_object()) throw FormatException(QStringLiteral("記録の形が違う: hasAt.") + deviceId);
        for (auto it = json->begin(); it != json->end(); ++it) {
            const QString root = store.songs().canonicalTrackId(toQ(it.key()));
            const QString v = it.value().is_string() ? toQ(it.value().get<std::string>()) : QString();
            auto [pos, fresh] = seen.emplace(root, v);
            // When two stored ids now share one canonical id, the greater string is kept. If "a"
            // has "5", "b" has "7" and b was merged into a, the result is a with "7".
            if (!fresh && v > pos->second) pos->second = v;
        }
    }
    if (const auto text = store.localGet(QLatin1String(kHas) + deviceId)) {
        const auto json = jsonParse(text->toUtf8());
        if (!json || !json->is_array()) throw FormatException(QStringLiteral("記録の形が違う: has.") + deviceId);
        for (const Json& v : *json) {
            if (!v.is_string()) throw FormatException(QStringLiteral("記録の形が違う: has.") + deviceId);
            // The plain list carries no clock. emplace does not overwrite, so it only adds ids
            // that the clocked map lacks, with an empty clock.
            seen.emplace(store.songs().canonicalTrackId(toQ(v.get<std::string>())), QString());
        }
    }
    return seen;
}

void FileTransfer::_notePeer(const QString& deviceId, const std::vector<QString>& has, bool prune,
                             const std::vector<QString>& addNeeds) {
    SyncStore& store = _node->store();
    const QString hasAtKey = QLatin1String(kHasAt) + deviceId;
    const QString hasKey = QLatin1String(kHas) + deviceId;
    const QString needsKey = QLatin1String(kNeeds) + deviceId;
    // These lists are kept only for peers in the base role. For another role, or an unknown one,
    // leftovers are removed and the report is ignored.
    if (_roleOf(deviceId) != QLatin1String("base")) {
        for (const QString& key : {hasKey, hasAtKey, needsKey}) {
            if (store.localGet(key)) store.localSet(key, std::nullopt);
        }
        return;
    }
    std::set<QString> needsAdd;
    for (const QString& id : addNeeds) needsAdd.insert(store.songs().canonicalTrackId(id));
    std::set<QString> hasNow;
    for (const QString& id : has) hasNow.insert(store.songs().canonicalTrackId(id));
    const QString clock = store.log().latestHlcFrom(deviceId).value_or(QString());
    std::map<QString, QString> seen = _seenMap(deviceId);
    for (const QString& id : hasNow) seen[id] = clock;
    // This must follow the line above: an id reported both as present and as needed ends up
    // needed, not seen.
    for (const QString& id : needsAdd) seen.erase(id);
    std::set<QString> needs;
    // Old needs remain until the peer reports having the track. With old needs a and b, a report
    // of a and a new need for c, the result is b and c.
    for (const QString& id : peerNeeds(deviceId)) {
        if (!hasNow.count(id)) needs.insert(id);
    }
    needs.insert(needsAdd.begin(), needsAdd.end());
    // Pruning limits both lists to tracks the store still lists. Without it, entries of vanished
    // tracks are carried along.
    if (prune) {
        std::set<QString> live;
        for (const sync::Track& t : store.songs().tracks()) live.insert(t.id);
        std::erase_if(seen, [&](const auto& e) { return !live.count(e.first); });
        std::erase_if(needs, [&](const QString& id) { return !live.count(store.songs().canonicalTrackId(id)); });
    }
    Json seenJson = Json::object();
    for (const auto& [id, at] : seen) seenJson[toStd(id)] = toStd(at);
    store.localSet(hasAtKey, seen.empty() ? std::nullopt : std::optional(QString::fromUtf8(jsonDump(seenJson))));
    // _seenMap has already folded the plain list into the map written above, so the old key can go
    // without losing ids.
    if (store.localGet(hasKey)) store.localSet(hasKey, std::nullopt);
    std::set<QString> roots;
    for (const QString& id : needs) roots.insert(store.songs().canonicalTrackId(id));
    store.localSet(needsKey, roots.empty() ? std::nullopt : std::optional(QString::fromUtf8(jsonDump(sortedList(roots)))));
}

void FileTransfer::_noteHeldBack(const QString& deviceId, const std::optional<QString>& stopped,
                                 const std::map<QString, QString>& tracks,
                                 const std::optional<std::set<QString>>& partial) {
    HeldBack next{stopped, tracks};
    // A partial report speaks only for the ids it covers. With reasons for a and b on file, a
    // partial report covering a with no reasons leaves just b. The covered ids are matched against
    // canonical ids, so they must be canonical too.
    if (partial) {
        const HeldBack current = heldBackBy(deviceId);
        next.tracks.clear();
        for (const auto& [id, reason] : current.tracks) {
            if (!partial->count(id)) next.tracks[id] = reason;
        }
        for (const auto& [id, reason] : tracks) next.tracks[id] = reason;
        // No stop reason in a partial report means no news, so the earlier one is kept. A full
        // report without one clears it.
        if (!stopped) next.stopped = current.stopped;
    }
    if (next.isEmpty()) {
        heldBackReports.erase(deviceId);
    } else {
        heldBackReports[deviceId] = next;
    }
}

HeldBack FileTransfer::heldBackBy(const QString& deviceId) {
    const auto it = heldBackReports.find(deviceId);
    if (it == heldBackReports.end()) return {};
    HeldBack out{it->second.stopped, {}};
    for (const auto& [id, reason] : it->second.tracks) out.tracks[_node->store().songs().canonicalTrackId(id)] = reason;
    return out;
}

std::set<QString> FileTransfer::wantedHere() {
    SyncStore& store = _node->store();
    // This comes before the counter is read, because building the replaced set may tidy stored
    // keys. The sets are then compared by pointer, which replacedIds keeps stable while nothing
    // changed.
    auto replaced = _files->replacedIds();
    if (_wantedCache && _wantedCache->counter == store.changeCounter() && _wantedCache->replaced == replaced) {
        return _wantedCache->ids;
    }
    std::set<QString> ids = store.selection().baseWantedTracks(_mirrorFrom);
    if (replaced) {
        // Replaced songs are taken out so that their old files are not asked for again.
        for (const QString& id : *replaced) ids.erase(id);
    }
    _wantedCache = WantedCache{store.changeCounter(), replaced, ids};
    return ids;
}

std::set<QString> FileTransfer::_wantedOf(const QString& deviceId) {
    SyncStore& store = _node->store();
    // One counter covers all devices, so the first call after a change empties the whole cache and
    // each device's set is rebuilt when next asked for.
    if (_wantedOfAt != store.changeCounter()) {
        _wantedOfCache.clear();
        _wantedOfAt = store.changeCounter();
    }
    auto it = _wantedOfCache.find(deviceId);
    if (it == _wantedOfCache.end()) it = _wantedOfCache.emplace(deviceId, store.selection().wantedTracks(deviceId)).first;
    return it->second;
}

std::map<QString, std::set<QString>> FileTransfer::expectedSourcesOf(const std::vector<QString>& trackIds) {
    SyncStore& store = _node->store();
    struct Candidate {
        Peer peer;
        std::set<QString> withheld;
        std::set<QString> lacking;
    };
    std::vector<Candidate> candidates;
    for (const Peer& p : _node->book().all()) {
        if (p.awaitingConfirm) continue;
        if (p.role == QLatin1String("base") && !_mirrorFrom.count(p.deviceId)) continue;
        // Withheld and lacking sets are read once per candidate here, not once per track in the
        // loop below.
        candidates.push_back({p, _files->withheldBy(p.deviceId), lackingAt(p.deviceId)});
    }
    const std::set<QString> wanted = wantedHere();
    const auto view = store.selection().deviceView();
    const QString self = store.deviceId();
    std::map<QString, std::set<QString>> out;
    for (const QString& id : trackIds) {
        // The entry is created before any check, so each requested id appears in the result under
        // the id the caller passed. An empty set means no device is expected to supply it.
        std::set<QString>& set = out[id];
        const QString root = store.songs().canonicalTrackId(id);
        if (!wanted.count(root)) continue;
        const auto track = store.songs().track(root);
        if (!track || track->deleted()) continue;
        // A track whose replacement is skipped needs no source while its owned file is present. If
        // the file is missing, the search goes on.
        if (_files->isOwnedReplaceSkipped(root)) {
            const auto rec = _files->present(root);
            if (rec && rec->owned) continue;
        }
        const std::set<QString> creators = store.songs().creatorsOf(root);
        const bool mobileCreator = std::any_of(creators.begin(), creators.end(), [&](const QString& c) {
            return view->roleOf(c) != QLatin1String("base");
        });
        // A track created here and only by bases is not expected from elsewhere. The exception is
        // an edited version written by another device, which has to be fetched.
        if (creators.count(self) && !mobileCreator) {
            const auto writer = store.songs().trackVersionWriter(root);
            if (!(writer && *writer != self && track->versionEdited())) continue;
        }
        for (const Candidate& c : candidates) {
            const QString& pid = c.peer.deviceId;
            if (c.withheld.count(root) || c.lacking.count(root)) continue;
            if (c.peer.role == QLatin1String("base")) {
                if (view->isExcludedOn(pid, root)) continue;
                // A base that did not create the track counts only if it mirrors a base creator
                // that does not exclude the track. For a track by base A, base B qualifies when it
                // mirrors from A. With no known creator, or with a creator outside the base role,
                // this test is skipped.
                if (!creators.empty() && !creators.count(pid) && !mobileCreator) {
                    const bool viaCreator = std::any_of(creators.begin(), creators.end(), [&](const QString& cr) {
                        return view->roleOf(cr) == QLatin1String("base") && !view->isExcludedOn(cr, root) &&
                               view->mirrorsFrom(pid, cr);
                    });
                    if (!viaCreator) continue;
                }
            } else if (!creators.empty() && !creators.count(pid) && !_wantedOf(pid).count(root)) {
                // A peer outside the base role that did not create the track is expected to have
                // it only if its own selection wants it.
                continue;
            }
            set.insert(pid);
        }
    }
    return out;
}

// ---- peer-level operations ----

void FileTransfer::setMirrorFrom(const QString& deviceId, bool on) {
    // insert and erase both tell whether the set changed, so repeating a setting does not declare
    // it again.
    const bool changed = on ? _mirrorFrom.insert(deviceId).second : _mirrorFrom.erase(deviceId) > 0;
    if (changed) _declareMirror();
}

void FileTransfer::forgetPeer(const QString& deviceId) {
    setMirrorFrom(deviceId, false);
    SyncStore& store = _node->store();
    for (const char* prefix : {kLacking, kNeeds, kHas, kHasAt}) {
        store.localSet(QLatin1String(prefix) + deviceId, std::nullopt);
    }
    _files->noteWithheld(deviceId, {});
    heldBackReports.erase(deviceId);
    serverPlans.erase(deviceId);
    // Releasing moves the hold clock if the peer was held. The holdClock entry itself is kept, so
    // the reported time does not fall back to the start time.
    releasePeer(deviceId);
}

bool FileTransfer::cancelPeer(const QString& deviceId) {
    const std::optional<QString> session = _node->activeServerSessionOf(deviceId);
    if (!session) return false;
    // Only an active session can be cancelled, and the mark names that session so that _onSession
    // can tell when it is over.
    cancelledSessions[deviceId] = *session;
    const auto it = plannedTakes.find(deviceId);
    if (it != plannedTakes.end() && !it->second.empty()) {
        discardPartials(std::vector<QString>(it->second.begin(), it->second.end()));
    }
    return true;
}

std::vector<QString> FileTransfer::discardPartials(const std::vector<QString>& trackIds) {
    std::vector<QString> deleted;
    const QDir dir(_files->partialDir);
    if (!dir.exists()) return deleted;
    QStringList prefixes;
    for (const QString& id : trackIds) {
        prefixes << safeFileName(id) + QLatin1Char('-');
        // Partial files may have been named before a merge, so both the given and the canonical id
        // are tried. The trailing dash keeps "a1" from matching a file that starts with "a12-".
        prefixes << safeFileName(_node->store().songs().canonicalTrackId(id)) + QLatin1Char('-');
    }
    if (prefixes.isEmpty()) return deleted;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = info.fileName();
        if (!name.endsWith(QStringLiteral(".part"))) continue;
        if (!std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); })) {
            continue;
        }
        const QString path = _files->partialFile(name);
        // Files still being written are skipped, and only those really deleted are reported.
        if (partialsInUse.count(path)) continue;
        if (QFile::remove(path)) deleted.push_back(path);
    }
    return deleted;
}

std::vector<QString> FileTransfer::cleanPartials() { return _files->cleanPartials(wantedHere(), partialsInUse); }

// ---- who exchanges what ----

bool FileTransfer::_baseOwnSong(const Peer& peer, const QString& trackId) {
    if (peer.role != QLatin1String("base")) return false;
    SyncStore& store = _node->store();
    const std::set<QString> creators = store.songs().creatorsOf(trackId);
    if (!creators.count(peer.deviceId)) return false;
    // The peer is known to be a creator at this point, so the set is not empty and all_of cannot
    // pass on an empty list.
    return std::all_of(creators.begin(), creators.end(),
                       [&](const QString& c) { return store.devices().roleOf(c) == QLatin1String("base"); });
}

bool FileTransfer::_withholdFromOwnerBase(const Peer& peer, const QString& canonicalId, const QString& fileHash) {
    if (!_baseOwnSong(peer, canonicalId)) return false;
    SyncStore& store = _node->store();
    const auto track = store.songs().track(canonicalId);
    if (!track) return true;
    // The owner base is sent its own song only when the offered hash is the current one and the
    // edited version was written by another device. In the other cases the file is withheld.
    if (track->fileHash() != fileHash) return true;
    if (track->versionEdited()) {
        if (const auto writer = store.songs().trackVersionWriter(canonicalId)) return *writer == peer.deviceId;
    }
    return true;
}

bool FileTransfer::sendBlockedTo(const QString& deviceId) {
    if (_roleOf(deviceId) != QLatin1String("base")) return false;
    // Sending to a base depends on that base's declared mirroring of this device, while
    // receiveBlockedFrom checks the local _mirrorFrom set. The two directions can therefore
    // differ, and peers outside the base role are blocked in neither.
    return !_node->store().devices().mirrorsFrom(deviceId, _node->store().deviceId());
}

bool FileTransfer::receiveBlockedFrom(const QString& deviceId) {
    if (_roleOf(deviceId) != QLatin1String("base")) return false;
    return !_mirrorFrom.count(deviceId);
}

}  // namespace orlun
