/*
 * Forwards what pairing and the library sync ask for to the base's rounds, sessions, activity and
 * mirror. It holds only a reference to the base, which must outlive it. Each call looks its
 * service up at that moment, so the links can be made before the services they reach.
 */
#include "sync/base/sync_base_links.h"

#include "core/async.h"
#include "sync/node/sync_node.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transport/sync_control.h"

namespace orlun {

QCoro::Task<> SyncBase::Links::runRound() { return _base._rounds->syncBasesNow(); }

void SyncBase::Links::applyHold(bool announce) { _base._sessions->applyHold(announce); }

std::optional<QDateTime> SyncBase::Links::lastSyncOf(const QString& peerId) {
    const auto& stats = _base._activity->stats();
    const auto it = stats.find(peerId);
    return it == stats.end() ? std::nullopt : it->second.lastSync;
}

void SyncBase::Links::endPeerWork(const QString& peerId) { _base._sessions->cutPeer(peerId); }

void SyncBase::Links::forgetPeer(const QString& peerId) {
    _base._activity->forgetPeer(peerId);
    _base._sessions->forgetPeer(peerId);
}

void SyncBase::Links::clearPeerError(const QString& peerId) { _base._activity->clearError(peerId); }

void SyncBase::Links::afterPeerChange() {
    _base._releasePlaylistHold();
    syncMirror();
}

void SyncBase::Links::syncMirror() {
    if (_base._mirror) _base._mirror->syncNow();
}

// Detaches the round and returns at once, where runRound hands the same task to its caller to
// await.
void SyncBase::Links::runRoundSoon() { startDetached(_base._rounds->syncBasesNow()); }

bool SyncBase::Links::needsChoice(const QString& peerId) { return _base._sessions->needsChoice(peerId); }

}  // namespace orlun
