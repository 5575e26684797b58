/*
 * Copies file contents between descriptors, first inside the kernel and then, where that is
 * unsupported, through a user-space buffer. Both ways use the descriptors' own file positions,
 * which lets the second continue where the first stopped. Failures become filesystem_error through
 * the throwFileError overloads, with the errno value of the failing call. copyIntoFile adds
 * opening and closing the target around the shared copy routine.
 */
#include "tags/file_copy.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orlun {

namespace {

constexpr size_t kBufferBytes = 1024 * 1024;

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Closes the source on every way out of copyFileContents, including the throws; -1 means nothing
// was opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write may accept fewer bytes than asked, so the loop advances by what was taken: if 400000 of
// 1048576 bytes go out, the next call offers the remaining 648576.
void writeAll(int fd, const char* data, size_t size, const QString& toPath) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot write file", toPath, errno);
        }
        data += n;
        size -= size_t(n);
    }
}

}  // namespace

// The error number comes in as an argument, so the path conversions here cannot change it.
void throwFileError(const char* what, const QString& path, int err) {
    throw std::filesystem::filesystem_error(what, fsPath(path),
                                            std::error_code(err, std::generic_category()));
}

void throwFileError(const char* what, const QString& path, const QString& other, int err) {
    throw std::filesystem::filesystem_error(what, fsPath(path), fsPath(other),
                                            std::error_code(err, std::generic_category()));
}

void copyFileContents(const QString& from, int toFd, const QString& toPath) {
    Fd src;
    // Only regular files are copied: a FIFO would block the open, a device never end.
    src.fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (src.fd < 0) throwFileError("Cannot open file", from, errno);
    struct stat st {};
    // Checks the opened descriptor instead of the path, so the file examined is the one that gets
    // read.
    if (::fstat(src.fd, &st) != 0) throwFileError("Cannot read file status", from, errno);
    if (!S_ISREG(st.st_mode))
        throwFileError("Cannot copy file", from, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const int flags = ::fcntl(src.fd, F_GETFL);
    // Non-blocking mode was needed only for the open.
    if (flags >= 0) ::fcntl(src.fd, F_SETFL, flags & ~O_NONBLOCK);

    // In-kernel copy first (it may share blocks on file systems that can); plain reads and
    // writes when the file systems do not support it.
    bool kernelCopy = true;
    for (;;) {
        // Null offsets make the kernel use and advance both file positions. Each call moves at
        // most 1 GiB and may move less, hence the loop until it returns 0 at the end of the
        // source.
        const ssize_t n = ::copy_file_range(src.fd, nullptr, toFd, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) return;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF) {
            kernelCopy = false;
            break;
        }
        throwFileError("Cannot copy file", from, toPath, errno);
    }
    if (kernelCopy) return;

    // Restart from wherever the failed in-kernel copy left both files.
    const off_t done = ::lseek(src.fd, 0, SEEK_CUR);
    // The target began empty at position 0, so the source position is also the number of bytes
    // already written. It is 0 when the very first in-kernel call was refused.
    if (done < 0 || ::lseek(toFd, done, SEEK_SET) < 0)
        throwFileError("Cannot copy file", from, toPath, errno);
    std::unique_ptr<char[]> buf(new char[kBufferBytes]);
    for (;;) {
        const ssize_t n = ::read(src.fd, buf.get(), kBufferBytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot read file", from, errno);
        }
        if (n == 0) return;
        writeAll(toFd, buf.get(), size_t(n), toPath);
    }
}

void copyIntoFile(const QString& from, const QString& to) {
    // Without O_CREAT a missing target is an error. O_TRUNC empties it at once, so a copy that
    // fails later leaves it empty or partial.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throwFileError("Cannot open file", to, errno);
    try {
        copyFileContents(from, fd, to);
    } catch (...) {
        ::close(fd);
        // The descriptor is closed unchecked on this path, so the copy's own error is the one that
        // reaches the caller.
        throw;
    }
    closeChecked(fd, to);
}

void closeChecked(int fd, const QString& path) {
    // Linux has already released the descriptor when close reports EINTR, so that counts as
    // closed, and a retry could hit a descriptor reused by another thread.
    if (::close(fd) != 0 && errno != EINTR) throwFileError("Cannot write file", path, errno);
}

void tryDeleteFile(const QString& path) noexcept {
    // Converting the path allocates and may throw, which would end the process if it left a
    // noexcept function.
    try {
        ::unlink(QFile::encodeName(path).constData());
    } catch (...) {
    }
}

}  // namespace orlun
