#pragma once
// One dropped song copied into the import folder: under its own name when that is free,
// else under "name (2).ext", "name (3).ext", ...; an existing file of equal content counts
// as the song already being there. The copy is written to a ".orlun-new-" work file and
// renamed into place without replacing anything; on any failure the work file is deleted.
//
// Thread: any (blocking file-system work; the import runs it in a worker).

#include <QString>
#include <functional>

namespace orlun {

// Writes every byte of `from` into the open descriptor `toFd` (named `toPath`); throws
// std::filesystem::filesystem_error on failure.
using ContentCopier = std::function<void(const QString& from, int toFd, const QString& toPath)>;

struct ImportCopy {
    enum class Outcome { copied, present };
    Outcome outcome = Outcome::copied;
    // The new copy, or the existing file equal to the source.
    QString dest;
};

// Copies `source`, a regular file, into the folder `target` (created with its parents when
// missing). `copier` defaults to a whole-file copy. Throws std::filesystem::filesystem_error
// when the source cannot be read or the copy cannot be made.
ImportCopy copyIntoFolder(const QString& source, const QString& target,
                          const ContentCopier& copier = {});

// Whether two files have equal bytes. False when either cannot be read. Does not throw.
bool sameFileContent(const QString& a, const QString& b) noexcept;

}  // namespace orlun
