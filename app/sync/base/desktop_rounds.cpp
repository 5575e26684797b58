// Rounds with the other computers, and the per-peer statistics and failure records.
#include "sync/base/desktop_rounds.h"

#include "core/async.h"
#include "core/json_field.h"
#include "sync/base/base_keys.h"
#include "sync/base/service_advertiser.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/node/server_events.h"
#include "sync/transport/sync_control.h"
#include "sync/transport/sync_exception.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_event.h"

#include <QPointer>

namespace orlun {

namespace {

Json timeJson(const std::optional<QDateTime>& time) {
    if (!time) return nullptr;
    return toStd(time->toLocalTime().toString(Qt::ISODateWithMs));
}

std::optional<QDateTime> timeOf(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    const QString text = toQ(it->get<std::string>());
    // Local time without zone; three extra digits of microseconds may follow.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() && text.size() > 3) time = QDateTime::fromString(text.chopped(3), Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    return time;
}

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

PeerStats& SyncBase::_statsOf(const QString& peerId) { return _stats[peerId]; }

void SyncBase::_saveStats(const QString& peerId) {
    const auto it = _stats.find(peerId);
    if (it == _stats.end() || !_stack.storeOpen()) return;
    _stack.store().localSet(base_keys::kStats + peerId, QString::fromUtf8(jsonDump(it->second.toJson())));
}

void SyncBase::_loadStats() {
    for (const auto& [key, value] : _stack.store().localList(base_keys::kStats)) {
        const auto json = jsonParse(value.toUtf8());
        if (!json || !json->is_object()) continue;
        _stats[key.mid(base_keys::kStats.size())] = PeerStats::fromJson(*json);
    }
}

std::map<QString, QString>& SyncBase::_failOf(const QString& peerId) {
    auto it = _failures.find(peerId);
    if (it != _failures.end()) return it->second;
    std::map<QString, QString> map;
    if (const auto text = _stack.store().localGet(base_keys::kTransferFail + peerId)) {
        const auto json = jsonParse(text->toUtf8());
        if (json && json->is_object()) {
            for (const auto& [id, reason] : json->items()) {
                if (reason.is_string()) map[toQ(id)] = toQ(reason.get<std::string>());
            }
        }
    }
    return _failures.emplace(peerId, std::move(map)).first->second;
}

void SyncBase::_saveFail(const QString& peerId) {
    const auto& map = _failOf(peerId);
    if (map.empty()) {
        _stack.store().localSet(base_keys::kTransferFail + peerId, std::nullopt);
        return;
    }
    Json json = Json::object();
    for (const auto& [id, reason] : map) json[toStd(id)] = toStd(reason);
    _stack.store().localSet(base_keys::kTransferFail + peerId, QString::fromUtf8(jsonDump(json)));
}

void SyncBase::_transferEvent(const QString& peerId, const QString& trackId, const QString& direction,
                              const QString& state, qint64 bytes, qint64 size,
                              const std::optional<QString>& reason) {
    if (!_stack.storeOpen()) return;
    const QString id = _stack.store().songs().canonicalTrackId(trackId);
    auto& progress = _transferProgress[peerId];
    _statsOf(peerId).lastSeen = _stack.now();
    if (state == QLatin1String("failed")) {
        progress.erase(id);
        _failOf(peerId)[id] = reason.value_or(QStringLiteral("network"));
        _saveFail(peerId);
    } else if (state == QLatin1String("done")) {
        progress.erase(id);
        if (_failOf(peerId).erase(id) > 0) _saveFail(peerId);
        const auto track = _stack.store().songs().track(id);
        const qint64 stored = track ? track->size().value_or(0) : 0;
        auto& stats = _statsOf(peerId);
        if (direction == QLatin1String("up")) {
            _selections->noteDelivered(peerId, id);
            if (_roundSent[peerId].insert(id).second) {
                _roundCounts[peerId].addSent(stored);
                ++stats.totalSent;
            }
        } else {
            if (_roundReceived[peerId].insert(id).second) {
                _roundCounts[peerId].addReceived(stored);
                ++stats.totalReceived;
            }
            ++_stack.selectionVersion;
        }
        _saveStats(peerId);
    } else {
        progress[id] = {bytes, size};
    }
    _notify();
}

void SyncBase::_waitForPeerRound(const QString& peerId) {
    _yieldTimers.erase(peerId);
    if (_incomingSessions.contains(peerId)) return;
    auto timer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    timer->start(kYieldWaitMs, [this, peerId, epoch] {
        if (epoch != _stack.epoch) return;
        _yieldTimers.erase(peerId);  // destroys this timer; only locals from here on
        if (_stack.started && !_incomingSessions.contains(peerId)) startDetached(syncBasesNow());
    });
    _yieldTimers[peerId] = std::move(timer);
}

QCoro::Task<> SyncBase::syncBasesNow() {
    if (!_stack.started || !_stack.listening || _roundRunning || _stack.paused) co_return;
    std::vector<Peer> peers;
    for (auto& peer : _stack.node().book().all()) {
        if (peer.role == QLatin1String("base")) peers.push_back(std::move(peer));
    }
    if (peers.empty()) co_return;
    _roundRunning = true;
    const quint64 epoch = _stack.epoch;
    QPointer<SyncBase> self(this);
    try {
        for (const auto& peer : peers) {
            if (epoch != _stack.epoch || !_stack.started || _stack.paused) break;
            bool endRound = false;
            auto turn = _roundWith(peer, endRound);
            co_await std::move(turn);
            if (!self) co_return;  // the base went while the turn waited
            if (endRound) break;
        }
    } catch (...) {
        if (!self) co_return;
        if (epoch == _stack.epoch) {
            _roundRunning = false;
            if (_stack.started) _notify();
        }
        throw;
    }
    if (epoch == _stack.epoch) {
        _roundRunning = false;
        if (_stack.started) _notify();
    }
}

QCoro::Task<TransferReport> SyncBase::_roundTransfer(PeerHttp& client, QString peerId,
                                                     SyncControl& control) {
    Q_UNUSED(peerId);
    auto run = transfer().run(client, control);
    co_return co_await std::move(run);
}

QCoro::Task<> SyncBase::_roundWith(const Peer& peer, bool& endRound) {
    const QString id = peer.deviceId;
    const bool hasHost = peer.lastHost && !peer.lastHost->isEmpty();
    if (_incomingSessions.contains(id)) co_return;
    // The base may go while a step waits (the program quitting): nothing is touched then.
    QPointer<SyncBase> self(this);
    std::optional<QString> host;
    try {
        if (hasHost) {
            auto find = _stack.node().findReachableHost(id);
            host = co_await std::move(find);
            if (!self) co_return;
        }
        if (!host) {
            for (const auto& found : _bonjour->browse()) {
                Q_UNUSED(found);  // the adapter never finds devices here
            }
            if (!_pairing->awaitingCode(id)) _peerErrors[id] = QStringLiteral("network");
            co_return;
        }
        _onSessionStart(id, std::nullopt, QStringLiteral("client"));
        SyncControl control;
        _roundControl = &control;
        _roundPeer = id;
        SyncNode::AfterExchange hook;
        if (!_pairing->needsChoice(id)) {
            hook = [this, id, &control](PeerHttp& client, const QString&, const SyncReport&) -> QCoro::Task<> {
                auto run = _roundTransfer(client, id, control);
                co_await std::move(run);
            };
        }
        std::exception_ptr failure;
        try {
            auto sync = _stack.node().syncWith(id, hook, control, *host);
            co_await std::move(sync);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (_roundControl == &control) {
            _roundControl = nullptr;
            _roundPeer.reset();
        }
        if (!_stack.started || !_isPaired(id)) co_return;  // unpaired meanwhile: nothing to keep
        const auto mark = _exchangeMarks.find(id);
        if (mark != _exchangeMarks.end() && mark->second.second == QLatin1String("client")) _exchangeMarks.erase(mark);
        _transferProgress.erase(id);
        if (failure) std::rethrow_exception(failure);
        _releasePlaylistHold();
        _peerErrors.erase(id);
        pausedByPeer.remove(id);
        if (!_pairing->awaitingCode(id) && _pairing->readerCodes.erase(id) > 0) _applyHold(true);
        auto& stats = _statsOf(id);
        stats.lastSync = _stack.now();
        stats.lastSeen = _stack.now();
        _saveStats(id);
    } catch (const UpdateRequiredException&) {
        if (!self) co_return;
        _peerErrors.erase(id);
    } catch (const SyncException& e) {
        if (!self) co_return;
        if (e.reason() == QLatin1String("paused")) {
            endRound = true;
        } else if (e.reason() == QLatin1String("cancelled")) {
        } else if (e.reason() == QLatin1String("yielded")) {
            _peerErrors.erase(id);
            _waitForPeerRound(id);
        } else if (_stack.started && _pairing->awaitingCode(id)) {
            _peerErrors.erase(id);
        } else {
            _peerErrors[id] = e.reason();
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (!_stack.started || !_pairing->awaitingCode(id)) _peerErrors[id] = QString::fromUtf8(e.what());
    }
}

}  // namespace orlun
