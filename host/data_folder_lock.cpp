#include "data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orlun {

namespace {
QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Answers 0 when locked, else errno (EWOULDBLOCK when another process holds it).
int tryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}
}  // namespace

DataFolderLock::~DataFolderLock() { release(); }

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : _fd(other._fd), _error(std::move(other._error)) {
    other._fd = -1;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        _fd = other._fd;
        _error = std::move(other._error);
        other._fd = -1;
    }
    return *this;
}

void DataFolderLock::release() noexcept {
    if (_fd >= 0) {
        ::close(_fd);  // closing the only descriptor drops the lock
        _fd = -1;
    }
}

DataFolderLock::Outcome DataFolderLock::acquire(const QString& folder) {
    release();
    _error.clear();
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(lockFileName()));

    // First look without creating anything: a running instance has made both already, and
    // a second start must not write a file.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        if (!QDir().mkpath(folder)) {
            _error = QStringLiteral("cannot create the folder");
            return Outcome::failed;
        }
        fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) {
        _error = systemText(errno);
        return Outcome::failed;
    }
    const int err = tryLock(fd);
    if (err != 0) {
        ::close(fd);
        if (err == EWOULDBLOCK) return Outcome::heldElsewhere;
        _error = systemText(err);
        return Outcome::failed;
    }
    _fd = fd;
    return Outcome::locked;
}

}  // namespace orlun
