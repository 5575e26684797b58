#include "sync/base/sync_base_links.h"

#include "sync/node/sync_node.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transport/sync_control.h"

namespace orlun {

QCoro::Task<> SyncBase::PairingHost::runRound() { return _base.syncBasesNow(); }

void SyncBase::PairingHost::applyHold(bool announce) { _base._applyHold(announce); }

std::optional<QDateTime> SyncBase::PairingHost::lastSyncOf(const QString& peerId) {
    const auto it = _base._stats.find(peerId);
    return it == _base._stats.end() ? std::nullopt : it->second.lastSync;
}

void SyncBase::PairingHost::endPeerWork(const QString& peerId) {
    SyncBase& b = _base;
    if (b._roundControl && b._roundPeer == peerId) b._roundControl->cancel();
    QSet<QString> left;
    if (const auto it = b._pausedLeft.find(peerId); it != b._pausedLeft.end()) left = it->second;
    if (const auto run = b._runs.find(peerId); run != b._runs.end() && run->second) left.unite(run->second->downLeft());
    b._stack.transfer().cancelPeer(peerId);
    b._stack.node().endPeer(peerId, QStringLiteral("unpaired"));
    if (!left.isEmpty()) b._stack.transfer().discardPartials(std::vector<QString>(left.begin(), left.end()));
}

void SyncBase::PairingHost::forgetPeer(const QString& peerId) {
    SyncBase& b = _base;
    b._stats.erase(peerId);
    b._failures.erase(peerId);
    b._transferProgress.erase(peerId);
    b._runs.erase(peerId);
    b._roundCounts.erase(peerId);
    b._roundSent.erase(peerId);
    b._roundReceived.erase(peerId);
    b._finishedRuns.erase(peerId);
    b._exchangeMarks.erase(peerId);
    b._incomingSessions.erase(peerId);
    b._yieldTimers.erase(peerId);
    b._markTimers.erase(peerId);
    b.pausedByPeer.remove(peerId);
    b._pausedNotes.remove(peerId);
    b._cancelledNotes.remove(peerId);
    b._pausedLeft.erase(peerId);
    b.cancelledIncoming.remove(peerId);
}

void SyncBase::PairingHost::clearPeerError(const QString& peerId) { _base._peerErrors.erase(peerId); }

void SyncBase::PairingHost::afterPeerChange() {
    _base._releasePlaylistHold();
    if (_base._mirror) _base._mirror->syncNow();
}

}  // namespace orlun
