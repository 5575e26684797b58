#pragma once
// LibrarySync: the library's side of sync. It owns the indexing of the media library
// (LibraryIndexer), the library's lyrics files (LibraryLyrics), the files other devices
// deleted (PeerTrash) and taking songs out of sync (LibraryRemoval). start follows the media
// library, the file library's lyrics changes and the peers' changes (settled for two seconds)
// and runs the first indexing pass; stop lets go of them again.
//
// Thread: the main loop.

#include "core/clock.h"
#include "sync/base/playlist_mirror_index.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

namespace orlun {

class DeviceSelections;
class LibraryIndexer;
class LibraryLyrics;
class LibraryRemoval;
class PeerTrash;
class SongBookkeeping;
class SyncStack;
struct SyncBaseOptions;

// What the library sync reaches of the services the sync base makes after it (they need the
// indexer first).
class LibraryLinks {
public:
    virtual ~LibraryLinks() = default;
    virtual SongBookkeeping& bookkeeping() = 0;
    virtual DeviceSelections& selections() = 0;
    // The playlist mirror, when one is attached, syncs.
    virtual void syncMirror() = 0;
    // A round with the other computers starts (in the background).
    virtual void runRoundSoon() = 0;
};

class LibrarySync : public QObject {
public:
    LibrarySync(SyncStack& stack, const SyncBaseOptions& options, LibraryLinks& links);
    ~LibrarySync() override;

    // The indexing state (pathIndex, progress, edit notes, pending plays, play counts).
    LibraryIndexer& indexer() const noexcept { return *_indexer; }
    // The library's lyrics files and the open lyrics questions.
    LibraryLyrics& lyrics() const noexcept { return *_lyrics; }
    // Files peers asked to trash (waiting, failed) and deleted library songs.
    PeerTrash& peerTrash() const noexcept { return *_peerTrash; }
    // Removing songs from sync, missing songs and reclaiming them.
    LibraryRemoval& removal() const noexcept { return *_removal; }

    // Sync started: follows the libraries and the peers and runs the first pass (the library
    // steps only with both a folder and a media library).
    void start();
    // Sync stopped: follows nothing any more; the index counts as not complete.
    void stop();

    // The folder watch's lyrics hook: a lyrics file of the library changed.
    void rescanLyrics();
    // Without force refreshes the files waiting for the trash; with force (the user's
    // confirmation) moves them to the trash.
    QCoro::Task<> processPeerTrash(bool force = false);
    // Paths to read again at the next indexing pass.
    void revive(const QStringList& paths);
    // The file library replaced an own song file by a received newer version.
    void onOwnedReplaced(const QString& trackId, const QString& path, const QString& fileHash);

    // True from the end of the first completed indexing pass until stop.
    bool indexReady() const;
    // Path <-> canonical sync id lookups over the indexed library and received copies.
    MirrorIndex mirrorIndex() const;

private:
    // What the indexer reaches of its siblings and of the services made after it.
    class IndexerHost;

    SyncStack& _stack;
    const SyncBaseOptions& _options;
    std::unique_ptr<IndexerHost> _indexerHost;
    std::unique_ptr<LibraryIndexer> _indexer;
    std::unique_ptr<LibraryLyrics> _lyrics;
    std::unique_ptr<PeerTrash> _peerTrash;
    std::unique_ptr<LibraryRemoval> _removal;
    QList<QMetaObject::Connection> _connections;
    std::unique_ptr<ClockTimer> _peerChangeTimer;
};

}  // namespace orlun
