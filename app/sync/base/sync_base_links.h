#pragma once
// The sync base's side of its services' links: what pairing asks of the rounds, the holds
// and the per-peer session state the base keeps, and what the library sync reaches of the
// services made after it.
//
// Thread: the main loop.

#include "sync/base/device_pairing.h"
#include "sync/base/library_sync.h"
#include "sync/base/sync_base.h"

namespace orlun {

class SyncBase::Links final : public PairingLinks, public LibraryLinks {
public:
    explicit Links(SyncBase& base) : _base(base) {}

    // ---- pairing ----
    QCoro::Task<> runRound() override;
    void applyHold(bool announce) override;
    std::optional<QDateTime> lastSyncOf(const QString& peerId) override;
    void endPeerWork(const QString& peerId) override;
    void forgetPeer(const QString& peerId) override;
    void clearPeerError(const QString& peerId) override;
    void afterPeerChange() override;
    bool needsChoice(const QString& peerId) override;

    // ---- the library sync ----
    SongBookkeeping& bookkeeping() override { return *_base._bookkeeping; }
    DeviceSelections& selections() override { return *_base._selections; }
    void syncMirror() override;
    void runRoundSoon() override;

private:
    SyncBase& _base;
};

}  // namespace orlun
