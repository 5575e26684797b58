// The desktop gate and the per-peer session state it shares with the rounds.
#include "sync/base/desktop_gate.h"

#include "core/async.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

GateDecision DesktopGate::onBegin(const Peer& peer, const BeginRequest& request) {
    SyncBase& base = *_owner;
    base.cancelledIncoming.remove(peer.deviceId);
    const auto hold = base._currentHold(peer.deviceId);
    if (hold) {
        FileTransfer& transfer = base.transfer();
        // Never releases: that is the holds' own pass.
        if (transfer.holdReason(peer.deviceId) != hold) transfer.holdPeer(peer.deviceId, *hold);
    }
    base._onSessionStart(peer.deviceId, request.sessionId, QStringLiteral("server"));
    static constexpr GateDecision kFull{true, true};
    static constexpr GateDecision kChanges{true, false};
    return peer.initialSyncDone ? kChanges : kFull;
}

void DesktopGate::onExchangeDone(const Peer& peer, bool) { _owner->_onExchangeDone(peer.deviceId); }

std::optional<QString> SyncBase::_currentHold(const QString& peerId) {
    if (_stack.paused) return QStringLiteral("paused");
    if (_pairing->needsChoice(peerId)) return QStringLiteral("awaiting_choice");
    return std::nullopt;
}

void SyncBase::_applyHold(bool announce) {
    if (!_stack.hasNode() || !_stack.hasTransfer()) return;
    for (const auto& peer : _stack.node().book().all()) {
        const auto before = _stack.transfer().isHeld(peer.deviceId) ? _stack.transfer().holdReason(peer.deviceId)
                                                             : std::optional<QString>();
        const auto wanted = _currentHold(peer.deviceId);
        if (wanted) {
            _stack.transfer().holdPeer(peer.deviceId, *wanted);
        } else {
            _stack.transfer().releasePeer(peer.deviceId);
        }
        if (announce && _stack.listening && wanted != before && !peer.awaitingConfirm) {
            startDetached([](SyncNode* node, QString id) -> QCoro::Task<> {
                try {
                    auto told = node->announceHold(id);
                    co_await std::move(told);
                } catch (...) {
                }
            }(&_stack.node(), peer.deviceId));
        }
    }
}

std::optional<QString> SyncBase::heldByPeer(const QString& peerId) {
    if (!_stack.started) return std::nullopt;
    if (auto reason = _stack.node().peerHold(peerId)) return reason;
    if (pausedByPeer.contains(peerId)) return QStringLiteral("paused");
    return std::nullopt;
}

bool SyncBase::isConnected(const QString& peerId) {
    if (_stack.paused || _pausedNotes.contains(peerId) || heldByPeer(peerId)) return false;
    if (_stack.started) {
        const auto compat = _stack.node().compatibilityWith(peerId);
        if (compat == SyncCompat::updatePeer || compat == SyncCompat::updateSelf) return false;
    }
    const auto it = _stats.find(peerId);
    if (it == _stats.end() || !it->second.lastSeen) return false;
    return it->second.lastSeen->msecsTo(_stack.now()) < kConnectedMs;
}

std::optional<QString> SyncBase::exchangingSide(const QString& peerId) const {
    const auto it = _exchangeMarks.find(peerId);
    if (it == _exchangeMarks.end()) return std::nullopt;
    if (it->second.first.msecsTo(_stack.now()) >= kExchangeSideMs) return std::nullopt;
    return it->second.second;
}

void SyncBase::_onSessionStart(const QString& peerId, const std::optional<QString>& sessionId,
                               const QString& side) {
    if (side == QLatin1String("server")) {
        _incomingSessions[peerId] = sessionId;
        _yieldTimers.erase(peerId);
    }
    _exchangeMarks[peerId] = {_stack.now(), side};
    _runs.erase(peerId);
    _pausedLeft.erase(peerId);
    _statsOf(peerId).lastSeen = _stack.now();
    _roundCounts[peerId] = RoundCount{};
    _roundSent[peerId].clear();
    _roundReceived[peerId].clear();
    _saveStats(peerId);
    _notify();
}

void SyncBase::_onExchangeDone(const QString& peerId) {
    const auto mark = _exchangeMarks.find(peerId);
    if (mark != _exchangeMarks.end()) {
        const auto markAt = mark->second;
        auto& timer = _markTimers[peerId];
        if (!timer) timer = std::make_unique<ClockTimer>(_stack.clock());
        const quint64 epoch = _stack.epoch;
        // A newer exchange end restarts the timer with its own mark; the older mark was
        // replaced by then, so its removal would have done nothing.
        timer->start(kMarkLingerMs, [this, peerId, markAt, epoch] {
            if (epoch != _stack.epoch) return;
            const auto now = _exchangeMarks.find(peerId);
            if (now == _exchangeMarks.end() || now->second != markAt) return;
            _exchangeMarks.erase(now);
            if (_stack.started) _notify();
        });
    }
    _statsOf(peerId).lastSeen = _stack.now();
    _saveStats(peerId);
    _notify();
}

}  // namespace orlun
