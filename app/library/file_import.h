#pragma once
// Import of files dragged onto the window: songs from outside the music folders are copied
// into the import folder ("Orlun" in the first music folder), songs the user had removed
// from the library are brought back, and dropped folders and playlist files are collected
// for the caller; importPlaylists then hands the playlist files to the playlist store,
// through a hook the composition root fills (playlistFileImporter, playlists area): the
// playlists sit above the library and use its songs.
//
// A copy is written to a ".orlun-new-" work file beside its destination and renamed into
// place only when complete (a failed copy leaves nothing behind). A destination name that
// is taken counts as the same song only when its content is equal; otherwise the copy gets
// " (2)", " (3)", ... before its extension.
//
// Thread: main thread only (copies and reads run in background workers).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

class FolderLibrary;

struct ImportResult {
    // Audio files copied into the import folder.
    int copied = 0;
    // Dropped audio files already in the library (in a music folder, or an equal copy in
    // the import folder) and not hidden.
    int alreadyInLibrary = 0;
    // Paths of hidden songs the drop brings back.
    QStringList restored;
    // Destination paths of the copies.
    QStringList copiedPaths;
    // Audio files whose copy failed, plus playlist files that could not be read or imported.
    int failed = 0;
    // Names of the playlists importPlaylists created.
    QStringList playlistNames;
    // Playlist entries that matched no song, over all imported playlist files.
    int unmatched = 0;
    // Dropped files that are neither audio, playlist nor folder.
    QStringList skipped;
    // Dropped folders (not imported; the caller offers them as music folders).
    QStringList folders;
    // Dropped "m3u" and "m3u8" files.
    QStringList playlistFiles;

    bool operator==(const ImportResult&) const = default;
};

// Answers whether a path is in the user's hidden set.
using HiddenFn = std::function<bool(const QString& path)>;

// The first music folder (the default music folder when there is none), "/Orlun".
QString importDir(const FolderLibrary& folders);

// The lower-cased text after the path's last "." when that "." comes after its last "/";
// otherwise empty.
QString importExtension(const QString& path);

// Sorts and imports the dropped paths, in order. Writes the folder library's
// importProgress (files done, audio files dropped) while it runs and always leaves it empty.
// A failed copy is counted in `failed`; the other paths are still handled. Throws only
// what the isHidden predicate throws.
QCoro::Task<ImportResult> importDropped(QStringList paths, FolderLibrary& folders,
                                        HiddenFn isHidden);

// What importing one playlist file gave.
struct PlaylistFileOutcome {
    // The created playlist's name; none when no entry matched a song.
    std::optional<QString> playlistName;
    // Entries that matched no song.
    int unmatched = 0;
};

// Imports one playlist file into the playlist store; throws when the file cannot be read
// or imported.
using PlaylistFileImporter = std::function<QCoro::Task<PlaylistFileOutcome>(QString path)>;

// Hands each of result.playlistFiles to `importFile`, in order, and answers the result with
// playlistNames, failed and unmatched filled in. Does not throw.
QCoro::Task<ImportResult> importPlaylists(PlaylistFileImporter importFile, ImportResult result);

}  // namespace orlun
