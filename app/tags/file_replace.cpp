#include "tags/file_replace.h"

#include "core/file_attributes.h"
#include "tags/file_copy.h"
#include "tags/owned_file_replace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orlun {

namespace {

// The work copy's bytes reach the disk before the rename makes them the song, so that a
// crash of the system cannot leave an empty or partial song behind.
void flushToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwFileError("Cannot open file", path, errno);
    const int rc = ::fdatasync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throwFileError("Cannot write file", path, err);
}

}  // namespace

void replaceKeepingAttributes(const QString& work, const QString& target) {
    flushToDisk(work);
    FileAttributes::copyExtendedAttributes(target, work);
    if (const auto mode = FileAttributes::readMode(target))
        FileAttributes::setPermissions(work, *mode);
    if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) != 0)
        throwFileError("Cannot replace file", work, target, errno);
}

void replaceOwnedKeepingAttributes(const QString& target, const QString& newFile) {
    const auto mode = FileAttributes::readMode(target);
    FileAttributes::copyExtendedAttributes(target, newFile);
    if (mode) FileAttributes::setPermissions(newFile, *mode);
    defaultReplaceOwnedFile(target, newFile);
}

}  // namespace orlun
