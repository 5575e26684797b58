#include "sync/base/sync_base_links.h"

#include "sync/node/sync_node.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transport/sync_control.h"

namespace orlun {

QCoro::Task<> SyncBase::PairingHost::runRound() { return _base._rounds->syncBasesNow(); }

void SyncBase::PairingHost::applyHold(bool announce) { _base._sessions->applyHold(announce); }

std::optional<QDateTime> SyncBase::PairingHost::lastSyncOf(const QString& peerId) {
    const auto& stats = _base._activity->stats();
    const auto it = stats.find(peerId);
    return it == stats.end() ? std::nullopt : it->second.lastSync;
}

void SyncBase::PairingHost::endPeerWork(const QString& peerId) { _base._sessions->cutPeer(peerId); }

void SyncBase::PairingHost::forgetPeer(const QString& peerId) {
    _base._activity->forgetPeer(peerId);
    _base._sessions->forgetPeer(peerId);
}

void SyncBase::PairingHost::clearPeerError(const QString& peerId) { _base._activity->clearError(peerId); }

void SyncBase::PairingHost::afterPeerChange() {
    _base._releasePlaylistHold();
    if (_base._mirror) _base._mirror->syncNow();
}

bool SyncBase::PairingHost::needsChoice(const QString& peerId) { return _base._sessions->needsChoice(peerId); }

}  // namespace orlun
