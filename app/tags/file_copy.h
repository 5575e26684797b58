#pragma once
// Whole-file copies by descriptor, for work files that are created exclusively first.
// Thread: any (file system only).

#include <QString>

namespace orlun {

// Copies every byte of the file at `from` into the open, empty descriptor `toFd` (whose
// path `toPath` names it in errors). Throws std::filesystem::filesystem_error (with the
// OS error number) when reading or writing fails.
void copyFileContents(const QString& from, int toFd, const QString& toPath);

// Copies the file at `from` into the existing file at `to`, emptied first. Throws
// std::filesystem::filesystem_error on failure.
void copyIntoFile(const QString& from, const QString& to);

// Closes the descriptor; throws std::filesystem::filesystem_error when the close reports
// a failed write.
void closeChecked(int fd, const QString& path);

// Deletes the file when it exists; every error is ignored. Does not throw.
void tryDeleteFile(const QString& path) noexcept;

// The file-system error for `what` on `path` with the OS error number `err`.
[[noreturn]] void throwFileError(const char* what, const QString& path, int err);
[[noreturn]] void throwFileError(const char* what, const QString& path, const QString& other,
                                 int err);

}  // namespace orlun
