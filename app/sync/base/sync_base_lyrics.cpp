// SyncBase: lyrics bookkeeping. Finds the sync id of an app song (indexed own file, received
// copy or placeholder), answers the lyrics file placed for a song, tells the lyrics service
// which songs' lyrics changed (debounced), and answers questions about received lyrics.

#include "sync/base/sync_base.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/library_indexer.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/path_key.h"
#include "core/trim_text.h"
#include "library/media_library.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"
#include "sync/transfer/transfer_keys.h"

namespace orlun {

namespace {

const QString kMissingPrefix = QStringLiteral("orlun-missing:");

}  // namespace

// Tries the sources in order and the first hit wins: a placeholder carries its id in the path
// itself ("orlun-missing:abc" gives "abc"), then the index of own files, then the received copies.
// The last two are looked up by pathKey, so the key must be made the same way as when they were
// filled.
std::optional<QString> SyncBase::syncIdOf(const Track& track) {
    if (track.path.startsWith(kMissingPrefix)) return track.path.mid(kMissingPrefix.size());
    const QString key = pathKey(track.path);
    if (const auto it = _indexer->pathIndex.constFind(key); it != _indexer->pathIndex.cend()) return it.value();
    const auto& received = _recvIds();
    if (const auto it = received.constFind(key); it != received.cend()) return it.value();
    return std::nullopt;
}

// Own files come before received copies, as in syncIdOf, but placeholder paths are not recognised
// here. A failure anywhere in the lookup reads as "no lyrics file" and does not reach the caller.
std::optional<QString> SyncBase::lyricsPathFor(const QString& path) {
    if (!_started) return std::nullopt;
    try {
        const QString key = pathKey(path);
        std::optional<QString> id;
        if (const auto it = _indexer->pathIndex.constFind(key); it != _indexer->pathIndex.cend()) {
            id = it.value();
        } else {
            const auto& received = _recvIds();
            if (const auto r = received.constFind(key); r != received.cend()) id = r.value();
        }
        if (!id) return std::nullopt;
        return _files->lyricsPathOf(*id);
    } catch (...) {
        return std::nullopt;
    }
}

void SyncBase::_onLyricsChange(const QString& trackId) {
    ++_lyricsChangeCount;
    _changedLyricsIds.insert(trackId);
    // A running timer is left alone: the wait counts from the first change of a batch, so a steady
    // stream of changes cannot put the flush off forever. Later ids just join the set.
    if (_lyricsFlushTimer && _lyricsFlushTimer->isActive()) return;
    if (!_lyricsFlushTimer) _lyricsFlushTimer = std::make_unique<ClockTimer>(*_clock);
    // The epoch is kept so that a timer set before a restart does not flush into the next session.
    const quint64 epoch = _epoch;
    _lyricsFlushTimer->start(kLyricsFlushMs, [this, epoch] {
        if (epoch == _epoch) _flushLyricsChanges();
    });
}

void SyncBase::_flushLyricsChanges() {
    if (_lyricsFlushTimer) _lyricsFlushTimer->stop();
    if (!_started || _changedLyricsIds.empty()) return;
    // The set is emptied before anything is called, so a change reported from inside
    // onLyricsDropped starts a new batch. Without a media library the batch is dropped.
    const std::set<QString> changed = std::exchange(_changedLyricsIds, {});
    if (!_mediaLibrary) return;
    QSet<QString> appIds;
    for (const Track& track : _mediaLibrary->allTracks()) {
        const auto id = syncIdOf(track);
        if (!id) continue;
        // The song's id is resolved through the store before it is compared with the changed ids.
        // The callback gets the app's own track ids as text, not sync ids.
        if (changed.count(_store->songs().resolveTrackId(*id))) appIds.insert(QString::number(track.id));
    }
    if (!appIds.isEmpty() && onLyricsDropped) onLyricsDropped(appIds);
}

// The questions are refreshed before listeners are told. Only an accepted answer starts a round at
// once; a refusal waits for the next one.
void SyncBase::answerLyrics(const LyricsConfirmation& question, bool accept) {
    if (!_started) return;
    _files->answerLyrics(question.trackId, question.hash, accept);
    _libraryLyrics->refreshQuestions(true);
    _notify();
    if (accept) startDetached(syncBasesNow());
}

std::optional<QString> SyncBase::lyricsAskDevice(const LyricsConfirmation& question) {
    if (!question.writer || !_node) return std::nullopt;
    std::optional<QString> name;
    // The name saved at pairing wins over the one the node knows. A name that is blank after
    // trimming counts as none.
    if (const auto peer = _node->book().byId(*question.writer); peer && peer->pairedName) {
        name = peer->pairedName;
    } else {
        name = _node->displayNameOf(*question.writer);
    }
    if (!name) return std::nullopt;
    const QString trimmed = trimText(*name);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString SyncBase::lyricsAskTitle(const LyricsConfirmation& question) {
    if (_store && _store->isOpen()) {
        const auto track = _store->songs().track(_store->songs().canonicalTrackId(question.trackId));
        if (track) {
            const QString title = trimText(track->title().value_or(QString()));
            if (!title.isEmpty()) return title;
        }
    }
    // With no title in the store the file name stands in, whichever slash the path uses:
    // "C:\Music\a.b.mp3" gives "a.b". A dot in first place is not an extension, so ".mp3" stays
    // whole.
    const QString name = QString(question.path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

void SyncBase::_stopBookkeeping() {
    // The timers are cancelled while the notes still hold their handles; clearing the map first
    // would lose them. Lyrics changes not yet flushed are discarded without a callback.
    for (auto& [key, note] : tagEditNotes) {
        if (note.timer) _clock->cancelTimer(note.timer);
    }
    tagEditNotes.clear();
    if (_lyricsFlushTimer) _lyricsFlushTimer->stop();
    _changedLyricsIds.clear();
}

}  // namespace orlun
