/*
 * Puts a finished file in the place of another, by rename where that works and by copy where it
 * does not. The copy goes into a work file in the target's own folder, so the last step is again a
 * rename and the target is not seen half written. Until that rename succeeds newFile stays as it
 * was, and a failure costs only the work file.
 */
#include "tags/owned_file_replace.h"

#include "core/file_attributes.h"
#include "tags/file_copy.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun {

namespace {

constexpr int kMaxNameTries = 16;

// The target's extension with its dot, taken from the file name ("" for none or a
// leading dot only).
qsizetype extensionStart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension: in "/a.b/song" the last dot is at 2 and the last
    // slash at 4, so the whole path is the stem.
    if (dot <= slash + 1) return path.size();
    return dot;
}

}  // namespace

QString createWorkFile(const QString& target) {
    const qsizetype extAt = extensionStart(target);
    const QString stem = target.left(extAt);
    const QString ext = target.mid(extAt);
    for (int attempt = 0;; ++attempt) {
        const quint32 number = QRandomGenerator::system()->generate();
        const QString work = stem + QLatin1String(".orlun-new-") +
                             QString::number(number, 16) + ext;
        // O_EXCL makes the check for an existing name and the creation one step, so two callers
        // cannot end up with the same work file.
        const int fd = ::open(QFile::encodeName(work).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return work;
        }
        const int err = errno;
        if (err == EEXIST && attempt + 1 < kMaxNameTries) continue;
        throwFileError("Cannot create work file", work, err);
    }
}

void defaultReplaceOwnedFile(const QString& target, const QString& newFile) {
    const QByteArray from = QFile::encodeName(newFile);
    const QByteArray to = QFile::encodeName(target);
    if (::rename(from.constData(), to.constData()) == 0) return;

    const QString work = createWorkFile(target);
    try {
        const int fd = ::open(QFile::encodeName(work).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throwFileError("Cannot open work file", work, errno);
        try {
            copyFileContents(newFile, fd, work);
            // What a rename would have kept.
            FileAttributes::copyExtendedAttributes(newFile, work);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Stands outside the inner try, so that an error thrown here does not lead to a second
        // close of fd.
        closeChecked(fd, work);
        if (const auto mode = FileAttributes::readMode(newFile))
            FileAttributes::setPermissions(work, *mode);
        // The times are set after the last write to the file, which would otherwise give it a new
        // modification time.
        if (const auto times = FileAttributes::readTimes(newFile))
            FileAttributes::writeTimes(work, *times);
        if (::rename(QFile::encodeName(work).constData(), to.constData()) != 0)
            throwFileError("Cannot replace file", work, target, errno);
    } catch (...) {
        tryDeleteFile(work);
        throw;
    }
    tryDeleteFile(newFile);
}

}  // namespace orlun
