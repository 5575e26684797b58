// SyncBase: bookkeeping of tag edits. An edit of one of the user's own files leaves a note
// for library indexing (which tags the edit set and cleared) and holds transfers of the song
// while the file is written; an edited received copy is marked while it is written and then
// adopted by the file library as the song's new version.

#include "sync/base/sync_base.h"
#include "sync/base/library_indexer.h"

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

constexpr qint64 kOwnedEditHoldMs = 180'000;

}  // namespace

bool SyncBase::beforeTagWrite(const Track& track, const TagValues& values) {
    if (!_started || track.path.isEmpty()) return true;
    const QString key = pathKey(track.path);
    const auto& received = _recvIds();
    const auto it = received.constFind(key);
    if (it == received.cend()) {
        noteTagEdit(track, values);
        return true;
    }
    const QString id = it.value();
    try {
        _files->beginEditCopy(id, track.path);
    } catch (const StateError&) {
        return false;
    }
    editCopies[key] = id;
    return true;
}

void SyncBase::_endNote(TagEditNote& note) {
    if (note.timer) _clock->cancelTimer(note.timer);
    note.timer = 0;
    if (note.ownedId && _started && _files) _files->endEditOwned(*note.ownedId);
}

void SyncBase::noteTagEdit(const Track& track, const TagValues& values) {
    if (!_started || track.path.isEmpty()) return;
    const QString key = pathKey(track.path);
    if (auto old = tagEditNotes.extract(key)) _endNote(old.mapped());

    const TagEditDescription edit = syncEditOf(values);
    TagEditNote note;
    note.cleared = edit.cleared;
    note.edited = edit.edited;
    const auto indexed = _indexer->pathIndex.constFind(key);
    if (indexed != _indexer->pathIndex.cend()) {
        note.ownedId = indexed.value();
        _files->beginEditOwned(*note.ownedId);
    }
    const std::optional<QString> ownedId = note.ownedId;
    const quint64 epoch = _epoch;
    QPointer<SyncBase> self(this);
    note.timer = _clock->startTimer(kOwnedEditHoldMs, [self, ownedId, epoch] {
        // The note stays for indexing; only the hold on transfers ends.
        if (!self || epoch != self->_epoch || !self->_started || !ownedId) return;
        self->_files->endEditOwned(*ownedId);
    });
    tagEditNotes[key] = std::move(note);
}

void SyncBase::noteWritten(const Track& track) {
    const auto it = tagEditNotes.find(pathKey(track.path));
    if (it == tagEditNotes.end()) return;
    const QFileInfo file(track.path);
    if (!file.exists()) return;
    const QDateTime modified = file.lastModified();
    if (!modified.isValid()) return;
    it->second.size = file.size();
    it->second.mtime = modified.toMSecsSinceEpoch();
}

void SyncBase::cancelTagEdit(const Track& track) {
    auto note = tagEditNotes.extract(pathKey(track.path));
    if (note) _endNote(note.mapped());
}

void SyncBase::tagWriteFailed(const Track& track) {
    auto copy = editCopies.extract(pathKey(track.path));
    if (!copy) {
        cancelTagEdit(track);
        return;
    }
    if (_started) _files->cancelEditCopy(copy.mapped());
}

void SyncBase::_dropEditCopy(const QString& trackId) {
    // Without its mark the copy is an ordinary received copy again: transfers may send and
    // replace it. After stop the store is closed and the next start settles the mark.
    if (!_files || !_store || !_store->isOpen()) return;
    try {
        _files->cancelEditCopy(trackId);
    } catch (...) {
    }
}

QCoro::Task<> SyncBase::afterTagWrite(Track track, TagValues values) {
    const QString key = pathKey(track.path);
    auto copy = editCopies.extract(key);
    if (!copy) co_return;
    const QString id = copy.mapped();
    if (!_started) {
        _dropEditCopy(id);
        co_return;
    }
    QPointer<SyncBase> self(this);
    const quint64 epoch = _epoch;
    try {
        auto reading = hashAndTagsInWorker(track.path);
        const HashedFile file = co_await std::move(reading);
        if (!self) co_return;
        if (!_started || epoch != _epoch) {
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
        if (durationMs >= 1) info.durationMs = durationMs;
        info = withFileTags(std::move(info), file.tags, syncEditOf(values));

        const QString newId = _files->adoptEditedCopy(id, track.path, info);
        if (_store->songs().canonicalTrackId(newId) != _store->songs().canonicalTrackId(id)) ++_selectionVersion;
        _notify();
    } catch (...) {
        // The edit stays in the file; the song keeps its former version in sync. Its mark
        // must go, or transfers would skip the copy for good.
        if (self) _dropEditCopy(id);
    }
}

std::optional<TagEditDescription> SyncBase::_takeTagEditNote(const QString& key, qint64 size,
                                                             qint64 mtimeMs) {
    const auto it = tagEditNotes.find(key);
    if (it == tagEditNotes.end()) return std::nullopt;
    const TagEditNote& note = it->second;
    if (note.size != size || note.mtime != mtimeMs) return std::nullopt;
    TagEditDescription edit{note.cleared, note.edited};
    tagEditNotes.erase(it);  // the hold's timer runs on and ends the hold
    return edit;
}

}  // namespace orlun
