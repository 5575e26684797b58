#pragma once
// Writing a playlist as an M3U8 file into the export folder ("Playlists" inside the first
// music folder) and remembering, per playlist, which file it wrote, so that later exports
// overwrite that same file even when another playlist has a similar name.
//
// A remembered file is reused only when it lies in the current export folder, still
// matches the playlist's name and no other playlist's preference names it; otherwise the
// export takes a free name, so it never writes over a file it does not own.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/errors.h"
#include "library/track.h"
#include "playlists/m3u_writer.h"
#include "playlists/playlist.h"

namespace orlun {

class PrefStore;

// The export could not create or list its folder, or write the file. message() holds the
// path and the system's reason.
class M3uExportError : public OrlunError {
public:
    using OrlunError::OrlunError;
};

// The first music folder, else the default music folder, with "\" as "/", and
// "/Playlists". Thread: any.
QString playlistDir(const QStringList& musicDirs, const QString& defaultMusicDir);

// The file last written for a playlist, or none. Thread: main (reads the preferences).
std::optional<QString> lastExport(const PrefStore& prefs, const QString& playlistId);

// Everything one export needs, taken on the main thread.
struct M3uExportJob {
    QString exportDir;
    QString playlistName;
    // The playlist's remembered file, if any.
    std::optional<QString> previous;
    // Files that other playlists' preferences name (cleaned paths).
    QSet<QString> claimedByOthers;
    QList<M3uWriteItem> items;
};

// The file an export writes, given the names already in the export folder.
// Thread: any (pure).
QString chooseExportTarget(const M3uExportJob& job, const QSet<QString>& namesInFolder);

// Creates the folder, lists it, chooses the target, writes the file (temporary sibling,
// flushed, renamed) and answers its path. Throws M3uExportError. Thread: a worker.
QString writeM3u8Export(const M3uExportJob& job);

// Exports one playlist with its visible tracks (PlaylistStore::tracksOf) and stores the
// written path in the playlist's "win.m3u." preference. Throws M3uExportError.
// Thread: main; the file work runs on a worker. `prefs` must outlive the task.
QCoro::Task<QString> exportM3u8(PrefStore& prefs, QString exportDir, Playlist playlist,
                                QList<Track> tracks);

}  // namespace orlun
