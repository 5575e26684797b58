// The desktop gate, and the sync base's questions about one peer.
#include "sync/base/desktop_gate.h"

#include "sync/base/peer_sessions.h"
#include "sync/base/sync_stack.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

GateDecision DesktopGate::onBegin(const Peer& peer, const BeginRequest& request) {
    PeerSessions& sessions = *_sessions;
    sessions.cancelledIncoming.remove(peer.deviceId);
    const auto hold = sessions.currentHold(peer.deviceId);
    if (hold) {
        FileTransfer& transfer = _stack->transfer();
        // Never releases: that is the holds' own pass.
        if (transfer.holdReason(peer.deviceId) != hold) transfer.holdPeer(peer.deviceId, *hold);
    }
    sessions.onSessionStart(peer.deviceId, request.sessionId, QStringLiteral("server"));
    static constexpr GateDecision kFull{true, true};
    static constexpr GateDecision kChanges{true, false};
    return peer.initialSyncDone ? kChanges : kFull;
}

void DesktopGate::onExchangeDone(const Peer& peer, bool) { _sessions->onExchangeDone(peer.deviceId); }

std::optional<QString> SyncBase::heldByPeer(const QString& peerId) {
    if (!_stack.started) return std::nullopt;
    if (auto reason = _stack.node().peerHold(peerId)) return reason;
    if (_sessions->pausedByPeer.contains(peerId)) return QStringLiteral("paused");
    return std::nullopt;
}

bool SyncBase::isConnected(const QString& peerId) {
    if (_stack.paused || _activity->pausedNotes().contains(peerId) || heldByPeer(peerId)) return false;
    if (_stack.started) {
        const auto compat = _stack.node().compatibilityWith(peerId);
        if (compat == SyncCompat::updatePeer || compat == SyncCompat::updateSelf) return false;
    }
    const auto& stats = _activity->stats();
    const auto it = stats.find(peerId);
    if (it == stats.end() || !it->second.lastSeen) return false;
    return it->second.lastSeen->msecsTo(_stack.now()) < kConnectedMs;
}

}  // namespace orlun
