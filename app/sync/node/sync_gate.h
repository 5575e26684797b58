#pragma once
// The session gate: the application's answer to a peer's sync/begin (whether the round is
// a full first transfer) and its notice when a session's exchange has finished.
//
// Thread: the main loop; both calls are synchronous and must not block.

#include <QString>

namespace orlun {

struct Peer;

struct BeginRequest {
    QString sessionId;
};

struct GateDecision {
    bool allowed = true;  // every decision of this system allows the session
    bool initialFullTransfer = false;
};

class SyncGate {
public:
    virtual ~SyncGate() = default;
    virtual GateDecision onBegin(const Peer& peer, const BeginRequest& request) = 0;
    virtual void onExchangeDone(const Peer& peer, bool initialFullTransfer) = 0;
};

}  // namespace orlun
