/*
 * Sorts dropped paths into folders, playlists, skipped files and songs, and copies songs from
 * outside the music folders in a worker, one at a time. Every outcome is gathered in one
 * ImportResult, and a failed copy costs only itself. importPlaylists later takes that result,
 * works through its playlistFiles and returns it completed. The folder library can vanish during a
 * copy, so the coroutine holds it through a QPointer and stops early.
 */
#include "library/file_import.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <optional>

#include "core/async.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/folder_scan.h"
#include "library/import_copy.h"
#include "library/music_dir.h"
#include "library/receive_dir.h"

namespace orlun {

namespace {

bool isAudioPath(const QString& path) { return isAudioExtension(importExtension(path)); }

bool isPlaylistExtension(const QString& ext) {
    return ext == QLatin1String("m3u") || ext == QLatin1String("m3u8");
}

// Leaves the import progress empty however the import ends.
struct ProgressReset {
    // Goes null when the library is destroyed during a copy, and the destructor then does nothing.
    QPointer<FolderLibrary> folders;
    ~ProgressReset() {
        if (folders) folders->setImportProgress(std::nullopt);
    }
};

}  // namespace

QString importDir(const FolderLibrary& folders) {
    const QStringList& music = folders.musicDirs();
    const QString base = music.isEmpty() ? defaultMusicDir() : music.first();
    return joinDir(base, kOrlunFolderName);
}

QString importExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    // The last "." in "/a.b/song" belongs to the folder, so the answer is empty; "/a/.mp3" gives
    // "mp3".
    if (dot < 0 || dot < sep) return {};
    return path.mid(dot + 1).toLower();
}

QCoro::Task<ImportResult> importDropped(QStringList paths, FolderLibrary& folderLibrary,
                                        HiddenFn isHidden) {
    ImportResult result;
    QPointer<FolderLibrary> folders(&folderLibrary);
    ProgressReset reset{folders};

    QStringList prefixes;
    for (const QString& dir : folderLibrary.musicDirs()) {
        // The closing "/" keeps "/Music" from claiming "/Music2/a.mp3".
        prefixes.append(pathKey(FolderLibrary::norm(dir)) + QLatin1Char('/'));
    }
    const QString target = importDir(folderLibrary);
    const auto hidden = [&isHidden](const QString& p) { return isHidden && isHidden(p); };

    qint64 count = 0;
    for (const QString& p : paths) {
        if (isAudioPath(p)) ++count;
    }
    if (count > 0) folderLibrary.setImportProgress(ScanProgress{0, count});

    qint64 i = 0;
    for (const QString& dropped : paths) {
        if (!folders) break;
        // Progress is reported before each song starts: two songs show 0 of 2, then 1 of 2, and
        // reset clears it at the end. Names alone decide here, so a folder called "live.mp3"
        // counts too.
        if (isAudioPath(dropped) && count > 0) {
            folders->setImportProgress(ScanProgress{i, count});
            ++i;
        }
        const QString& path = dropped;
        const QString ext = importExtension(path);

        // Tested before the extension, or a folder named "live.mp3" would be copied as a song.
        if (QFileInfo(path).isDir()) {
            result.folders.append(path);
            continue;
        }
        if (isPlaylistExtension(ext)) {
            result.playlistFiles.append(path);
            continue;
        }
        if (!isAudioExtension(ext)) {
            result.skipped.append(path);
            continue;
        }
        const QString key = pathKey(path);
        bool inLibrary = false;
        for (const QString& prefix : prefixes) {
            if (key.startsWith(prefix)) inLibrary = true;
        }
        if (inLibrary) {
            if (hidden(path)) {
                result.restored.append(path);
            } else {
                ++result.alreadyInLibrary;
            }
            continue;
        }

        std::optional<ImportCopy> copy;
        try {
            // The lambda owns copies of both strings, so the worker touches nothing in this frame.
            auto copying = runInWorker([path, target] { return copyIntoFolder(path, target); });
            copy = co_await std::move(copying);
        } catch (...) {
            ++result.failed;
            continue;
        }
        if (copy->outcome == ImportCopy::Outcome::copied) {
            result.copiedPaths.append(copy->dest);
            ++result.copied;
        } else if (hidden(copy->dest)) {
            // Here dest is an equal file that was already there, so its path is checked, not the
            // dropped one.
            result.restored.append(copy->dest);
        } else {
            ++result.alreadyInLibrary;
        }
    }
    co_return result;
}

QCoro::Task<ImportResult> importPlaylists(PlaylistFileImporter importFile, ImportResult result) {
    for (const QString& path : result.playlistFiles) {
        // Without a hook, each playlist file counts as failed.
        if (!importFile) {
            ++result.failed;
            continue;
        }
        try {
            auto importing = importFile(path);
            const PlaylistFileOutcome outcome = co_await std::move(importing);
            if (outcome.playlistName) result.playlistNames.append(*outcome.playlistName);
            result.unmatched += outcome.unmatched;
        } catch (...) {
            ++result.failed;
        }
    }
    co_return result;
}

}  // namespace orlun
