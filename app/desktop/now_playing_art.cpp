/*
 * Keeps cover bytes as files in a private folder and answers the path of the one that holds them.
 * store() works in a fixed order: ensureDir() checks the folder, fileName() derives the name, a
 * matching file is refreshed or a new one written, then prune() removes old ones. The modification
 * time is the only record of use, so refreshing and pruning depend on each other.
 */
#include "desktop/now_playing_art.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/atomic_file.h"

namespace orlun {

NowPlayingArt::NowPlayingArt(QString dir) : _dir(dir.isEmpty() ? defaultDir() : std::move(dir)) {}

QString NowPlayingArt::defaultDir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return QDir(runtime).filePath(QStringLiteral("orlun_art"));
    }
    // The temporary folder is shared between users; without the user id in the name, ensureDir()
    // would refuse a folder that another user had made first.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("orlun_art-%1").arg(::getuid()));
}

QString NowPlayingArt::fileName(qint64 trackId, const QByteArray& bytes) {
    const bool png = bytes.size() >= 2 && quint8(bytes[0]) == 0x89 && quint8(bytes[1]) == 0x50;
    const QByteArray hash =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1-%2.%3")
        .arg(trackId)
        .arg(QString::fromLatin1(hash), png ? QStringLiteral("png") : QStringLiteral("jpg"));
}

bool NowPlayingArt::ensureDir() {
    const QByteArray path = QFile::encodeName(_dir);
    QDir().mkpath(QFileInfo(_dir).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow links, so a symlink here fails S_ISDIR even when it points to a real
    // directory.
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return false;
    return true;
}

std::optional<QString> NowPlayingArt::store(qint64 trackId, const QByteArray& bytes) {
    if (!ensureDir()) return std::nullopt;
    const QString path = QDir(_dir).filePath(fileName(trackId, bytes));
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // The name already carries the content hash, so an equal size is taken as the same cover; a
    // file of another length is written again.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == bytes.size()) {
        ::utimensat(AT_FDCWD, native.constData(), nullptr,
                    AT_SYMLINK_NOFOLLOW);  // newest
    } else if (!writeFileAtomic(path, bytes)) {
        return std::nullopt;
    }
    prune(path);
    return path;
}

void NowPlayingArt::prune(const QString& keep) {
    QDir dir(_dir);
    QFileInfoList files = dir.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Time);
    int kept = 0;
    for (const QFileInfo& f : files) {
        // The file in use is skipped uncounted: with keepFiles at 8, seven others stay and the
        // eighth and later go.
        if (f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
        if (++kept < keepFiles) continue;
        QFile::remove(f.absoluteFilePath());
    }
}

}  // namespace orlun
