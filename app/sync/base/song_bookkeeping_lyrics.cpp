// SongBookkeeping: lyrics. The lyrics file placed for a song, the songs whose lyrics a peer
// changed (told on, debounced) and the questions about received lyrics.
#include "sync/base/song_bookkeeping.h"

#include "sync/base/device_selections.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_lyrics.h"
#include "sync/base/sync_stack.h"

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
#include "sync/transfer/lyrics_change_source.h"
#include "sync/transfer/transfer_keys.h"

namespace orlun {

// Looks the path up among the user's own indexed files first and then among the received copies.
// An unknown path and a failure in the lookup both give no path, so callers need not handle
// exceptions.
std::optional<QString> SongBookkeeping::lyricsPathFor(const QString& path) {
    if (!_stack.started) return std::nullopt;
    try {
        const QString key = pathKey(path);
        std::optional<QString> id;
        if (const auto it = _indexer.pathIndex.constFind(key); it != _indexer.pathIndex.cend()) {
            id = it.value();
        } else {
            const auto& received = _selections.receivedIds();
            if (const auto r = received.constFind(key); r != received.cend()) id = r.value();
        }
        if (!id) return std::nullopt;
        return _stack.files().lyricsPathOf(*id);
    } catch (...) {
        return std::nullopt;
    }
}

void SongBookkeeping::followLyricsChanges(LyricsChangeSource& source) {
    // The connection is kept so that stop can cut it. With this as context object, Qt also cuts it
    // when the bookkeeping is destroyed.
    _lyricsChanges = connect(&source, &LyricsChangeSource::changed, this, [this](const QString& trackId) {
        if (_stack.started) onLyricsChange(trackId);
    });
}

void SongBookkeeping::onLyricsChange(const QString& trackId) {
    ++_lyricsChangeCount;
    _changedLyricsIds.insert(trackId);
    // A change that arrives while the timer runs joins the waiting set without restarting it:
    // changes at 0, 100 and 250 ms are told together at 300 ms. Repeated ids collapse in the set,
    // though each change is counted.
    if (_lyricsFlushTimer && _lyricsFlushTimer->isActive()) return;
    if (!_lyricsFlushTimer) _lyricsFlushTimer = std::make_unique<ClockTimer>(_stack.clock());
    const quint64 epoch = _stack.epoch;
    _lyricsFlushTimer->start(kLyricsFlushMs, [this, epoch] {
        if (epoch == _stack.epoch) _flushLyricsChanges();
    });
}

void SongBookkeeping::_flushLyricsChanges() {
    if (_lyricsFlushTimer) _lyricsFlushTimer->stop();
    if (!_stack.started || _changedLyricsIds.empty()) return;
    // The set is emptied before the callback runs, so a change reported during it waits for the
    // next flush. Without a media library the taken changes are dropped.
    const std::set<QString> changed = std::exchange(_changedLyricsIds, {});
    if (!_stack.mediaLibrary()) return;
    QSet<QString> appIds;
    for (const Track& track : _stack.mediaLibrary()->allTracks()) {
        const auto id = _selections.syncIdOf(track);
        if (!id) continue;
        // The id of each app track is resolved before it is compared, so several app tracks that
        // lead to one changed song are all told on. They go out as app track ids in decimal text,
        // not as sync ids.
        if (changed.count(_stack.store().songs().resolveTrackId(*id))) appIds.insert(QString::number(track.id));
    }
    if (!appIds.isEmpty() && _lyricsDropped) _lyricsDropped(appIds);
}

void SongBookkeeping::answerLyrics(const LyricsConfirmation& question, bool accept) {
    if (!_stack.started) return;
    // The answer is given before the questions are refreshed and listeners notified, so that they
    // re-read the state after it. Only an accepted answer asks for a round.
    _stack.files().answerLyrics(question.trackId, question.hash, accept);
    _libraryLyrics.refreshQuestions(true);
    _stack.notifyChanged();
    if (accept) _roundSoon();
}

std::optional<QString> SongBookkeeping::lyricsAskDevice(const LyricsConfirmation& question) {
    if (!question.writer || !_stack.hasNode()) return std::nullopt;
    std::optional<QString> name;
    // The name stored at pairing wins over the node's display name. A name that is blank after
    // trimming counts as none.
    if (const auto peer = _stack.node().book().byId(*question.writer); peer && peer->pairedName) {
        name = peer->pairedName;
    } else {
        name = _stack.node().displayNameOf(*question.writer);
    }
    if (!name) return std::nullopt;
    const QString trimmed = trimText(*name);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString SongBookkeeping::lyricsAskTitle(const LyricsConfirmation& question) {
    if (_stack.storeOpen()) {
        const auto track = _stack.store().songs().track(_stack.store().songs().canonicalTrackId(question.trackId));
        if (track) {
            const QString title = trimText(track->title().value_or(QString()));
            if (!title.isEmpty()) return title;
        }
    }
    // Without a usable title the file name stands in, with both kinds of slash accepted as
    // separators: "C:\Music\a.b.mp3" gives "a.b". A dot in first place does not start an
    // extension, so ".mp3" stays whole.
    const QString name = QString(question.path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

void SongBookkeeping::stop() {
    // Only the timers need cancelling: SyncBase::stop has already cleared started, so endNote
    // would not end the holds either. editCopies is kept, so a write still under way can settle
    // its mark in afterTagWrite.
    for (auto& [key, note] : tagEditNotes) {
        if (note.timer) _stack.clock().cancelTimer(note.timer);
    }
    tagEditNotes.clear();
    if (_lyricsFlushTimer) _lyricsFlushTimer->stop();
    _changedLyricsIds.clear();
    if (_lyricsChanges) disconnect(_lyricsChanges);
}

}  // namespace orlun
