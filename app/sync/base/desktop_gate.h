#pragma once
// DesktopGate: the desktop's answer to sessions that paired devices begin with this
// computer. It admits every session, holds the peer's file transfers while sync is paused
// or while the user has not chosen whether to keep another computer's files, asks for a
// full first transfer until the peer's first sync is done, and records the session with the
// peer sessions.
//
// Thread: the main loop; synchronous.

#include "sync/node/sync_gate.h"

namespace orlun {

class PeerSessions;
class SyncStack;

class DesktopGate : public SyncGate {
public:
    DesktopGate(SyncStack& stack, PeerSessions& sessions) : _stack(&stack), _sessions(&sessions) {}

    GateDecision onBegin(const Peer& peer, const BeginRequest& request) override;
    void onExchangeDone(const Peer& peer, bool initialFullTransfer) override;

private:
    SyncStack* _stack;
    PeerSessions* _sessions;
};

}  // namespace orlun
