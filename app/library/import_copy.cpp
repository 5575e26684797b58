/*
 * Puts one file into a folder without replacing anything that is there. copyIntoFolder goes
 * through candidate names; for a free one, copyTo fills a work file and publish moves it to the
 * final name in a step that refuses to overwrite, so a half-written song does not show up under
 * that name. If the name was taken in the meantime, the same name is examined again and its file
 * compared with the source. Failures leave as exceptions, while a name in use is an ordinary
 * false.
 */
#include "library/import_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tags/file_copy.h"
#include "tags/owned_file_replace.h"

namespace orlun {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void makeFolder(const QString& folder) {
    std::error_code ec;
    const std::filesystem::path p(native(folder).toStdString());
    std::filesystem::create_directories(p, ec);
    // An error is dropped when the folder turns out to exist anyway.
    if (ec && !std::filesystem::is_directory(p)) {
        throw std::filesystem::filesystem_error("Cannot create folder", p, ec);
    }
}

// Renames the finished work file to `dest` unless something is there already.
// False when `dest` exists; throws on other failures.
bool publish(const QString& work, const QString& dest) {
    const QByteArray from = native(work);
    const QByteArray to = native(dest);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Saved at once, because the fallback calls below set errno again.
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without no-replace renames: a hard link fails the same way.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        err = errno;
    }
    if (err == EEXIST) return false;
    throwFileError("Cannot move copy into place", work, dest, err);
}

// Copies `source` to `dest` through a work file. False when `dest` appeared meanwhile.
bool copyTo(const QString& source, const QString& dest, const ContentCopier& copier) {
    const QString work = createWorkFile(dest);
    try {
        const int fd = ::open(native(work).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throwFileError("Cannot open work file", work, errno);
        try {
            if (copier) {
                copier(source, fd, work);
            } else {
                copyFileContents(source, fd, work);
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Outside the inner try, so a throw from here does not close the descriptor a second time,
        // yet still reaches the outer handler before anything is published.
        closeChecked(fd, work);
        if (publish(work, dest)) return true;
    } catch (...) {
        tryDeleteFile(work);
        throw;
    }
    // publish refused the name, so the work file is still there and has to go, just as after a
    // failure.
    tryDeleteFile(work);
    return false;
}

}  // namespace

bool sameFileContent(const QString& a, const QString& b) noexcept {
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.size() != fb.size()) return false;
    constexpr qint64 kChunk = 256 * 1024;
    for (;;) {
        const QByteArray ca = fa.read(kChunk);
        const QByteArray cb = fb.read(kChunk);
        if (ca != cb) return false;
        // Two failed reads also give equal, empty chunks, so equality counts only when both files
        // stand at their end.
        if (ca.isEmpty()) return fa.atEnd() && fb.atEnd();
    }
}

ImportCopy copyIntoFolder(const QString& source, const QString& target,
                          const ContentCopier& copier) {
    makeFolder(target);

    const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no suffix: "a.b.mp3" splits into "a.b" and ".mp3", while ".mp3" is all
    // stem and becomes ".mp3 (2)".
    const QString stem = dot >= 1 ? name.left(dot) : name;
    const QString suffix = dot >= 1 ? name.mid(dot) : QString();

    struct stat src {};
    if (::stat(native(source).constData(), &src) != 0) throwFileError("Cannot read file", source, errno);
    // Only plain files: reading a pipe or a device could block or never end.
    if (!S_ISREG(src.st_mode)) throwFileError("Cannot copy file", source, EINVAL);

    QString dest = target + QLatin1Char('/') + name;
    for (int n = 2;;) {
        struct stat there {};
        // lstat sees a dangling link as a taken name, as the rename does. With stat the name would
        // look free, publish would refuse it, and the loop would not end.
        if (::lstat(native(dest).constData(), &there) != 0) {
            if (errno != ENOENT) throwFileError("Cannot test file", dest, errno);
            if (copyTo(source, dest, copier)) return {ImportCopy::Outcome::copied, dest};
            continue;  // taken meanwhile: look at it again
        }
        struct stat existing {};
        // stat follows a link to the file behind it. A folder, a dangling link or a file of
        // another size counts as different without reading any bytes.
        if (::stat(native(dest).constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
            existing.st_size == src.st_size && sameFileContent(source, dest)) {
            return {ImportCopy::Outcome::present, dest};
        }
        // Built from the stem and not from the last candidate: "song (2).mp3" is followed by "song
        // (3).mp3". The number moves on only after a name was rejected, not after a lost race.
        dest = target + QLatin1Char('/') + stem + QStringLiteral(" (") + QString::number(n) +
               QLatin1Char(')') + suffix;
        ++n;
    }
}

}  // namespace orlun
