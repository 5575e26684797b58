#pragma once
// SongBookkeeping: what the sync base keeps about single songs between library indexing
// passes. Tag edits: an edit of one of the user's own files leaves a note for indexing
// (which tags the edit set and cleared) and holds transfers of the song while the file is
// written; an edited received copy is marked while it is written and then adopted by the file
// library as the song's new version. Lyrics: the lyrics file placed for a song, the songs
// whose lyrics a peer changed (told on, debounced) and the questions about received lyrics.
// Plays: a counted play goes on this device's counter in the store, or waits under its path
// until indexing knows the file.
//
// Thread: the main loop.

#include "library/track.h"
#include "sync/base/tag_edit_note.h"
#include "sync/base/tag_sync.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <qcoro/qcorotask.h>

namespace orlun {

class ClockTimer;
class DeviceSelections;
class LibraryIndexer;
class LibraryLyrics;
class LyricsChangeSource;
class SyncStack;
struct LyricsConfirmation;

class SongBookkeeping : public QObject {
public:
    static constexpr qint64 kLyricsFlushMs = 300;

    // `lyricsDropped` (may be empty) hears of app songs whose lyrics a peer changed;
    // `roundSoon` runs a round with the other computers after an accepted lyrics answer.
    SongBookkeeping(SyncStack& stack, DeviceSelections& selections, LibraryIndexer& indexer,
                    LibraryLyrics& libraryLyrics, std::function<void(const QSet<QString>&)> lyricsDropped,
                    std::function<void()> roundSoon);
    ~SongBookkeeping() override;

    // ==== tag edits ====
    // The batch tag edit's hooks (see SyncTagWriteHooks). Keys are path keys of the songs.
    // False: the file must not be written (a received copy that cannot be marked for edit).
    bool beforeTagWrite(const Track& track, const TagValues& values);
    void noteWritten(const Track& track);
    void tagWriteFailed(const Track& track);
    // Adopts an edited received copy as the song's new version; failures are dropped and
    // always take the copy's edit mark away.
    QCoro::Task<> afterTagWrite(Track track, TagValues values);
    void noteTagEdit(const Track& track, const TagValues& values);
    void cancelTagEdit(const Track& track);
    // For library indexing: the edit description of the note under the path key when the
    // note recorded this size and modification time (ms); the note is then taken out.
    std::optional<TagEditDescription> takeTagEditNote(const QString& key, qint64 size, qint64 mtimeMs);
    // Ends the note's hold on transfers of the song.
    void endNote(TagEditNote& note);
    std::map<QString, TagEditNote> tagEditNotes;
    std::map<QString, QString> editCopies;  // path key of a received copy -> its track id

    // ==== lyrics ====
    // Start: the changes the file library's source tells of are followed while sync runs
    // (onLyricsChange), until stop.
    void followLyricsChanges(LyricsChangeSource& source);
    // The lyrics file placed here for the song at `path`; none before start.
    std::optional<QString> lyricsPathFor(const QString& path);
    // A peer changed the lyrics of the song: the app songs it stands for are told on after
    // 300 ms without another change.
    void onLyricsChange(const QString& trackId);
    void answerLyrics(const LyricsConfirmation& question, bool accept);
    std::optional<QString> lyricsAskDevice(const LyricsConfirmation& question);
    QString lyricsAskTitle(const LyricsConfirmation& question);
    int lyricsChangeCount() const noexcept { return _lyricsChangeCount; }

    // ==== plays ====
    // PlayCounter's callback: one play on this device's counter, or pending until the file
    // is indexed.
    void recordPlay(const Track& track);
    qint64 playCountOf(const Track& track);

    // Stop: the edit holds' timers end, lyrics changes not yet told are dropped and no more
    // are followed.
    void stop();

private:
    void _flushLyricsChanges();
    void _dropEditCopy(const QString& trackId);

    SyncStack& _stack;
    DeviceSelections& _selections;
    LibraryIndexer& _indexer;
    LibraryLyrics& _libraryLyrics;
    std::function<void(const QSet<QString>&)> _lyricsDropped;
    std::function<void()> _roundSoon;
    std::set<QString> _changedLyricsIds;
    std::unique_ptr<ClockTimer> _lyricsFlushTimer;
    int _lyricsChangeCount = 0;
    QMetaObject::Connection _lyricsChanges;
};

}  // namespace orlun
