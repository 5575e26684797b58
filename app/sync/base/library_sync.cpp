/*
 * Builds the parts that index the library, register lyrics, handle peer trash and remove songs,
 * and drives them from signals. start() connects the sources and begins the first indexing pass;
 * stop() cuts the connections before it stops the parts. The parts hold references to one another
 * and to the shared stack, whose epoch lets delayed work notice that it belongs to an earlier run.
 * Most other methods forward to one part or combine the indexer's path index with the store.
 */
#include "sync/base/library_sync.h"

#include "core/async.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_index_rules.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/library_removal.h"
#include "sync/base/peer_trash.h"
#include "sync/base/sync_base_options.h"
#include "sync/base/sync_stack.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/lyrics_change_source.h"

#include <QPointer>

namespace orlun {

namespace {
// A peer change waits this long before the deletions it brought are handled.
constexpr qint64 kPeerChangeSettleMs = 2'000;
}

// The indexer is built before the lyrics and peer trash parts it needs. This host looks them up at
// each call instead of holding them, so the indexer must not call it from its constructor.
class LibrarySync::IndexerHost final : public IndexerLinks {
public:
    IndexerHost(LibrarySync& library, LibraryLinks& links) : _library(library), _links(links) {}

    PeerTrash& peerTrash() override { return _library.peerTrash(); }
    LibraryLyrics& libraryLyrics() override { return _library.lyrics(); }
    SongBookkeeping& bookkeeping() override { return _links.bookkeeping(); }
    DeviceSelections& selections() override { return _links.selections(); }
    void syncMirror() override { _links.syncMirror(); }

private:
    LibrarySync& _library;
    LibraryLinks& _links;
};

// Each part takes a reference to parts built before it. Members are initialised in the order the
// class declares them, so host, indexer, lyrics, peer trash and removal have to be declared in
// that order.
LibrarySync::LibrarySync(SyncStack& stack, const SyncBaseOptions& options, LibraryLinks& links)
    : QObject(nullptr),
      _stack(stack),
      _options(options),
      _indexerHost(std::make_unique<IndexerHost>(*this, links)),
      _indexer(std::make_unique<LibraryIndexer>(stack, *_indexerHost)),
      _lyrics(std::make_unique<LibraryLyrics>(stack, *_indexer)),
      _peerTrash(std::make_unique<PeerTrash>(stack, options, *_indexer)),
      _removal(std::make_unique<LibraryRemoval>(stack, links, *_indexer, *_peerTrash)) {}

LibrarySync::~LibrarySync() = default;

void LibrarySync::start() {
    if (_stack.hasFiles() && _stack.files().lyricsChanges) {
        _connections.append(connect(_stack.files().lyricsChanges.get(), &LyricsChangeSource::changed, this,
                                    [this](const QString&) { _lyrics->noteLyricsChange(); }));
    }
    // Deletions made on peers reach the library once the peer's changes have settled.
    const quint64 epoch = _stack.epoch;
    _connections.append(connect(&_stack.node(), &SyncNode::onPeerDataChanged, this, [this, epoch](const QString&) {
        // The signal may belong to a run that has ended. The same test is made again when the
        // timer fires, as sync can stop during the wait.
        if (!_stack.started || epoch != _stack.epoch) return;
        if (!_peerChangeTimer) _peerChangeTimer = std::make_unique<ClockTimer>(_stack.clock());
        _peerChangeTimer->start(kPeerChangeSettleMs, [this, epoch] {
            if (!_stack.started || epoch != _stack.epoch) return;
            QPointer<LibrarySync> self(this);
            // The pointer is a parameter and not a capture: parameters live in the coroutine
            // frame, while captures would go with the temporary lambda at the first suspension.
            startDetached([](QPointer<LibrarySync> library) -> QCoro::Task<> {
                auto counts = library->_indexer->rebuildCounts();
                co_await std::move(counts);
                // The library may have been destroyed while the counts were rebuilt. The counts
                // come first, and the deletions are handled only after they are done.
                if (!library) co_return;
                auto deletions = library->_peerTrash->afterPeerChange();
                co_await std::move(deletions);
            }(self));
        });
    }));
    // Without both libraries there is nothing to index, but the connections made above stay
    // active.
    if (!_stack.mediaLibrary() || !_stack.folderLibrary()) return;
    // The media library's changes start indexing passes.
    _connections.append(connect(_stack.mediaLibrary(), &MediaLibrary::changed, this, [this] { _indexer->onLibrary(); }));
    // Revived paths are read again.
    for (const QString& key : std::as_const(_indexer->revivedPaths)) {
        // Cleared before the first pass below, which would otherwise find the old scan entries.
        _stack.store().localSet(base_keys::kScan + key, std::nullopt);
    }
    // The first pass.
    _indexer->onLibrary();
}

void LibrarySync::stop() {
    // Disconnecting first keeps a late signal from making a new timer or starting a pass while the
    // parts stop. The emptied list lets start() connect again without doubles.
    for (const auto& connection : std::as_const(_connections)) disconnect(connection);
    _connections.clear();
    _peerChangeTimer.reset();
    _indexer->onStopped();
    _lyrics->onStopped();
    _peerTrash->onStopped();
}

void LibrarySync::rescanLyrics() { _lyrics->rescan(); }

QCoro::Task<> LibrarySync::processPeerTrash(bool force) {
    auto run = _peerTrash->process(force);
    co_await std::move(run);
}

void LibrarySync::revive(const QStringList& paths) { _indexer->revive(paths); }

void LibrarySync::onOwnedReplaced(const QString& trackId, const QString& path, const QString& fileHash) {
    if (!_stack.started) return;
    const QString key = pathKey(path);
    // The scan cache follows the new file, so the next indexing pass does not hash it again.
    try {
        // A file whose status cannot be read leaves the scan entry as it was.
        if (const auto status = index_rules::fileStatus(path)) {
            _stack.store().localSet(base_keys::kScan + key, index_rules::scanEntry(*status, trackId, fileHash));
        }
    } catch (...) {
        // the next indexing pass reads the file again
    }
    // Done even when the scan entry could not be written, so the path leads to the track at once.
    _indexer->pathIndex.insert(key, trackId);
    if (_stack.mediaLibrary()) {
        for (const Track& track : _stack.mediaLibrary()->allTracks()) {
            // Artwork is dropped by the media library's own track id, not the sync id. The loop
            // goes on after a match, so every track with this path key is covered.
            if (pathKey(track.path) == key) _stack.mediaLibrary()->forgetArtwork(track.id);
        }
    }
    if (_options.onFileChanged) _options.onFileChanged(path);
    _stack.notifyChanged();
}

bool LibrarySync::indexReady() const { return _indexer->indexed(); }

MirrorIndex LibrarySync::mirrorIndex() const {
    // Before start, or without a store, the answer is an empty index.
    if (!_stack.started || !_stack.hasStore()) return MirrorIndex();
    QList<QString> libraryPaths;
    if (_stack.mediaLibrary()) {
        const QList<Track>& tracks = _stack.mediaLibrary()->allTracks();
        libraryPaths.reserve(tracks.size());
        for (const Track& track : tracks) libraryPaths.append(track.path);
    }
    return MirrorIndex::build(_indexer->pathIndex, _stack.store(), libraryPaths);
}

}  // namespace orlun
