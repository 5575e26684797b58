#pragma once
// LibraryIndexer: brings every own song file of the media library into the sync store. A
// pass identifies each file by its fingerprints, adds or revises the store's track with the
// file's tags, registers the file as this computer's own copy in the file library and keeps
// a per-path scan cache (local key "scan." + path key) so that an unchanged file is never
// hashed again. A pass runs after start and after every change of the media library, in
// slices of at most 8 ms with 4 ms rests, hashing four files at a time in background
// workers. After a pass it reconciles the library's lyrics, handles peer deletions,
// applies plays counted before a file was indexed, rebuilds the play counts and runs the
// playlist mirror.
//
// Path keys keep case (core/path_key.h).
//
// Thread: the main loop (hashing in workers).

#include "core/clock.h"
#include "sync/base/library_index_rules.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class DeviceSelections;
class LibraryLyrics;
class Pace;
class PeerTrash;
class SongBookkeeping;
class SyncStack;

// What indexing reaches of the library's other parts and of the services made after the
// indexer (they need it first).
class IndexerLinks {
public:
    virtual ~IndexerLinks() = default;
    virtual PeerTrash& peerTrash() = 0;
    virtual LibraryLyrics& libraryLyrics() = 0;
    virtual SongBookkeeping& bookkeeping() = 0;
    virtual DeviceSelections& selections() = 0;
    // The playlist mirror, when one is attached, syncs.
    virtual void syncMirror() = 0;
};

class LibraryIndexer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kNotifyMs = 250;
    static constexpr int kHashWorkers = 4;
    // Songs a store slice waits for before it starts (or all that are left): the pages a
    // commit writes are shared by the songs it carries, so a slice stores as many as its
    // time holds rather than the few hashed so far.
    static constexpr size_t kStoreBatch = 64;
    // Songs handed to the hashing workers ahead of the one being stored: two batches, so
    // that the workers go on hashing the next one while a slice waits for or stores this one.
    static constexpr size_t kHashAhead = 2 * kStoreBatch;
    // File names containing this are the tag writer's and the transfer's work files.
    static constexpr char kWorkFileMark[] = ".orlun-new-";

    LibraryIndexer(SyncStack& stack, IndexerLinks& links);
    ~LibraryIndexer() override;

    // ---- state ----
    bool indexing() const noexcept { return _indexing; }
    int indexTotal() const noexcept { return _indexTotal; }
    int indexDone() const noexcept { return _indexDone; }
    bool indexAgain() const noexcept { return _indexAgain; }
    int indexGeneration() const noexcept { return _indexGeneration; }
    bool indexed() const noexcept { return _indexed; }
    // A pass is still under way, its steps after `indexing` cleared (the count rebuild, the
    // playlist mirror) included; also while it ends after a stop.
    bool passRunning() const noexcept { return _passesRunning > 0; }
    // Number of files hashed since construction (for progress checks and measurements).
    qint64 hashedCount() const noexcept { return _hashedCount; }
    // Microseconds the loop spent storing hashed files since construction (measurements).
    qint64 storeWorkUs() const noexcept { return _storeWorkUs; }
    // Number of cache hits settled without reading the store's songs since construction:
    // nothing they rest on changed since they were last verified (for tests and measurements).
    qint64 settledUnchecked() const noexcept { return _settledUnchecked; }

    // Path key of an indexed own file -> its sync track id.
    QHash<QString, QString> pathIndex;
    // Paths to read again, and paths whose tracks sync forgets (not indexed unless revived).
    QSet<QString> revivedPaths;
    QSet<QString> forgottenPaths;
    // Path key -> plays counted while the path was not indexed yet.
    std::map<QString, qint64> pendingPlays;
    // Canonical track id -> plays on all devices; playsVersion grows with every rebuild.
    std::map<QString, qint64> playCounts;
    qint64 playsVersion = 0;

    // ---- operations ----
    // The media library's change listener: starts a pass (or asks for one more).
    void onLibrary();
    // One pass, then one more when the library changed meanwhile. Never throws.
    QCoro::Task<> index();
    // Adds the paths to revivedPaths (dropping them from forgottenPaths) and clears their
    // cache entries while started.
    void revive(const QStringList& paths);
    // Sync stopped: the index counts as not complete any more.
    void onStopped();

    QCoro::Task<> rebuildCounts();
    void applyPendingPlays();
    void notifySoon();
    void replaceIfNewSong(const std::optional<QString>& oldId, const QString& newId);
    void cleanupDisplayTags();
    // The id the cached entry names, after rechecking it against the store.
    QString recheckCachedId(const Track& song, const QString& cachedId, const QString& cachedHash,
                            const index_rules::FileStatus& status);
    QString relPathOf(const QString& path) const;

private:
    struct Queued {
        Track song;
        index_rules::FileStatus status;
        std::optional<std::pair<QString, QString>> cached;  // (file hash, track id)
    };
    using Hashed = std::pair<TrackHashes, std::optional<Json>>;
    using KeepGoing = std::function<bool()>;
    // A song of a chunk being settled: its position in the pass's list, file status, path
    // key and cache entry, and whether the entry matches the file.
    struct SettleItem {
        qsizetype index = 0;
        index_rules::FileStatus status;
        QString key;
        std::optional<std::pair<QString, QString>> cached;  // (file hash, track id)
        bool hit = false;
    };
    // Songs whose records are read together while settling cache hits: a chunk is read and
    // checked in one loop step (about 70 µs a song), so it stays well inside a pace slice.
    static constexpr qsizetype kSettleChunk = 64;
    // Verified songs per stored part (24 bytes each).
    static constexpr size_t kVerifiedPart = 4096;

    // Songs whose cache hits were found to change nothing in the store, sorted by digest:
    // valid at `mark` of the store's log with the trusted bases `trusted` (the store's
    // changes since then are weighed before they are used again).
    struct VerifiedSet {
        qint64 mark = -1;
        QString trusted;
        std::vector<index_rules::VerifiedSong> songs;
        // The store's change counter when the set was last brought to `mark` (-1: never).
        qint64 counter = -1;
    };
    // A cache hit to judge: its song, file status, path key, cache entry text and (file
    // hash, track id).
    struct Hit {
        const Track* song = nullptr;
        index_rules::FileStatus status;
        QString key;
        QString entry;
        std::pair<QString, QString> cached;
    };
    // Whether each hit settles without store work. A hit whose digest is in _verified and
    // whose track still resolves as it did settles unread; the others are judged from their
    // records read in bulk. Those that settle are added to `verified`.
    enum class Verdict : char { work, checked, unchecked };
    // The hits' file records read (file record key -> text) go to `recordsRead` when given.
    std::vector<Verdict> judgeHits(const std::vector<Hit>& hits, std::vector<index_rules::VerifiedSong>& verified,
                                   QHash<QString, QString>* recordsRead = nullptr);
    // Drops from `set` what the store's changes since its mark may have touched (all of it
    // when such a change may have touched any song) and moves it to the log's mark now.
    void catchUp(VerifiedSet& set);
    // The set kept in the store (empty when there is none or it does not read).
    VerifiedSet loadVerified();
    // Judges the songs this pass stored, adds those that settle to the pass's set and makes
    // it the verified set; then keeps it in the store when it differs from the one there.
    QCoro::Task<bool> finishVerified(Pace& pace, KeepGoing keepGoing);

    // Settles the hits of songs[from, to) that change nothing, queues the misses before the
    // first song that needs store work, and hands that song and all after it to `pending`.
    void settleChunk(const QList<Track>& songs, qsizetype from, qsizetype to, std::vector<Queued>& queue,
                     std::vector<SettleItem>& pending);

    // One pass: the songs to index, the cache hits settled, the rest hashed and stored, on a
    // full pass what is gone forgotten, then the lyrics, deletions, plays and counts.
    QCoro::Task<> indexBody();
    // The library's songs less received copies and work files; none when the pass stopped.
    QCoro::Task<std::optional<QList<Track>>> songsToIndex(Pace& pace, KeepGoing keepGoing);
    // Cache hits are settled at once, the rest queued for hashing. A chunk of songs is read
    // in bulk (file status, cache entries, track and file records); a hit whose recheck and
    // registration would change nothing is settled in memory. From the first song of a
    // chunk that needs store work on, the chunk's songs are settled one by one in paced
    // store transactions, in order, before the next chunk is read. False when the pass stopped.
    QCoro::Task<bool> settleCached(const QList<Track>& songs, std::vector<Queued>& queue, Pace& pace,
                                   KeepGoing keepGoing);
    // Hashing in four workers, a few groups ahead of the storing; the songs are stored in
    // order, in groups of four, as many whole groups per store transaction as one slice holds.
    // False when the indexer went.
    QCoro::Task<bool> hashAndStore(std::vector<Queued>& queue, Pace& pace, quint64 epoch);
    // The full pass: forgets records and index entries of files that are gone and tidies the
    // scan cache. False when the pass stopped.
    QCoro::Task<bool> forgetGone(Pace& pace, quint64 epoch, KeepGoing keepGoing);
    bool live(quint64 epoch) const;
    void storeHashed(const Queued& item, const Hashed& hashed);
    void indexCached(const Track& song, const index_rules::FileStatus& status,
                     const QString& cachedId, const QString& cachedHash);
    QCoro::Task<bool> checkRecords(Pace& pace, const QSet<QString>& libraryPaths, quint64 epoch);
    bool fullPassPossible() const;
    QThreadPool& hashPool();

    SyncStack& _stack;
    IndexerLinks& _links;
    bool _indexing = false;
    int _indexTotal = 0;
    int _indexDone = 0;
    bool _indexAgain = false;
    int _indexGeneration = 0;
    int _passesRunning = 0;
    bool _indexed = false;
    qint64 _hashedCount = 0;
    qint64 _storeWorkUs = 0;
    std::unique_ptr<ClockTimer> _notifyTimer;
    // The hashing workers (at most kHashWorkers files at a time), and the running pass's
    // stop mark for the songs still queued there.
    std::unique_ptr<QThreadPool> _hashPool;
    std::weak_ptr<std::atomic<bool>> _hashCancel;
    // Path keys of the songs this pass found as regular files when it settled them: the
    // record check of a full pass takes their word instead of statting each file again.
    // A file that went meanwhile is forgotten by the pass its removal starts.
    QSet<QString> _passFiles;
    // File records the cache hits of this pass were settled on (own, at their song's path,
    // which the pass found): track id -> the song's path key and the record text's length
    // and hash. The record check of a full pass takes a record still holding that text
    // without decoding it.
    struct SettledRecord {
        QString key;
        qsizetype length = 0;
        size_t print = 0;
    };
    QHash<QString, SettledRecord> _passRecords;
    qint64 _settledUnchecked = 0;
    // Read from the store at the first pass after a start.
    std::optional<VerifiedSet> _verified;
    // What the store holds (as last written or read), to write it only when it differs.
    std::optional<VerifiedSet> _savedVerified;
    // The pass's verified songs, the log's mark when it started, and the songs it stored:
    // (song, status, path key, (file hash, track id)).
    std::vector<index_rules::VerifiedSong> _passVerified;
    qint64 _passMark = -1;
    QString _passTrusted;
    std::vector<Hit> _passStored;
    std::unique_ptr<index_rules::TextDigest> _digest;
    // What the play counts were last rebuilt from: the start, the store's change counter,
    // the path index and the received copies.
    struct CountsBasis {
        quint64 epoch = 0;
        qint64 storeChanges = 0;
        QHash<QString, QString> paths;
        QHash<QString, QString> received;
    };
    std::optional<CountsBasis> _countsBasis;
};

}  // namespace orlun
