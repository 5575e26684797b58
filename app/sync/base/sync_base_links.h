#pragma once
// The sync base's side of its services' links: what pairing asks of the rounds, the holds
// and the per-peer session state the base keeps.
//
// Thread: the main loop.

#include "sync/base/device_pairing.h"
#include "sync/base/sync_base.h"

namespace orlun {

class SyncBase::PairingHost final : public PairingLinks {
public:
    explicit PairingHost(SyncBase& base) : _base(base) {}

    QCoro::Task<> runRound() override;
    void applyHold(bool announce) override;
    std::optional<QDateTime> lastSyncOf(const QString& peerId) override;
    void endPeerWork(const QString& peerId) override;
    void forgetPeer(const QString& peerId) override;
    void clearPeerError(const QString& peerId) override;
    void afterPeerChange() override;
    bool needsChoice(const QString& peerId) override;

private:
    SyncBase& _base;
};

}  // namespace orlun
