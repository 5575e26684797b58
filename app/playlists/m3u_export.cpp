#include "playlists/m3u_export.h"

#include <QDir>
#include <QFileInfo>

#include "core/async.h"
#include "core/atomic_file.h"
#include "core/path_key.h"
#include "core/pref_store.h"
#include "playlists/m3u_paths.h"
#include "playlists/playlist_file_name.h"
#include "playlists/playlist_keys.h"

namespace orlun {

namespace {

QString lastComponent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace

QString playlistDir(const QStringList& musicDirs, const QString& defaultMusicDir) {
    const QString base = musicDirs.isEmpty() ? defaultMusicDir : musicDirs.first();
    return pathKey(base) + QStringLiteral("/Playlists");
}

std::optional<QString> lastExport(const PrefStore& prefs, const QString& playlistId) {
    return prefs.getString(playlist_keys::lastExport(playlistId));
}

QString chooseExportTarget(const M3uExportJob& job, const QSet<QString>& namesInFolder) {
    const QString folder = QDir::cleanPath(job.exportDir);
    // The remembered file is ours to reuse only inside the current export folder, and only
    // while no other playlist remembers the same file.
    std::optional<QString> own;
    if (job.previous && !job.previous->isEmpty()) {
        const QString prev = QDir::cleanPath(pathKey(*job.previous));
        if (posixDirname(prev) == folder && !job.claimedByOthers.contains(prev)) own = prev;
    }
    const QString plain = playlistFileName(job.playlistName);
    if (own && own->toLower().endsWith(u'/' + plain.toLower())) return *own;

    QSet<QString> taken = namesInFolder;
    if (own) taken.remove(lastComponent(*own));
    const QString name = playlistFileName(job.playlistName, taken);
    // Names are chosen without regard to letter case; a name that differs from the
    // remembered one only in case means the remembered file, not a second one beside it.
    if (own && name.compare(lastComponent(*own), Qt::CaseInsensitive) == 0) return *own;
    return folder + u'/' + name;
}

QString writeM3u8Export(const M3uExportJob& job) {
    const QString folder = QDir::cleanPath(job.exportDir);
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        throw M3uExportError(QStringLiteral("No export folder"));
    }
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        throw M3uExportError(folder + QStringLiteral(": cannot create the folder"));
    }
    if (!dir.isReadable()) {
        throw M3uExportError(folder + QStringLiteral(": cannot list the folder"));
    }
    // Every name in the folder counts as taken: a folder or link of that name would make the
    // write fail or land elsewhere.
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QSet<QString> names(entries.begin(), entries.end());

    const QString target = chooseExportTarget(job, names);
    const QByteArray bytes = buildM3u8(target, job.items);
    if (!writeFileAtomic(target, bytes)) {
        throw M3uExportError(target + QStringLiteral(": cannot write the file"));
    }
    return target;
}

QCoro::Task<QString> exportM3u8(PrefStore& prefs, QString exportDir, Playlist playlist,
                                QList<Track> tracks) {
    const QString key = playlist_keys::lastExport(playlist.id);
    M3uExportJob job;
    job.exportDir = std::move(exportDir);
    job.playlistName = playlist.name;
    job.previous = prefs.getString(key);
    for (const QString& other : prefs.keys(playlist_keys::lastExportPrefix)) {
        if (other == key) continue;
        if (std::optional<QString> path = prefs.getString(other); path && !path->isEmpty()) {
            job.claimedByOthers.insert(QDir::cleanPath(pathKey(*path)));
        }
    }
    job.items.reserve(tracks.size());
    for (const Track& t : tracks) {
        job.items.append(M3uWriteItem{t.path, qint64(t.duration.count()), t.artist, t.title});
    }
    // Bound to a name first: GCC 12 destroys temporaries of a co_await expression twice
    // when they own memory.
    auto writing = runInWorker([job] { return writeM3u8Export(job); });
    const QString target = co_await std::move(writing);
    prefs.setString(key, target);
    co_return target;
}

}  // namespace orlun
