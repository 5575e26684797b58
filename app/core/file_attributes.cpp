/*
 * Reads times, mode and extended attributes through Linux system calls and writes them onto
 * another file. Paths go through nativePath to become the bytes the kernel expects. Both copy
 * overloads get the name list and the values through fetchSized, then set the attributes one by
 * one. Failures come back as nullopt or false.
 */
#include "core/file_attributes.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace orlun {

namespace {

// Linux caps one attribute value at 64 KiB and a name list at 64 KiB as well.
constexpr size_t kMaxXattrBytes = 64 * 1024;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

FileTime fromTimespec(const timespec& t) { return {int64_t(t.tv_sec), int64_t(t.tv_nsec)}; }

timespec toTimespec(const FileTime& t) {
    timespec out{};
    out.tv_sec = static_cast<time_t>(t.seconds);
    out.tv_nsec = static_cast<long>(t.nanoseconds);
    return out;
}

// The size-query / fetch dance of listxattr and getxattr, retried when the value grows
// between the two calls. `call(buffer, size)` answers like the system call.
template <typename Call>
std::optional<QByteArray> fetchSized(Call call) {
    // Each round asks for the size, then fetches. If a value grows from 40 to 60 bytes in between,
    // the fetch fails with ERANGE and the next round asks again; after four rounds it gives up.
    // Other errors end it at once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t need = call(nullptr, 0);
        if (need < 0) return std::nullopt;
        if (need == 0) return QByteArray();
        if (size_t(need) > kMaxXattrBytes) return std::nullopt;
        QByteArray buf(qsizetype(need), Qt::Uninitialized);
        const ssize_t got = call(buf.data(), buf.size());
        if (got >= 0) {
            // The value may have shrunk since the size query, so only the bytes received are kept.
            buf.truncate(qsizetype(got));
            return buf;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

// Each name in the kernel's list ends with a zero byte, so splitting two names gives three pieces,
// and the empty last one is dropped.
std::vector<QByteArray> splitNames(const QByteArray& list) {
    std::vector<QByteArray> names;
    for (const QByteArray& name : list.split('\0'))
        if (!name.isEmpty()) names.push_back(name);
    return names;
}

// "Nothing to copy" answers of a file system without attributes.
bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

}  // namespace

std::optional<FileTimes> FileAttributes::readTimes(const QString& path) noexcept {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0) return std::nullopt;
    return FileTimes{fromTimespec(st.st_atim), fromTimespec(st.st_mtim)};
}

bool FileAttributes::writeTimes(const QString& path, const FileTimes& times) noexcept {
    // utimensat expects the access time first, then the modification time.
    const timespec ts[2] = {toTimespec(times.access), toTimespec(times.modification)};
    return ::utimensat(AT_FDCWD, nativePath(path).constData(), ts, AT_SYMLINK_NOFOLLOW) == 0;
}

// Unlike readTimes, this follows a symbolic link and so answers for its target; setPermissions
// follows it as well.
std::optional<uint32_t> FileAttributes::readMode(const QString& path) noexcept {
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0) return std::nullopt;
    return uint32_t(st.st_mode);
}

bool FileAttributes::setPermissions(const QString& path, uint32_t mode) noexcept {
    // The mask strips the file type, so a value from readMode can be passed as it is: octal 100644
    // becomes 644.
    return ::chmod(nativePath(path).constData(), mode_t(mode & 0xFFF)) == 0;
}

std::optional<std::vector<std::pair<QByteArray, QByteArray>>>
FileAttributes::readExtendedAttributes(const QString& path) noexcept {
    // Allocation may throw, and an exception leaving a noexcept function would end the program.
    try {
        const QByteArray p = nativePath(path);
        const auto list = fetchSized([&](char* buf, size_t size) {
            return ::listxattr(p.constData(), buf, size);
        });
        if (!list) {
            if (unsupported(errno)) return std::vector<std::pair<QByteArray, QByteArray>>{};
            return std::nullopt;
        }
        std::vector<std::pair<QByteArray, QByteArray>> out;
        for (const QByteArray& name : splitNames(*list)) {
            const auto value = fetchSized([&](char* buf, size_t size) {
                return ::getxattr(p.constData(), name.constData(), buf, size);
            });
            if (value) out.emplace_back(name, *value);
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

bool FileAttributes::copyExtendedAttributes(const QString& from, const QString& to) noexcept {
    const auto attrs = readExtendedAttributes(from);
    if (!attrs) return false;
    const QByteArray target = nativePath(to);
    bool all = true;
    for (const auto& [name, value] : *attrs) {
        // Flags of 0 create the attribute or replace its value; attributes only the target has
        // stay.
        if (::setxattr(target.constData(), name.constData(), value.constData(),
                       size_t(value.size()), 0) != 0)
            all = false;
    }
    return all;
}

bool FileAttributes::copyExtendedAttributes(int fromFd, int toFd) noexcept {
    try {
        const auto list = fetchSized([&](char* buf, size_t size) {
            return ::flistxattr(fromFd, buf, size);
        });
        if (!list) return unsupported(errno);
        bool all = true;
        for (const QByteArray& name : splitNames(*list)) {
            const auto value = fetchSized([&](char* buf, size_t size) {
                return ::fgetxattr(fromFd, name.constData(), buf, size);
            });
            // A value that cannot be read is skipped without making the answer false, as in the
            // path version.
            if (!value) continue;
            if (::fsetxattr(toFd, name.constData(), value->constData(), size_t(value->size()),
                            0) != 0)
                all = false;
        }
        return all;
    } catch (...) {
        return false;
    }
}

}  // namespace orlun
