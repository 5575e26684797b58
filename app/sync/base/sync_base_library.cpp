// SyncBase's part in library indexing, the library's lyrics and peer deletions: creating
// the three helpers, wiring them at start and stop, and the entry points the rest of the
// program calls.
#include "sync/base/sync_base.h"

#include "core/async.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_index_rules.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/library_removal.h"
#include "sync/base/peer_trash.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/lyrics_change_source.h"

namespace orlun {

namespace {
constexpr qint64 kPeerChangeSettleMs = 2'000;
}

void SyncBase::_createLibrarySync() {
    _indexer = std::make_unique<LibraryIndexer>(*this);
    _libraryLyrics = std::make_unique<LibraryLyrics>(*this);
    _peerTrash = std::make_unique<PeerTrash>(*this);
    _removal = std::make_unique<LibraryRemoval>(*this);
}

void SyncBase::_startLibrarySync() {
    if (_files && _files->lyricsChanges) {
        _libraryConnections.append(connect(_files->lyricsChanges.get(), &LyricsChangeSource::changed, this,
                                           [this](const QString&) { _libraryLyrics->noteLyricsChange(); }));
    }
    // Deletions made on peers reach the library once the peer's changes have settled.
    const quint64 epoch = _epoch;
    _libraryConnections.append(connect(_node.get(), &SyncNode::onPeerDataChanged, this, [this, epoch](const QString&) {
        if (!_started || epoch != _epoch) return;
        if (!_libraryPeerChangeTimer) _libraryPeerChangeTimer = std::make_unique<ClockTimer>(*_clock);
        _libraryPeerChangeTimer->start(kPeerChangeSettleMs, [this, epoch] {
            if (!_started || epoch != _epoch) return;
            QPointer<SyncBase> self(this);
            startDetached([](QPointer<SyncBase> base) -> QCoro::Task<> {
                auto counts = base->_indexer->rebuildCounts();
                co_await std::move(counts);
                if (!base) co_return;
                auto deletions = base->_peerTrash->afterPeerChange();
                co_await std::move(deletions);
            }(self));
        });
    }));
    if (!_mediaLibrary || !_folderLibrary) return;
    // The media library's changes start indexing passes.
    _libraryConnections.append(connect(_mediaLibrary, &MediaLibrary::changed, this, [this] { _indexer->onLibrary(); }));
    // Revived paths are read again.
    for (const QString& key : std::as_const(_indexer->revivedPaths)) {
        _store->localSet(base_keys::kScan + key, std::nullopt);
    }
    // The first pass.
    _indexer->onLibrary();
}

void SyncBase::_stopLibrarySync() {
    for (const auto& connection : std::as_const(_libraryConnections)) disconnect(connection);
    _libraryConnections.clear();
    _libraryPeerChangeTimer.reset();
    _indexer->onStopped();
    _libraryLyrics->onStopped();
    _peerTrash->onStopped();
}

void SyncBase::rescanLyrics() { _libraryLyrics->rescan(); }

QCoro::Task<> SyncBase::processPeerTrash(bool force) {
    auto run = _peerTrash->process(force);
    co_await std::move(run);
}

void SyncBase::revive(const QStringList& paths) { _indexer->revive(paths); }

}  // namespace orlun

namespace orlun {

void SyncBase::_onOwnedReplaced(const QString& trackId, const QString& path, const QString& fileHash) {
    if (!_started) return;
    const QString key = pathKey(path);
    // The scan cache follows the new file, so the next indexing pass does not hash it again.
    try {
        if (const auto status = index_rules::fileStatus(path)) {
            _store->localSet(base_keys::kScan + key, index_rules::scanEntry(*status, trackId, fileHash));
        }
    } catch (...) {
        // the next indexing pass reads the file again
    }
    _indexer->pathIndex.insert(key, trackId);
    if (_mediaLibrary) {
        for (const Track& track : _mediaLibrary->allTracks()) {
            if (pathKey(track.path) == key) _mediaLibrary->forgetArtwork(track.id);
        }
    }
    if (onFileChanged) onFileChanged(path);
    _notify();
}

}  // namespace orlun
