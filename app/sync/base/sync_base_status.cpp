/*
 * Answers the status questions of the user interface from the desktop sync base and passes its few
 * commands on, holding no state but a guarded pointer to the base. Questions that need the node,
 * the library or the statistics go through _running(), which gives null until the base has
 * started; the others need just a living base and so can answer earlier. A change of the base is
 * passed on signal to signal, without carrying the new values.
 */
#include "sync/base/sync_base_status.h"

#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/sync_base.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"

namespace orlun {

SyncBaseStatus::SyncBaseStatus(SyncBase& base, QObject* parent) : SyncStatus(parent), _base(&base) {
    connect(&base, &Observable::changed, this, &SyncStatus::changed);
}

// QPointer turns null when the base is destroyed, so the pointer is tested anew on each call.
SyncBase* SyncBaseStatus::_running() const { return _base && _base->stack().started ? _base.data() : nullptr; }

bool SyncBaseStatus::started() const { return _running() != nullptr; }

std::optional<QString> SyncBaseStatus::startError() const {
    // Not asked through _running(): a failed start leaves the base not started, which is when the
    // error matters.
    return _base ? _base->startState().error : std::nullopt;
}

bool SyncBaseStatus::listening() const { return _base && _base->stack().listening; }

bool SyncBaseStatus::paused() const { return _base && _base->stack().paused; }

SyncStatus::Indexing SyncBaseStatus::indexing() const {
    SyncBase* base = _running();
    if (!base) return {};
    const LibraryIndexer& index = base->library().indexer();
    return {index.indexing(), index.indexDone(), index.indexTotal()};
}

QList<SyncStatus::Device> SyncBaseStatus::pairedDevices() const {
    QList<Device> out;
    SyncBase* base = _running();
    if (!base) return out;
    for (const Peer& peer : base->stack().node().book().all()) {
        Device device{peer.deviceId, base->pairing().peerNameFor(peer.deviceId), base->sessions().isConnected(peer.deviceId), std::nullopt};
        const auto stats = base->activity().stats().find(peer.deviceId);
        // lastSync stays empty for a peer without statistics.
        if (stats != base->activity().stats().end()) device.lastSync = stats->second.lastSync;
        out.push_back(std::move(device));
    }
    return out;
}

int SyncBaseStatus::lyricsQuestions() const {
    SyncBase* base = _running();
    return base ? int(base->library().lyrics().questions().size()) : 0;
}

QString SyncBaseStatus::receiveDir() const { return _base ? _base->stack().receiveDir : QString(); }

QString SyncBaseStatus::deviceName() const { return _base ? _base->pairing().deviceName() : QString(); }

void SyncBaseStatus::setDeviceName(const QString& name) {
    if (_base) _base->pairing().setDeviceName(name);
}

QList<SyncStatus::Computer> SyncBaseStatus::pairedComputers() const {
    QList<Computer> out;
    SyncBase* base = _running();
    if (!base) return out;
    for (const Peer& peer : base->pairing().pairedBases()) {
        out.push_back({peer.deviceId, base->pairing().peerNameFor(peer.deviceId), base->pairing().keepsFilesOf(peer.deviceId)});
    }
    return out;
}

// Needs no _running(): baseWantedCount itself gives 0 before the start.
int SyncBaseStatus::wantedCount() const { return _base ? _base->selections().baseWantedCount() : 0; }

void SyncBaseStatus::keepFilesOf(const QString& deviceId, bool keep) {
    if (_base) _base->pairing().chooseBaseFiles(deviceId, keep);
}

}  // namespace orlun
