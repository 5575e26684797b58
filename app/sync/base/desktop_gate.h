#pragma once
// DesktopGate: the desktop's answer to sessions that paired devices begin with this
// computer. It admits every session, holds the peer's file transfers while sync is paused
// or while the user has not chosen whether to keep another computer's files, asks for a
// full first transfer until the peer's first sync is done, and records the session in its
// owner's per-peer state.
//
// Thread: the main loop; synchronous.

#include "sync/node/sync_gate.h"

namespace orlun {

class SyncBase;

class DesktopGate : public SyncGate {
public:
    explicit DesktopGate(SyncBase& owner) : _owner(&owner) {}

    GateDecision onBegin(const Peer& peer, const BeginRequest& request) override;
    void onExchangeDone(const Peer& peer, bool initialFullTransfer) override;

    SyncBase& owner() const noexcept { return *_owner; }

private:
    SyncBase* _owner;
};

}  // namespace orlun
