/*
 * Reads byte ranges from a file or from memory through one interface. read() clamps a request to
 * the length and allocates before it calls the virtual readAt(), which may still deliver less. The
 * file source checks its descriptor once, when it opens, and from then on uses positioned reads,
 * so no file offset is carried from one call to the next. Failed system calls there become
 * exceptions that carry the path and the error number.
 */
#include "core/byte_source.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orlun {

namespace {

[[noreturn]] void throwFileError(const char* what, const QString& path, int err) {
    throw std::filesystem::filesystem_error(
        what, std::filesystem::path(QFile::encodeName(path).toStdString()),
        std::error_code(err, std::generic_category()));
}

}  // namespace

QByteArray ByteSource::read(uint64_t offset, uint64_t count) {
    const uint64_t len = length();
    if (offset >= len || count == 0) return {};
    // Cannot wrap, as offset < len here. With len 100, offset 90 and count 50, n is 10.
    const uint64_t n = std::min(count, len - offset);
    QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
    const size_t got = readAt(offset, out.data(), static_cast<size_t>(n));
    // The length dates from the opening, so a file that has shrunk since yields fewer bytes; the
    // uninitialised tail must not be handed out.
    if (got < n) out.truncate(static_cast<qsizetype>(got));
    return out;
}

FileByteSource::FileByteSource(const QString& path) : _path(path) {
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO named like a song never waits for a writer; only
    // regular files are read (a FIFO or device would block or never end).
    _fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (_fd < 0) throwFileError("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(_fd, &st) != 0) {
        // Saved first, because close() may change errno. The constructor also has to close the
        // descriptor itself: the destructor does not run when it throws.
        const int err = errno;
        ::close(_fd);
        throwFileError("Cannot read file status", path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(_fd);
        throwFileError("Not a regular file", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags >= 0) ::fcntl(_fd, F_SETFL, flags & ~O_NONBLOCK);
    _length = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

FileByteSource::~FileByteSource() {
    if (_fd >= 0) ::close(_fd);
}

size_t FileByteSource::readAt(uint64_t offset, void* dst, size_t count) {
    size_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        // Stops when the sum wraps around or no longer fits the signed off_t.
        if (at < offset || at > static_cast<uint64_t>(INT64_MAX)) break;
        const ssize_t r = ::pread(_fd, static_cast<char*>(dst) + done, count - done,
                                  static_cast<off_t>(at));
        if (r < 0) {
            if (errno == EINTR) continue;
            throwFileError("Cannot read file", _path, errno);
        }
        // Zero means the end of the file; a merely short read goes round again for the rest.
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void FileByteSource::adviseSequential() noexcept {
    ::posix_fadvise(_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

size_t MemoryByteSource::readAt(uint64_t offset, void* dst, size_t count) noexcept {
    if (offset >= _size) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, _size - offset));
    if (n > 0) std::memcpy(dst, _data + offset, n);
    return n;
}

QByteArray undoUnsync(QByteArrayView b) {
    QByteArray out;
    out.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i) {
        out.append(b[i]);
        // The zero is skipped, not examined again: FF 00 00 becomes FF 00. A final FF stays as it
        // is.
        if (static_cast<uint8_t>(b[i]) == 0xFF && i + 1 < b.size() && b[i + 1] == 0) ++i;
    }
    return out;
}

}  // namespace orlun
