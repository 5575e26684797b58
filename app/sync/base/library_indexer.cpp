/*
 * Brings the sync store in line with the media library's songs in one paced pass on the event
 * loop. onLibrary starts the pass and indexBody leads it through its stages: list the songs,
 * settle those whose scan entry still fits, hash the rest on a worker pool, forget gone files,
 * then handle lyrics, plays and counts. The workers only read files; store writes stay with the
 * coroutine. The stages share pathIndex and the _pass members, so their order matters:
 * checkRecords builds on what settleChunk gathered. After a wait the code checks that the indexer
 * still exists and that the stack's epoch is unchanged.
 */
#include "sync/base/library_indexer.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/tag_edit_note.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "sync/base/base_keys.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/pace.h"
#include "sync/base/peer_trash.h"
#include "sync/base/device_selections.h"
#include "sync/base/song_bookkeeping.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace orlun {

namespace {

// Ids whose play counts are read together (one statement) while the counts are rebuilt.
constexpr size_t kCountBatch = 256;

}  // namespace

LibraryIndexer::LibraryIndexer(SyncStack& stack, IndexerLinks& links) : QObject(nullptr), _stack(stack), _links(links) {}

// The cancel flag is held weakly here: hashAndStore and its jobs own it, so lock() finds nothing
// once both are done. It must be set before the members go, since the pool is one of them.
LibraryIndexer::~LibraryIndexer() {
    if (const auto cancel = _hashCancel.lock()) cancel->store(true);
    // The pool's destructor waits for the jobs still queued; cancelled, they end at once.
}

// Made at the first hashing, so a library that settles wholly from the cache starts no pool. It is
// a pool of its own, so its thread limit and the wait at destruction concern hashing jobs alone.
QThreadPool& LibraryIndexer::hashPool() {
    if (!_hashPool) {
        _hashPool = std::make_unique<QThreadPool>();
        _hashPool->setMaxThreadCount(kHashWorkers);
    }
    return *_hashPool;
}

// A started stack is not enough: it may have been stopped and started again while a coroutine
// waited. Comparing the epoch taken at the pass's beginning ends such an outdated pass.
bool LibraryIndexer::live(quint64 epoch) const { return _stack.started && _stack.epoch == epoch; }

// Does nothing until the library is ready. Changes that arrive during a pass are folded into one
// flag, so ten of them lead to a single further pass, which index() starts at its end.
void LibraryIndexer::onLibrary() {
    MediaLibrary* media = _stack.mediaLibrary();
    if (!_stack.started || !media || media->status() != LibraryStatus::ready) return;
    if (_indexing) {
        _indexAgain = true;
        return;
    }
    // A QCoro task runs at once up to its first real wait, so indexBody has set _indexing by the
    // time this returns and a second call lands in the branch above.
    startDetached(index());
}

// Wraps indexBody so that the bookkeeping below runs however the body ends: by success, an early
// return or an exception.
QCoro::Task<> LibraryIndexer::index() {
    QPointer<LibraryIndexer> self(this);
    const int generation = ++_indexGeneration;
    ++_passesRunning;
    try {
        auto body = indexBody();
        co_await std::move(body);
    } catch (...) {
        // a failed pass ends silently; the next library change starts a new one
    }
    // The indexer may have been deleted during the wait; touching a member before this check would
    // use freed memory.
    if (!self) co_return;
    --_passesRunning;
    // indexBody clears _indexing before its last steps, so a newer pass may already be running
    // when this one ends. Only the newest generation may clear the flag, or a third pass could
    // start beside the second.
    if (generation == _indexGeneration) _indexing = false;
    if (_stack.started) _stack.notifyChanged();
    if (_indexAgain && _stack.started) {
        // Cleared before the call, because onLibrary sets it again when a newer pass is still
        // running.
        _indexAgain = false;
        onLibrary();
    }
}

QCoro::Task<> LibraryIndexer::indexBody() {
    QPointer<LibraryIndexer> self(this);
    const quint64 epoch = _stack.epoch;
    _indexing = true;
    auto pace = std::make_unique<Pace>();
    // self is tested first: the guard may be called after the indexer is gone, and live() reads
    // its members.
    const KeepGoing keepGoing = [self, epoch] { return self && self->live(epoch); };
    _passFiles.clear();
    _passRecords.clear();
    _passVerified.clear();
    _passStored.clear();

    auto listing = songsToIndex(*pace, keepGoing);
    const std::optional<QList<Track>> songs = co_await std::move(listing);
    if (!songs) co_return;
    // Lives in this frame to the end of the pass: _passStored keeps pointers to the songs inside
    // it, so it must be neither changed nor dropped before finishVerified has run.
    std::vector<Queued> queue;
    auto settling = settleCached(*songs, queue, *pace, keepGoing);
    if (!co_await std::move(settling) || !keepGoing()) co_return;
    auto storing = hashAndStore(queue, *pace, epoch);
    if (!co_await std::move(storing) || !live(epoch)) co_return;
    // Asked after the storing, as it decides both whether records of gone files are dropped and
    // how the lyrics are synced.
    const bool full = fullPassPossible();
    if (full) {
        auto forgetting = forgetGone(*pace, epoch, keepGoing);
        if (!co_await std::move(forgetting)) co_return;
    }
    // Assigning fresh containers gives up the stored paths and records, which only the stages
    // above needed, before the long remainder of the pass. _passVerified and _passStored stay for
    // finishVerified.
    _passFiles = {};
    _passRecords = {};
    auto verifying = finishVerified(*pace, keepGoing);
    if (!co_await std::move(verifying) || !live(epoch)) co_return;

    // Lyrics, deletions, plays, counts, the playlist mirror.
    auto lyrics = _links.libraryLyrics().syncLyrics(full, pace.get());
    co_await std::move(lyrics);
    if (!self || !live(epoch)) co_return;
    // From here on a library change starts a new pass at once instead of waiting for the lyrics'
    // follow-up, plays and counts of this one.
    _indexing = false;
    _links.libraryLyrics().askLyricsSoon();
    _links.peerTrash().seedDeleted();
    // Needs the pathIndex the pass has just filled, and comes before rebuildCounts so that the
    // plays recorded here are in the new counts.
    applyPendingPlays();
    auto rest = pace->rest();
    co_await std::move(rest);
    if (!self) co_return;
    auto counts = rebuildCounts();
    co_await std::move(counts);
    if (!self) co_return;
    pace->restart();
    auto maybe = pace->maybeRest();
    co_await std::move(maybe);
    if (!self || !live(epoch)) co_return;
    // Reached only when no stage was cut short; a pass that stopped early leaves the flag as it
    // was.
    _indexed = true;
    _links.syncMirror();
    ++_stack.selectionVersion;
}

// Answers the songs this pass handles, without received copies and work files; none when the pass
// must end. Also resets the progress numbers, whose total is the filtered count.
QCoro::Task<std::optional<QList<Track>>> LibraryIndexer::songsToIndex(Pace& pace, KeepGoing keepGoing) {
    // The pass starts in a turn of the loop of its own, not in the one that changed the
    // library, and reads in slices.
    auto yield = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(yield);
    if (!keepGoing()) co_return std::nullopt;
    cleanupDisplayTags();
    pace.restart();
    auto readReceived = _links.peerTrash().receivedPaths(pace, keepGoing);
    const std::optional<QSet<QString>> received = co_await std::move(readReceived);
    if (!received || !keepGoing()) co_return std::nullopt;
    const QList<Track> all = _stack.mediaLibrary()->allTracks();
    // The songs are copied only from the first one left out on: usually none is, and the
    // pass shares the library's list.
    QList<Track> songs;
    bool copying = false;
    auto filter = pacedLoop(
        all.size(), pace,
        [&](qsizetype i) {
            const Track& song = all.at(i);
            // The mark is looked for in the file name alone, so a folder whose name holds it does
            // not hide its songs. For "/m/a.mp3" the last slash is at 2 and the text from 3 on,
            // "a.mp3", is searched. A path without a slash gives -1 + 1 = 0, the whole text.
            const bool leftOut = (!received->isEmpty() && received->contains(pathKey(song.path))) ||
                                 QStringView(song.path).mid(song.path.lastIndexOf(u'/') + 1).contains(QLatin1String(kWorkFileMark));
            if (leftOut && !copying) {
                copying = true;
                songs.reserve(all.size());
                // The songs before the first one left out were passed over without copying, so
                // they are added here. With song 3 left out first, songs 0 to 2 come in now and
                // the later ones one at a time.
                songs.append(all.first(i));
            } else if (!leftOut && copying) {
                songs.append(song);
            }
        },
        keepGoing);
    if (!co_await std::move(filter)) co_return std::nullopt;
    if (!copying) songs = all;
    _indexTotal = int(songs.size());
    _indexDone = 0;
    _stack.notifyChanged();
    co_return songs;
}

// Goes through the songs in chunks. settleChunk settles what it can at once and puts songs to hash
// in the queue; what needs store work comes back in pending and is done in paced batches before
// the next chunk is read. False when the pass must end.
QCoro::Task<bool> LibraryIndexer::settleCached(const QList<Track>& songs, std::vector<Queued>& queue, Pace& pace,
                                               KeepGoing keepGoing) {
    QPointer<LibraryIndexer> self(this);
    SyncStore& store = _stack.store();
    std::vector<SettleItem> pending;
    // Room for every song at once: growing the queue would move all the songs queued so far
    // in one turn of the loop.
    queue.reserve(queue.size() + size_t(songs.size()));
    // What was verified before, brought up to the store's present state: the pass's own set
    // starts from the log's mark now.
    if (!_verified) _verified = loadVerified();
    catchUp(*_verified);
    _passMark = _verified->mark;
    _passTrusted = _verified->trusted;
    // A chunk is read and checked in one go: it starts only while the slice still holds
    // one as long as the last.
    qint64 chunkUs = 0;
    for (qsizetype from = 0; from < songs.size(); from += kSettleChunk) {
        if (!pace.sliceLeft(chunkUs)) {
            auto rest = pace.rest();
            co_await std::move(rest);
            if (!self || !keepGoing()) co_return false;
        }
        const qsizetype to = std::min(songs.size(), from + kSettleChunk);
        pending.clear();
        const qint64 chunkStartUs = pace.elapsedUs();
        settleChunk(songs, from, to, queue, pending);
        chunkUs = pace.elapsedUs() - chunkStartUs;
        notifySoon();
        if (!pending.empty()) {
            auto slow = pacedBatches(
                store, qsizetype(pending.size()), pace,
                [&](qsizetype i) {
                    const SettleItem& item = pending[size_t(i)];
                    const Track& song = songs.at(item.index);
                    // A hit that needs work is rechecked and registered here. The other songs in
                    // pending were only held back behind such a hit, so that they enter the queue
                    // in library order.
                    if (item.hit) {
                        indexCached(song, item.status, item.cached->second, item.cached->first);
                    } else {
                        queue.push_back(Queued{song, item.status, item.cached});
                    }
                },
                keepGoing);
            const bool slowDone = co_await std::move(slow);
            if (!self || !slowDone) co_return false;
        }
    }
    co_return true;
}

// Hashes the queue on the workers, some songs ahead of the storing, and stores the results in
// queue order. False only when the indexer is gone; a stopped stack merely ends the loop, so the
// caller has to check live() as well.
QCoro::Task<bool> LibraryIndexer::hashAndStore(std::vector<Queued>& queue, Pace& pace, quint64 epoch) {
    QPointer<LibraryIndexer> self(this);
    SyncStore& store = _stack.store();
    const KeepGoing keepGoing = [self, epoch] { return self && self->live(epoch); };
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    _hashCancel = cancelled;
    // However the storing ends, songs still queued for the workers are not hashed any more.
    struct CancelOnExit {
        std::shared_ptr<std::atomic<bool>> flag;
        ~CancelOnExit() { flag->store(true); }
    } cancelOnExit{cancelled};
    // A future is made for each song as it is handed to the workers: an empty one costs an
    // allocation, and ten thousand at once would hold the loop.
    std::vector<QFuture<Hashed>> jobs;
    jobs.reserve(queue.size());
    size_t submitted = 0;
    const auto submitUpTo = [&](size_t end) {
        for (end = std::min(end, queue.size()); submitted < end; ++submitted) {
            // The job gets its own copies of the path and of the shared flag, so a worker still
            // running after this coroutine ended touches neither the queue nor the indexer.
            const QString path = queue[submitted].song.path;
            jobs.push_back(QtConcurrent::run(&hashPool(), [path, cancelled] {
                // Ends a queued job before it reads the file. The exception is carried by the
                // future and gives the song no result.
                if (cancelled->load()) throw std::runtime_error("indexing stopped");
                return index_rules::hashAndTagsSync(path);
            }));
        }
    };
    // Songs are stored in groups of kHashWorkers, the last one cut at the queue's end: were there
    // 4 workers and 10 songs, the groups would end at 4, 8 and 10.
    const auto groupEnd = [&](size_t at) { return std::min(queue.size(), at + size_t(kHashWorkers)); };
    const auto groupReady = [&](size_t at) {
        for (size_t k = at; k < groupEnd(at); ++k) {
            if (k >= submitted || !jobs[k].isFinished()) return false;
        }
        return true;
    };
    size_t at = 0;  // the first song not stored yet
    qint64 groupUs = 0;  // what storing the last group took: the next one may take as long
    submitUpTo(kHashAhead);
    while (at < queue.size() && live(epoch)) {
        bool waited = false;
        const size_t batchEnd = std::min(queue.size(), at + kStoreBatch);
        submitUpTo(batchEnd);  // (kHashAhead covers a batch: a no-op)
        for (size_t k = at; k < batchEnd; ++k) {
            QFuture<Hashed> job = jobs[k];
            if (job.isFinished()) continue;
            waited = true;
            try {
                // Waits without blocking the loop. The exception of a failed job is rethrown here
                // and must be swallowed, or one unreadable file would end the whole pass.
                co_await job;
            } catch (...) {
                // a failed job yields none (below)
            }
            if (!self) co_return false;
        }
        // Waiting for the workers gave the loop its turn; hashed ahead, the group is ready
        // at once and the slice goes on.
        if (waited) pace.restart();
        if (!live(epoch)) break;
        const qint64 storeStartUs = pace.elapsedUs();
        pace.writeSlice(store, [&] {
            // One group is stored in any case, so each round makes progress. A further one joins
            // the same write slice only if the time left covers as much as the last took and its
            // jobs are finished: result() on an unfinished future would block the loop.
            do {
                const qint64 groupStartUs = pace.elapsedUs();
                const size_t end = groupEnd(at);
                for (size_t k = at; k < end; ++k) {
                    // Counted before the result is looked at, so the progress also moves on for a
                    // file that could not be hashed.
                    ++_indexDone;
                    std::optional<Hashed> result;
                    try {
                        result = jobs[k].result();
                    } catch (...) {
                    }
                    // Lets go of the finished job's hashes and tag map now; otherwise the results
                    // of the entire queue would stay in memory until the storing ends.
                    jobs[k] = QFuture<Hashed>();
                    if (result) storeHashed(queue[k], *result);
                }
                at = end;
                groupUs = pace.elapsedUs() - groupStartUs;
            } while (at < queue.size() && pace.sliceLeft(groupUs) && groupReady(at));
        });
        _storeWorkUs += pace.elapsedUs() - storeStartUs;
        submitUpTo(at + kHashAhead);
        notifySoon();
        // Also rests with time left in the slice when the store still has to catch up with its
        // log, so that this work does not pile up behind the writes.
        if (!pace.sliceLeft(groupUs) || store.logCatchUpPending()) {
            auto rest = pace.restAfterWrites(store, keepGoing);
            co_await std::move(rest);
            if (!self) co_return false;
        }
    }
    co_return true;
}

// Drops records and index entries of files the library no longer has. The paths come from the
// library's full list, not from the filtered songs of the pass, so a song that was left out of
// indexing does not count as gone. False when the pass must end.
QCoro::Task<bool> LibraryIndexer::forgetGone(Pace& pace, quint64 epoch, KeepGoing keepGoing) {
    QPointer<LibraryIndexer> self(this);
    QSet<QString> libraryPaths;
    const QList<Track> all = _stack.mediaLibrary()->allTracks();
    auto collect = pacedLoop(
        all.size(), pace, [&](qsizetype i) { libraryPaths.insert(pathKey(all.at(i).path)); }, keepGoing);
    if (!co_await std::move(collect)) co_return false;
    auto check = checkRecords(pace, libraryPaths, epoch);
    const bool checked = co_await std::move(check);
    if (!self || !checked) co_return false;
    for (auto it = pathIndex.begin(); it != pathIndex.end();) {
        if (libraryPaths.contains(it.key())) {
            ++it;
        } else {
            // erase() gives the next valid position, so the iterator is advanced only in the other
            // branch.
            it = pathIndex.erase(it);
        }
    }
    auto tidy = _links.peerTrash().tidyOutside(pace, keepGoing);
    co_return co_await std::move(tidy);
}

// Handles one chunk without a wait: file statuses first, then the scan entries in a single store
// read, then a verdict on every hit together. Hits that need no work are put in pathIndex here,
// and the remaining songs go to queue or pending.
void LibraryIndexer::settleChunk(const QList<Track>& songs, qsizetype from, qsizetype to,
                                 std::vector<Queued>& queue, std::vector<SettleItem>& pending) {
    SyncStore& store = _stack.store();
    std::vector<SettleItem> items;
    items.reserve(size_t(to - from));
    QStringList scanKeys;
    index_rules::FolderStatReader stats;
    for (qsizetype i = from; i < to; ++i) {
        const auto status = stats.status(songs.at(i).path);
        // A file that cannot be looked up is neither queued nor added to _passFiles, so
        // checkRecords will look on the disk for it itself.
        if (!status) continue;
        SettleItem item;
        item.index = i;
        item.status = *status;
        item.key = pathKey(songs.at(i).path);
        _passFiles.insert(item.key);
        scanKeys.append(base_keys::kScan + item.key);
        items.push_back(std::move(item));
    }
    const QHash<QString, QString> entries = store.localGetMany(scanKeys);
    std::vector<Hit> hits;
    for (SettleItem& item : items) {
        const auto text = entries.constFind(base_keys::kScan + item.key);
        if (text == entries.constEnd()) continue;
        std::optional<index_rules::ScanEntry> entry = index_rules::readScanEntry(*text);
        if (!entry) continue;
        // The pair is the file hash first and the track id second. It is kept even when the file
        // has changed, because storeHashed needs the old hash and id to recognise a new version of
        // the same audio.
        if (entry->fileHash && entry->trackId) item.cached = std::make_pair(std::move(*entry->fileHash), std::move(*entry->trackId));
        // Both values must match. An entry with size 5000 and time 1000 is no hit for a file of
        // size 5000 and time 2000, so that file is hashed again. A member missing from the entry
        // compares unequal too.
        item.hit = item.cached && entry->size == item.status.size && entry->mtimeMs == item.status.mtimeMs;
        if (item.hit) hits.push_back(Hit{&songs.at(item.index), item.status, item.key, *text, *item.cached});
    }
    QHash<QString, QString> records;
    const std::vector<Verdict> verdicts = judgeHits(hits, _passVerified, &records);

    bool oneByOne = false;
    size_t hit = 0;
    for (SettleItem& item : items) {
        const Track& song = songs.at(item.index);
        if (!item.hit) {
            // Not stored now: queued for hashing in the same order either way.
            if (oneByOne) {
                pending.push_back(std::move(item));
            } else {
                queue.push_back(Queued{song, item.status, item.cached});
            }
            continue;
        }
        // Verdicts lie in the order of the hits, so hit advances only for hits. Once one needs
        // work, that work may change the store the later verdicts were judged from; from there on
        // they are not used and each hit is rechecked in turn.
        const Verdict verdict = oneByOne ? Verdict::work : verdicts[hit++];
        if (verdict != Verdict::work) {
            // (A hit settles only on a record it read.)
            const auto record = records.constFind(base_keys::kFileRecord + item.cached->second);
            if (record != records.constEnd()) {
                // Length and hash of the record text let checkRecords recognise it unchanged and
                // skip decoding it. The seed 0 is fixed because both places must compute the same
                // value.
                _passRecords.insert(item.cached->second, SettledRecord{item.key, record->size(), qHash(*record, 0)});
            }
            pathIndex.insert(item.key, item.cached->second);
            ++_indexDone;
            if (verdict == Verdict::unchecked) ++_settledUnchecked;
            continue;
        }
        oneByOne = true;
        pending.push_back(std::move(item));
    }
}

// The slow way for a cache hit: rechecks the track in the store and indexes the path under the id
// that came back, which may differ from the cached one.
void LibraryIndexer::indexCached(const Track& song, const index_rules::FileStatus& status,
                                 const QString& cachedId, const QString& cachedHash) {
    FileLibrary& files = _stack.files();
    const QString id = recheckCachedId(song, cachedId, cachedHash, status);
    pathIndex.insert(pathKey(song.path), id);
    const auto record = files.record(id);
    // The record is written only when it is missing, not owned or names another path, so an
    // unchanged song causes no write here.
    if (!record || !record->owned || record->path != song.path) {
        files.registerOwned(id, song.path, cachedHash, status.size);
    }
    ++_indexDone;
    notifySoon();
}

// Turns one hashed file into a track, a file record, an index entry and a scan entry. A forgotten
// path leaves early, before any of these is written.
void LibraryIndexer::storeHashed(const Queued& item, const Hashed& hashed) {
    SyncStore& store = _stack.store();
    FileLibrary& files = _stack.files();
    const TrackHashes& hashes = hashed.first;
    const QString key = pathKey(item.song.path);
    ++_hashedCount;

    // The audio did not change: the old file hash is the previous version's.
    std::optional<QString> previousFileHash;
    if (item.cached) {
        const auto track = store.songs().track(store.songs().canonicalTrackId(item.cached->second));
        // Example: a tag edit turns file hash A into B while the audio hash stays the same. A then
        // goes to addTrack as the previous hash. With different audio the file counts as new
        // content and no previous hash is given.
        if (track && index_rules::jsonText(track->fields, "audioHash") == hashes.audioHash) previousFileHash = item.cached->first;
    }
    // Forgotten and revived paths.
    if (forgottenPaths.contains(key) && !revivedPaths.contains(key)) return;
    // remove() also tells whether the path was there, so a revival counts for one storing only.
    // The tidied mark below is used up in the same way.
    bool revive = revivedPaths.remove(key);
    if (store.localGet(base_keys::kTidied + key)) {
        store.localSet(base_keys::kTidied + key, std::nullopt);
        revive = true;
    }
    // The note of a tag edit whose write this file shows.
    std::optional<TagEditNote> note;
    // The note belongs to this file only if size and modification time are exactly those it
    // recorded. After a further change to the file the note does not match and stays where it is.
    if (const auto it = _links.bookkeeping().tagEditNotes.find(key); it != _links.bookkeeping().tagEditNotes.end() &&
                                                      it->second.size == item.status.size &&
                                                      it->second.mtime == item.status.mtimeMs) {
        note = std::move(it->second);
        _links.bookkeeping().tagEditNotes.erase(it);
    }
    // The track and the file record.
    const auto raw = index_rules::rawTagsOf(item.song);
    sync::TrackInfo info;
    info.audioHash = hashes.audioHash;
    info.fileHash = hashes.fileHash;
    info.size = hashes.size;
    info.format = hashes.format;
    info.title = raw.title;
    info.artist = raw.artist;
    info.album = raw.album;
    info.durationMs = raw.durationMs;
    info.relPath = relPathOf(item.song.path);
    std::optional<index_rules::EditSets> edit;
    if (note) edit = index_rules::EditSets{note->cleared, note->edited};
    // The edit's cleared and edited sets go along with the tags read from the file, so a tag
    // emptied on purpose can be told from one that is merely absent.
    info = index_rules::withFileTags(std::move(info), hashed.second, edit);
    // Must be asked before registerOwned below gives the path a record. A path already known does
    // not bring back a deleted track by itself; that takes an explicit revival or a tidied mark.
    const bool reviveDeleted = revive || !files.knowsPath(item.song.path);
    const QString id = store.songs().addTrack(info, previousFileHash, reviveDeleted);
    files.registerOwned(id, item.song.path, hashes.fileHash, hashes.size);
    // The edit is finished.
    if (note) {
        replaceIfNewSong(note->ownedId, id);
        _links.bookkeeping().endNote(*note);
    }
    // The index and the cache.
    pathIndex.insert(key, id);
    // Written after the track and the record: if one of those steps throws, no entry vouches for
    // the file and the next pass hashes it again.
    store.localSet(base_keys::kScan + key, index_rules::scanEntry(item.status, id, hashes.fileHash));
    _passStored.push_back(Hit{&item.song, item.status, key, {}, {hashes.fileHash, id}});
}

// Answers the id that now holds the file and rewrites the scan entry only when that id changed, so
// the next pass starts from the new one. On an error the cached id is kept and the song remains
// indexed.
QString LibraryIndexer::recheckCachedId(const Track& song, const QString& cachedId,
                                        const QString& cachedHash,
                                        const index_rules::FileStatus& status) {
    try {
        SyncStore& store = _stack.store();
        const QString answered = index_rules::recheckCachedTrackId(
            store, cachedId, index_rules::rawTagsOf(song), cachedHash, index_rules::extensionOf(song.path),
            relPathOf(song.path), status.size);
        if (answered != cachedId) {
            store.localSet(base_keys::kScan + pathKey(song.path), index_rules::scanEntry(status, answered, cachedHash));
        }
        return answered;
    } catch (...) {
        return cachedId;
    }
}

QString LibraryIndexer::relPathOf(const QString& path) const {
    const QStringList dirs = _stack.folderLibrary() ? _stack.folderLibrary()->scanDirs() : QStringList{};
    return index_rules::relPath(dirs, path);
}

bool LibraryIndexer::fullPassPossible() const {
    return _links.libraryLyrics().foldersVisible();
}

// Goes through the stored file records in slices and unregisters those whose file is gone. An
// owned record must be at a library path; one that is not owned needs only a file on the disk.
// False when the pass was cut short.
QCoro::Task<bool> LibraryIndexer::checkRecords(Pace& pace, const QSet<QString>& libraryPaths, quint64 epoch) {
    QPointer<LibraryIndexer> self(this);
    FileLibrary& files = _stack.files();
    auto run = pacedLocalKeys(
        _stack.store(), base_keys::kFileRecord, pace,
        [&](const QString& id, const QString& text) {
            // The record a cache hit of this pass settled on: own, at a path the pass found.
            if (const auto settled = _passRecords.constFind(id);
                settled != _passRecords.constEnd() && settled->length == text.size() && settled->print == qHash(text, 0)) {
                // The text is the one settled on earlier in this pass, so the record is owned and
                // its file was found; only its place in the library is left to check.
                if (!libraryPaths.contains(settled->key)) files.unregister(id);
                return;
            }
            LocalFileRecord record;
            try {
                record = LocalFileRecord::decode(text);
            } catch (const FormatException&) {
                return;  // left alone
            }
            const QString key = pathKey(record.path);
            if (record.owned && !libraryPaths.contains(key)) {
                files.unregister(id);
            } else if (!_passFiles.contains(key) && !index_rules::fileStatus(record.path)) {
                files.unregister(id);
            }
        },
        [self, epoch] { return self && self->live(epoch); });
    const bool done = co_await std::move(run);
    co_return done;
}

// Lets paths that were forgotten be indexed again. Removing the scan entry makes the next pass
// hash the file, and only then does storeHashed see the revival. The paths stay in revivedPaths
// until that happens.
void LibraryIndexer::revive(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString key = pathKey(path);
        revivedPaths.insert(key);
        forgottenPaths.remove(key);
        if (_stack.started) _stack.store().localSet(base_keys::kScan + key, std::nullopt);
    }
}

// Drops what was derived from the store, since the next start may find it in another state.
// pathIndex and the pending plays are kept.
void LibraryIndexer::onStopped() {
    _indexed = false;
    _notifyTimer.reset();
    // The next start reads the verified songs from its store again.
    _verified.reset();
    _savedVerified.reset();
    _countsBasis.reset();
}

void LibraryIndexer::notifySoon() {
    // Calls made while the timer runs are covered by it and do not push it back, so a steady
    // stream of progress still notifies about once every kNotifyMs.
    if (_notifyTimer && _notifyTimer->isActive()) return;
    if (!_notifyTimer) _notifyTimer = std::make_unique<ClockTimer>(_stack.clock());
    _notifyTimer->start(kNotifyMs, [this] {
        if (_stack.started) _stack.notifyChanged();
    });
}

void LibraryIndexer::applyPendingPlays() {
    if (pendingPlays.empty()) return;
    SyncStore& store = _stack.store();
    // Entries are erased from pendingPlays inside the loop, so the loop runs over a copy. Plays of
    // a path not yet in pathIndex stay for a later pass.
    const auto copy = pendingPlays;
    for (const auto& [path, plays] : copy) {
        const auto it = pathIndex.constFind(path);
        if (it == pathIndex.constEnd()) continue;
        store.songs().recordPlay(store.songs().canonicalTrackId(it.value()), plays);
        pendingPlays.erase(path);
    }
}

// Rebuilds playCounts from the store, in slices. The old counts stay readable until the new ones
// are complete, and a rebuild cut short changes neither them nor playsVersion.
QCoro::Task<> LibraryIndexer::rebuildCounts() {
    QPointer<LibraryIndexer> self(this);
    if (!_stack.started) co_return;
    const quint64 epoch = _stack.epoch;
    // Received copies are played and counted too; their index is rebuilt in slices when
    // their records changed (before it is read below, which would rebuild it at once).
    auto warming = _links.selections().warmReceivedIds();
    co_await std::move(warming);
    if (!self || !live(epoch)) co_return;
    // The counts rest on the indexed and received songs and on the store (counters, merges):
    // when none of them changed since the last rebuild, the counts are the same.
    CountsBasis basis{epoch, _stack.store().changeCounter(), pathIndex, _links.selections().receivedIds()};
    if (_countsBasis && _countsBasis->epoch == basis.epoch && _countsBasis->storeChanges == basis.storeChanges &&
        _countsBasis->paths == basis.paths && _countsBasis->received == basis.received) {
        co_return;
    }
    // Without a basis an interrupted rebuild cannot pass for a finished one; the next call starts
    // over.
    _countsBasis.reset();
    Pace pace;
    // The ids are gathered in slices too: a large library has tens of thousands.
    QList<QString> gathered = pathIndex.values();
    gathered.append(_links.selections().receivedIds().values());
    // The set drops duplicates: an id found under two paths, or both indexed and received, is read
    // once.
    std::set<QString> ids;
    auto gather = pacedLoop(
        gathered.size(), pace, [&](qsizetype i) { ids.insert(std::as_const(gathered)[i]); },
        [self, this, epoch] { return self && live(epoch); });
    if (!co_await std::move(gather)) co_return;
    gathered = {};
    // The counters are read a batch of ids at a time (one statement each), resting between
    // slices.
    const std::vector<QString> list(ids.begin(), ids.end());
    std::map<QString, qint64> counts;
    for (size_t from = 0; from < list.size(); from += kCountBatch) {
        // With 600 ids the batches are 0 to 255, 256 to 511 and 512 to 599, so three statements.
        const std::vector<QString> batch(list.begin() + qsizetype(from),
                                         list.begin() + qsizetype(std::min(list.size(), from + kCountBatch)));
        SyncStore& store = _stack.store();
        const std::vector<qint64> found = store.songs().playCounts(batch);
        for (size_t i = 0; i < batch.size(); ++i) {
            // Songs without plays get no entry, and the key is the canonical id, under which a
            // merged track is known.
            if (found[i] > 0) counts[store.songs().canonicalTrackId(batch[i])] = found[i];
        }
        if (pace.sliceUsed()) {
            auto rest = pace.rest();
            co_await std::move(rest);
            if (!self || !live(epoch)) co_return;
        }
    }
    playCounts = std::move(counts);
    ++playsVersion;
    _countsBasis = std::move(basis);
}

// After a tag edit that led to another track, marks the old one as replaced by the new. Does
// nothing without an old id or when both ids lead to the same canonical track. Errors are
// swallowed so that storeHashed can still end the note and write its entries.
void LibraryIndexer::replaceIfNewSong(const std::optional<QString>& oldId, const QString& newId) {
    if (!oldId) return;
    try {
        SyncStore& store = _stack.store();
        if (store.songs().canonicalTrackId(*oldId) == store.songs().canonicalTrackId(newId)) return;
        FileLibrary& files = _stack.files();
        // The new track may itself bear a mark from an earlier edit, for instance when tags are
        // changed from A to B and back to A. It is lifted first, so the two do not replace each
        // other.
        if (files.isReplaced(newId)) files.clearReplaced(newId);
        files.markReplaced(*oldId, newId);
        ++_stack.selectionVersion;
    } catch (...) {
    }
}

// Runs until it has succeeded once; the stored mark then makes later passes return at once.
void LibraryIndexer::cleanupDisplayTags() {
    try {
        SyncStore& store = _stack.store();
        if (store.localGet(base_keys::kTagCleanup)) return;
        FileLibrary& files = _stack.files();
        const auto changes = index_rules::displayTagCleanup(store, [&files](const QString& id) -> std::optional<QString> {
            const auto record = files.record(id);
            if (!record) return std::nullopt;
            return record->path;
        });
        store._tx([&] {
            for (const auto& [id, fields] : changes) store.songs().updateTrack(id, fields);
            // The mark is set after the updates, so if one of them throws it is not reached and
            // the cleanup remains due.
            store.localSet(base_keys::kTagCleanup, QStringLiteral("1"));
        });
    } catch (...) {
        // tried again at the next pass
    }
}

}  // namespace orlun
