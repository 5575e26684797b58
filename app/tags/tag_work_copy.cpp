#include "tags/tag_work_copy.h"

#include "tags/file_copy.h"
#include "tags/tag_paths.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace orlun {

namespace {

std::atomic<quint64> gSequence{0};

constexpr int kMaxNameTries = 16;

}  // namespace

QString tagWorkCopyPath(const QString& songPath) {
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : songPath.left(slash);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const quint64 seq = gSequence.fetch_add(1, std::memory_order_relaxed) + 1;
    return QStringLiteral("%1/.orlun-edit-%2-%3-%4.%5")
        .arg(folder)
        .arg(qint64(::getpid()))
        .arg(qint64(micros))
        .arg(seq)
        .arg(tagExtension(songPath));
}

QString createTagWorkCopy(const QString& songPath) {
    for (int attempt = 0;; ++attempt) {
        const QString work = tagWorkCopyPath(songPath);
        const int fd = ::open(QFile::encodeName(work).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST && attempt + 1 < kMaxNameTries) continue;
            throwFileError("Cannot create work copy", work, err);
        }
        try {
            copyFileContents(songPath, fd, work);
        } catch (...) {
            ::close(fd);
            tryDeleteFile(work);
            throw;
        }
        // Start writing the copy to disk now, while it is edited and verified, so that the
        // flush before the replace has little left to wait for.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        try {
            closeChecked(fd, work);
        } catch (...) {
            tryDeleteFile(work);
            throw;
        }
        return work;
    }
}

}  // namespace orlun
