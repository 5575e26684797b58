#pragma once
// The user's own playlists on this computer, saved in "playlists.json" in the application
// data folder, plus three kinds of bookkeeping for the sync mirror: playlists the user
// deleted here, playlists kept on this computer only (with the sync playlist each was split
// from), and sync playlists the mirror must not bring back.
//
// Every change notifies at once (changed()) and schedules a write; at most one write runs
// at a time and the last state always reaches the file. Writes go to a temporary sibling
// that is flushed and renamed over the file, so a failed or interrupted write leaves the
// previous file in place. A damaged file never stops start-up: its bytes are kept in a
// ".broken" copy of a name not used before, and the store carries on with what it held
// before the load (changes made meanwhile are kept). The damaged file is replaced only by
// the next change after the load, and never when the copy could not be made.
//
// Operations on ids that no playlist has do nothing (removeBySync and clearLocalOnly still
// save). Thread: main thread only; file I/O runs on workers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "core/observable.h"
#include "library/track.h"
#include "core/errors.h"
#include "playlists/m3u_import_result.h"
#include "playlists/m3u_match.h"
#include "playlists/playlist.h"
#include "playlists/playlist_library.h"

namespace orlun {

// The error of a playlist file over PlaylistStore::kMaxPlaylistFileBytes.
FormatException playlistFileTooLarge();

class PlaylistStore : public Observable {
    Q_OBJECT
public:
    // Writes bytes to a path so that the old file survives a failure; true on success.
    // Called on a worker thread.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes)>;

    static constexpr const char* kFileName = "playlists.json";
    // The folder where imports without a known folder are resolved.
    static constexpr const char* kDefaultImportFolder = "/storage/emulated/0";
    // Playlist files larger than this are refused (16 MiB, as the host's file picker).
    static constexpr qsizetype kMaxPlaylistFileBytes = 16 * 1024 * 1024;

    explicit PlaylistStore(PlaylistLibrary library, Clock& clock = Clock::system(),
                           QObject* parent = nullptr);
    ~PlaylistStore() override;

    // Reads "<folder>/playlists.json" (folder empty: the application data folder) and
    // notifies; a save requested before starts now. Throws PlatformError when the platform
    // names no application data folder; nothing else fails.
    QCoro::Task<> load(QString folder = {});
    // The file's path; empty until load() has run.
    const QString& filePath() const noexcept { return _file; }

    // Newest first.
    const QList<PlaylistPtr>& playlists() const noexcept { return _playlists; }
    // The first playlist with that id, or null. The sync mirror may change its name and rows
    // in place and then calls commit().
    PlaylistPtr byId(const QString& id) const;

    // A new playlist at the front: a unique name, one new row per track in the given order
    // (repeats kept), created now, not imported.
    PlaylistPtr create(const QString& name, const QList<Track>& tracks = {});
    // The trimmed name (the localised "New playlist" when blank), made unique among the
    // other playlists' trimmed names with a full-width "（2）", "（3）", ...
    QString uniqueName(const QString& name, const std::optional<QString>& exceptId = {}) const;
    // Ignored for an unknown id or a blank name.
    void rename(const QString& id, const QString& name);
    // The user deleted it: the id joins the deleted set, its local-only entry goes.
    void deletePlaylist(const QString& id);
    // It went away through sync: removed without joining the deleted set. Always saves.
    void removeBySync(const QString& id);
    // Saves after a playlist was changed in place.
    void commit(const QString& id);
    // Appends the tracks whose paths the playlist does not have yet (each path once);
    // answers how many rows were added. Saves only when one was.
    int addTracks(const QString& id, const QList<Track>& tracks);
    // The library's visible song for each row, in order; rows without one are skipped.
    QList<Track> tracksOf(const Playlist& playlist) const;
    // Rows whose path has no visible song.
    int missingCount(const Playlist& playlist) const;
    // Moves among the visible rows (positions count visible rows only); invisible rows
    // keep their places.
    void move(const QString& id, int from, int to);
    // Removes the index-th visible row.
    void removeAt(const QString& id, int index);

    void markLocalOnly(const QString& playlistId, const QString& syncId);
    // Always saves.
    void clearLocalOnly(const QString& playlistId);
    std::optional<QString> localOnlySyncId(const QString& playlistId) const;
    bool isLocalOnly(const QString& playlistId) const { return _localOnly.contains(playlistId); }
    // Local-only playlist ids, in the order they were marked.
    const QStringList& localOnlyIds() const noexcept { return _localOnlyOrder; }
    const QStringList& ignoredSyncIds() const noexcept { return _ignored; }
    // Ids of playlists the user deleted here.
    const QStringList& deletedIds() const noexcept { return _deleted; }
    // Saves only when at least one id was in the deleted set.
    void forgetDeleted(const QStringList& ids);

    // Makes a playlist of the songs a playlist file names (matched by path), named after the
    // file without its extension and remembering the file name. `folder`: where the file
    // came from (none: "/storage/emulated/0"). No playlist when nothing matched.
    // Throws FormatException for more than kMaxPlaylistFileBytes and when decoding fails.
    M3uImportResult importM3u(const QByteArray& bytes, const std::optional<QString>& folder,
                              const QString& fileName);
    // The same for the playlist file at `path` (its folder and name), with reading, parsing
    // and matching on a worker: the songs are those visible when the call starts. Throws
    // FormatException when the file is not a readable regular file or is larger than
    // kMaxPlaylistFileBytes (nothing is read then).
    QCoro::Task<M3uImportResult> importM3uFile(QString path);

    // True while the write loop runs.
    bool saving() const noexcept { return _writing; }
    // True when the file could not be read and not be copied aside: it is never written,
    // and changes live in memory only.
    bool keepsDamagedFile() const noexcept { return _fileState == FileState::neverWritten; }
    // Replaces the file writer (tests interrupt or count writes with it).
    void setFileWriter(FileWriter writer) { _writer = std::move(writer); }

    // 16 random bytes from the system's secure generator as 32 lower-case hex digits.
    static QString newId();

private:
    void save();
    PlaylistPtr insertNew(const QString& name, const QList<Track>& tracks,
                          const std::optional<QString>& importedFrom);
    QCoro::Task<> writeLoop();
    M3uImportResult finishImport(const M3uMatch& match, const QHash<QString, Track>& byId,
                                 const QString& fileName);
    QByteArray encode() const;
    // Applies the file's content; false when it was damaged (what was replaced stays).
    bool applyFile(const QByteArray& bytes);
    QList<qsizetype> visibleRows(const Playlist& playlist) const;
    bool isVisible(const QString& path) const;
    QDateTime now() const;

    PlaylistLibrary _library;
    Clock& _clock;
    FileWriter _writer;
    QList<PlaylistPtr> _playlists;
    QString _file;
    QStringList _deleted;
    QStringList _localOnlyOrder;
    QHash<QString, QString> _localOnly;
    QStringList _ignored;
    bool _writing = false;
    bool _dirty = false;
    // After a damaged file: kept until the next change, or never written (no copy).
    enum class FileState { writable, keptUntilChanged, neverWritten };
    FileState _fileState = FileState::writable;
    // What the store held when the damaged file was kept: a save that leaves it so (a sync
    // removal of a playlist that is not here) is no change of the user's.
    QByteArray _keptContent;
};

}  // namespace orlun
