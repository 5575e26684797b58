#pragma once
// What a file carries besides its bytes, read from one file and put onto another: access
// and modification times, permission bits and extended attributes. Creation dates and
// "date added" have no settable form on Linux, so they are not kept.
//
// Thread: any (each call touches only the file system). Nothing here throws: every
// operation answers whether it worked, and callers that only try their best ignore it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace orlun {

// Seconds and nanoseconds since the epoch.
struct FileTime {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

struct FileTimes {
    FileTime access;
    FileTime modification;
    bool operator==(const FileTimes&) const = default;
};

class FileAttributes {
public:
    // Times of the file itself (a symbolic link is not followed); nullopt when its status
    // cannot be read.
    static std::optional<FileTimes> readTimes(const QString& path) noexcept;
    // Sets both times (utimensat, link not followed).
    static bool writeTimes(const QString& path, const FileTimes& times) noexcept;

    // The whole st_mode of the file; nullopt when its status cannot be read.
    static std::optional<uint32_t> readMode(const QString& path) noexcept;
    // chmod with the mode's low 12 bits (permissions, set-user-id, set-group-id, sticky).
    static bool setPermissions(const QString& path, uint32_t mode) noexcept;

    // Every extended attribute of `from` (name and value), in the order the file system
    // lists them. nullopt when they cannot be listed; an attribute that vanishes while
    // being read is left out.
    static std::optional<std::vector<std::pair<QByteArray, QByteArray>>>
    readExtendedAttributes(const QString& path) noexcept;
    // Sets every attribute of `from` onto `to`. True when all were set (a file system
    // without extended attributes, or a source without any, counts as success when there
    // is nothing to copy). Attributes that cannot be set (another namespace's, a full
    // file system) are skipped and make the answer false; the others are still copied.
    static bool copyExtendedAttributes(const QString& from, const QString& to) noexcept;
    // The same between open files (for files created and written by descriptor).
    static bool copyExtendedAttributes(int fromFd, int toFd) noexcept;
};

}  // namespace orlun
