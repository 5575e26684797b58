/*
 * Creates uniquely named copies beside a song and clears away those that dead processes left
 * behind. The name ties both halves together: tagWorkCopyPath writes the process id into it, and
 * ownerOf reads it back to decide whether the owner still runs. A change to the name's layout must
 * therefore be made in both, and in the prefix test of the folder scan.
 */
#include "tags/tag_work_copy.h"

#include "tags/file_copy.h"
#include "tags/tag_paths.h"

#include "tags/orlun_work_file.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun {

namespace {

std::atomic<quint64> gSequence{0};

constexpr int kMaxNameTries = 16;

const QLatin1String kWorkPrefix(".orlun-edit-");

qint64 nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The process id in ".orlun-edit-<pid>-…"; 0 when there is none.
qint64 ownerOf(const QString& fileName) {
    // In ".orlun-edit-4321-1700-5.mp3" the prefix ends at 12 and the next dash is at 16, so the id
    // is 4321. A missing dash (-1) or an empty id (12) fails the test against start.
    if (!fileName.startsWith(kWorkPrefix)) return 0;
    const qsizetype start = kWorkPrefix.size();
    const qsizetype dash = fileName.indexOf(QLatin1Char('-'), start);
    if (dash <= start) return 0;
    bool ok = false;
    const qint64 pid = fileName.mid(start, dash - start).toLongLong(&ok, 10);
    // The bounds keep the later cast to pid_t exact, and keep out 0 and negative ids, which kill
    // would take as process groups.
    return ok && pid > 0 && pid <= INT32_MAX ? pid : 0;
}

bool processRuns(qint64 pid) {
    // Signal 0 only asks whether the process exists; EPERM means that it does but may not be
    // signalled.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool isStaleTagWorkCopy(const QString& fileName, qint64 mtimeMicros, qint64 now) {
    // Age is tested first because a process id can be reused: a leftover whose id now belongs to
    // another process still goes in the end.
    if (now - mtimeMicros >= kStaleWorkFileMicros) return true;
    const qint64 pid = ownerOf(fileName);
    // Another worker of this process may be editing its copy right now, so only age can condemn
    // it.
    if (pid == 0 || pid == qint64(::getpid())) return false;
    return !processRuns(pid);
}

bool removeStaleTagWorkCopy(const QString& path) noexcept {
    try {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        // lstat does not follow a symbolic link, so a link with a matching name is left alone.
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!isStaleTagWorkCopy(name, mtime, nowMicros())) return false;
        return ::unlink(native.constData()) == 0;
    } catch (...) {
        return false;
    }
}

int removeStaleTagWorkCopies(const QString& folder) noexcept {
    int count = 0;
    try {
        const QByteArray dir = QFile::encodeName(folder);
        DIR* d = ::opendir(dir.constData());
        if (d == nullptr) return 0;
        QStringList found;
        while (const dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, ".orlun-edit-", 12) == 0)
                found.append(folder + QLatin1Char('/') + QFile::decodeName(e->d_name));
        }
        ::closedir(d);
        // Deleting starts only after the directory is closed, so the listing is not changed while
        // it is being read.
        for (const QString& path : found) count += removeStaleTagWorkCopy(path) ? 1 : 0;
    } catch (...) {
    }
    return count;
}

QString tagWorkCopyPath(const QString& songPath) {
    const qsizetype slash = songPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : songPath.left(slash);
    const qint64 micros = nowMicros();
    // Relaxed order is enough: the counter only has to give each caller a different number and
    // guards no other data.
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
            // Only a taken name is retried, with a fresh time and number; the sixteenth collision
            // is thrown like any other error.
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
        // Kept apart from the copy's handler, which closes the descriptor itself: a failing close
        // must not be followed by a second one.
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
