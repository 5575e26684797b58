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
    if (_stack.hasFiles() && _stack.files().lyricsChanges) {
        _libraryConnections.append(connect(_stack.files().lyricsChanges.get(), &LyricsChangeSource::changed, this,
                                           [this](const QString&) { _libraryLyrics->noteLyricsChange(); }));
    }
    // Deletions made on peers reach the library once the peer's changes have settled.
    const quint64 epoch = _stack.epoch;
    _libraryConnections.append(connect(&_stack.node(), &SyncNode::onPeerDataChanged, this, [this, epoch](const QString&) {
        if (!_stack.started || epoch != _stack.epoch) return;
        if (!_libraryPeerChangeTimer) _libraryPeerChangeTimer = std::make_unique<ClockTimer>(_stack.clock());
        _libraryPeerChangeTimer->start(kPeerChangeSettleMs, [this, epoch] {
            if (!_stack.started || epoch != _stack.epoch) return;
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
    if (!_stack.mediaLibrary() || !_stack.folderLibrary()) return;
    // The media library's changes start indexing passes.
    _libraryConnections.append(connect(_stack.mediaLibrary(), &MediaLibrary::changed, this, [this] { _indexer->onLibrary(); }));
    // Revived paths are read again.
    for (const QString& key : std::as_const(_indexer->revivedPaths)) {
        _stack.store().localSet(base_keys::kScan + key, std::nullopt);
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
    if (!_stack.started) return;
    const QString key = pathKey(path);
    // The scan cache follows the new file, so the next indexing pass does not hash it again.
    try {
        if (const auto status = index_rules::fileStatus(path)) {
            _stack.store().localSet(base_keys::kScan + key, index_rules::scanEntry(*status, trackId, fileHash));
        }
    } catch (...) {
        // the next indexing pass reads the file again
    }
    _indexer->pathIndex.insert(key, trackId);
    if (_stack.mediaLibrary()) {
        for (const Track& track : _stack.mediaLibrary()->allTracks()) {
            if (pathKey(track.path) == key) _stack.mediaLibrary()->forgetArtwork(track.id);
        }
    }
    if (_options.onFileChanged) _options.onFileChanged(path);
    _notify();
}

}  // namespace orlun
