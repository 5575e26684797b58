#pragma once
// The file library's own way of putting a new version of a file in place: rename, or, when
// that fails (another file system), copy through a fresh work file beside the target.
// Work files carry ".orlun-new-" in their names; scans skip them and stale ones are
// cleaned up (orlun_work_file.h).
//
// Thread: any (file system only); the file library calls these where it runs.

#include <QString>

namespace orlun {

// Creates a new, empty work file beside `target`: the target path without its extension,
// ".orlun-new-", a secure random number below 2^32 in lower-case hexadecimal, and the
// target's extension (with its dot; none when it has none). A name that exists is retried
// with a new number, at most 16 names in all. Answers the path. Throws
// std::filesystem::filesystem_error when no file could be created.
QString createWorkFile(const QString& target);

// Renames `newFile` over `target`. When the rename fails, copies `newFile` (its bytes,
// permission bits, extended attributes and times, as the rename would have kept them)
// into a new work file and renames that over `target`; if the copy or that rename fails,
// the work file is deleted and the error thrown (std::filesystem::filesystem_error). After
// a copy, `newFile` is deleted (errors ignored).
void defaultReplaceOwnedFile(const QString& target, const QString& newFile);

}  // namespace orlun
