// SongBookkeeping: tag edits and plays (lyrics in song_bookkeeping_lyrics.cpp).
#include "sync/base/song_bookkeeping.h"

#include "sync/base/device_selections.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_stack.h"

#include "core/errors.h"
#include "core/path_key.h"
#include "core/trim_text.h"
#include "sync/base/file_tags.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace orlun {

namespace {

// Longest hold of transfers for an edit of an own file, 180 000 ms or three minutes. endNote can
// end it sooner.
constexpr qint64 kOwnedEditHoldMs = 180'000;

}  // namespace

// Keeps the services by reference, so they must outlive this object. SyncBase declares its stack,
// library and selections before the bookkeeping, and members are destroyed in reverse order.
SongBookkeeping::SongBookkeeping(SyncStack& stack, DeviceSelections& selections, LibraryIndexer& indexer,
                                 LibraryLyrics& libraryLyrics,
                                 std::function<void(const QSet<QString>&)> lyricsDropped,
                                 std::function<void()> roundSoon)
    : _stack(stack),
      _selections(selections),
      _indexer(indexer),
      _libraryLyrics(libraryLyrics),
      _lyricsDropped(std::move(lyricsDropped)),
      _roundSoon(std::move(roundSoon)) {}

// Defined here because the header only forward-declares ClockTimer, and a unique_ptr cannot
// destroy an incomplete type.
SongBookkeeping::~SongBookkeeping() = default;

// ---- tag edits ----

bool SongBookkeeping::beforeTagWrite(const Track& track, const TagValues& values) {
    // With sync stopped the edit is allowed and leaves no trace here, so tagging works without
    // sync.
    if (!_stack.started || track.path.isEmpty()) return true;
    const QString key = pathKey(track.path);
    const auto& received = _selections.receivedIds();
    const auto it = received.constFind(key);
    // A path that is not among the received copies counts as the user's own file. It gets a note
    // for indexing instead of an edit mark, and its write is not refused.
    if (it == received.cend()) {
        noteTagEdit(track, values);
        return true;
    }
    const QString id = it.value();
    try {
        _stack.files().beginEditCopy(id, track.path);
    } catch (const StateError&) {
        // Only StateError turns into a refusal; other exceptions reach the caller.
        return false;
    }
    // Entered only after beginEditCopy succeeded, so an entry stands for a mark that afterTagWrite
    // or tagWriteFailed has to settle.
    editCopies[key] = id;
    return true;
}

void SongBookkeeping::endNote(TagEditNote& note) {
    // A timer of 0 means none is running. ownedId is set only where noteTagEdit began a hold, so a
    // note without it has no hold to end.
    if (note.timer) _stack.clock().cancelTimer(note.timer);
    note.timer = 0;
    if (note.ownedId && _stack.started && _stack.hasFiles()) _stack.files().endEditOwned(*note.ownedId);
}

void SongBookkeeping::noteTagEdit(const Track& track, const TagValues& values) {
    if (!_stack.started || track.path.isEmpty()) return;
    const QString key = pathKey(track.path);
    // A note still waiting for this path is ended before the new hold begins. Otherwise its older
    // timer would fire during the second edit and end the new hold early.
    if (auto old = tagEditNotes.extract(key)) endNote(old.mapped());

    const TagEditDescription edit = syncEditOf(values);
    TagEditNote note;
    note.cleared = edit.cleared;
    note.edited = edit.edited;
    const auto indexed = _indexer.pathIndex.constFind(key);
    // A file that indexing has not seen yet has no id, so nothing is held. Its note is still
    // stored for the indexing pass that finds the file.
    if (indexed != _indexer.pathIndex.cend()) {
        note.ownedId = indexed.value();
        _stack.files().beginEditOwned(*note.ownedId);
    }
    // Copied out of the note because takeTagEditNote may erase the note while the timer is still
    // running.
    const std::optional<QString> ownedId = note.ownedId;
    // The timer compares this with the epoch at firing time, so a timer from before a stop does
    // nothing.
    const quint64 epoch = _stack.epoch;
    QPointer<SongBookkeeping> self(this);
    note.timer = _stack.clock().startTimer(kOwnedEditHoldMs, [self, ownedId, epoch] {
        // The note stays for indexing; only the hold on transfers ends.
        if (!self || epoch != self->_stack.epoch || !self->_stack.started || !ownedId) return;
        self->_stack.files().endEditOwned(*ownedId);
    });
    tagEditNotes[key] = std::move(note);
}

void SongBookkeeping::noteWritten(const Track& track) {
    const auto it = tagEditNotes.find(pathKey(track.path));
    if (it == tagEditNotes.end()) return;
    // Must run after the write is finished: the size and time read here are what takeTagEditNote
    // later compares with the file that indexing sees. If the file is missing or its time is
    // invalid, the note keeps the values it had.
    const QFileInfo file(track.path);
    if (!file.exists()) return;
    const QDateTime modified = file.lastModified();
    if (!modified.isValid()) return;
    it->second.size = file.size();
    it->second.mtime = modified.toMSecsSinceEpoch();
}

void SongBookkeeping::cancelTagEdit(const Track& track) {
    auto note = tagEditNotes.extract(pathKey(track.path));
    if (note) endNote(note.mapped());
}

void SongBookkeeping::tagWriteFailed(const Track& track) {
    // The entry made by beforeTagWrite tells the two kinds of edit apart. Without one the failed
    // write belonged to an own file, and its note and hold are dropped.
    auto copy = editCopies.extract(pathKey(track.path));
    if (!copy) {
        cancelTagEdit(track);
        return;
    }
    if (_stack.started) _stack.files().cancelEditCopy(copy.mapped());
}

void SongBookkeeping::_dropEditCopy(const QString& trackId) {
    // Without its mark the copy is an ordinary received copy again: transfers may send and
    // replace it. After stop the store is closed and the next start settles the mark.
    if (!_stack.hasFiles() || !_stack.storeOpen()) return;
    // Exceptions end here, since afterTagWrite calls this from its own failure path and must not
    // fail again.
    try {
        _stack.files().cancelEditCopy(trackId);
    } catch (...) {
    }
}

// Track and values are taken by value because the coroutine outlives the call while the file is
// hashed in a worker.
QCoro::Task<> SongBookkeeping::afterTagWrite(Track track, TagValues values) {
    const QString key = pathKey(track.path);
    // Taking the entry out makes this call the one that settles the mark. An own file has no entry
    // and is left to indexing, which reads its note.
    auto copy = editCopies.extract(key);
    if (!copy) co_return;
    const QString id = copy.mapped();
    if (!_stack.started) {
        _dropEditCopy(id);
        co_return;
    }
    QPointer<SongBookkeeping> self(this);
    const quint64 epoch = _stack.epoch;
    try {
        auto reading = hashAndTagsInWorker(track.path);
        const HashedFile file = co_await std::move(reading);
        // The object may have been destroyed during the wait, so this check comes before any
        // member is touched.
        if (!self) co_return;
        // Sync may have stopped during the hashing. The result is then discarded and the mark
        // dropped, as far as the store is still open.
        if (!_stack.started || epoch != _stack.epoch) {
            _dropEditCopy(id);
            co_return;
        }
        sync::TrackInfo info;
        info.audioHash = file.hashes.audioHash;
        info.fileHash = file.hashes.fileHash;
        info.size = file.hashes.size;
        info.format = file.hashes.format;
        info.title = tagText(file.tags, TagField::title);
        info.artist = tagText(file.tags, TagField::artist);
        info.album = tagText(file.tags, TagField::album);
        const qint64 durationMs = qint64(track.duration.count());
        // A duration below 1 ms is not passed on: 0 leaves the field as it was, 215000 is stored.
        if (durationMs >= 1) info.durationMs = durationMs;
        info = withFileTags(std::move(info), file.tags, syncEditOf(values));

        const QString newId = _stack.files().adoptEditedCopy(id, track.path, info);
        // The selection version rises only if the new id leads to another canonical song than the
        // old one. An edit that stays under the same canonical id leaves it alone.
        if (_stack.store().songs().canonicalTrackId(newId) != _stack.store().songs().canonicalTrackId(id)) ++_stack.selectionVersion;
        _stack.notifyChanged();
    } catch (...) {
        // The edit stays in the file; the song keeps its former version in sync. Its mark
        // must go, or transfers would skip the copy for good.
        if (self) _dropEditCopy(id);
    }
}

std::optional<TagEditDescription> SongBookkeeping::takeTagEditNote(const QString& key, qint64 size,
                                                             qint64 mtimeMs) {
    const auto it = tagEditNotes.find(key);
    if (it == tagEditNotes.end()) return std::nullopt;
    const TagEditNote& note = it->second;
    // Both values must match. If the size is equal but the time differs by 1 ms, the file is not
    // the one noted; nothing is returned and the note stays.
    if (note.size != size || note.mtime != mtimeMs) return std::nullopt;
    // Copied before the erase, because note refers to the map element that the erase destroys.
    TagEditDescription edit{note.cleared, note.edited};
    tagEditNotes.erase(it);  // the hold's timer runs on and ends the hold
    return edit;
}

// ---- plays ----

void SongBookkeeping::recordPlay(const Track& track) {
    if (!_stack.started) return;
    const QString key = pathKey(track.path);
    LibraryIndexer& index = _indexer;
    // An own file is known by the library index, a received copy by its file record.
    const std::optional<QString> synced = _selections.syncIdOf(track);
    // With no sync id yet, the play is counted under its path key; the first one creates the entry
    // at 0 and raises it to 1.
    if (!synced) {
        ++index.pendingPlays[key];
    } else {
        // Counting under the canonical id lets ids that stand for the same song share one counter.
        // playCountOf looks the cache up by the same id.
        const QString id = _stack.store().songs().canonicalTrackId(*synced);
        _stack.store().songs().recordPlay(id);
        // Read back from the store instead of incremented, so the cache cannot drift from the
        // stored count.
        index.playCounts[id] = _stack.store().songs().playCount(id);
    }
    ++index.playsVersion;
    _stack.notifyChanged();
}

qint64 SongBookkeeping::playCountOf(const Track& track) {
    const QString key = pathKey(track.path);
    qint64 count = 0;
    const LibraryIndexer& index = _indexer;
    if (const std::optional<QString> synced = _selections.syncIdOf(track)) {
        // Without a store the id cannot be resolved and is used as it is. An id missing from the
        // cache adds nothing.
        const QString id = _stack.hasStore() ? _stack.store().songs().canonicalTrackId(*synced) : *synced;
        if (const auto cached = index.playCounts.find(id); cached != index.playCounts.end()) {
            count += cached->second;
        }
    }
    // Plays waiting under the path are added to the cached ones: 12 cached and 2 pending give 14.
    if (const auto pending = index.pendingPlays.find(key); pending != index.pendingPlays.end()) {
        count += pending->second;
    }
    return count;
}

}  // namespace orlun
