// The desktop gate.
#include "sync/base/desktop_gate.h"

#include "sync/base/peer_sessions.h"
#include "sync/base/sync_stack.h"
#include "sync/node/peer.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {

// Admits the peer whether or not a hold applies; a hold only stops file transfers, so changes
// still flow. With initialSyncDone false the answer is {true, true}, afterwards {true, false}.
GateDecision DesktopGate::onBegin(const Peer& peer, const BeginRequest& request) {
    PeerSessions& sessions = *_sessions;
    // A cancel mark left from before must not carry over into this new session.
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

// The full-transfer flag is not passed on.
void DesktopGate::onExchangeDone(const Peer& peer, bool) { _sessions->onExchangeDone(peer.deviceId); }

}  // namespace orlun
