#pragma once
// Work copies of the tag writer: a song is copied to a sibling whose name begins with
// ".orlun-edit-", the copy is edited and verified, and only then replaces the song.
// Thread: any (the tag writer's background workers).

#include <QString>

namespace orlun {

// The next work-copy name for the song: its folder ("." when the path has none), "/",
// ".orlun-edit-", the process id, "-", the time in microseconds since the epoch, "-", a
// sequence number and "." with the song's lower-cased extension. The sequence number is
// one counter for the whole process, so names made at the same instant on different
// workers differ too.
QString tagWorkCopyPath(const QString& songPath);

// Creates a new work copy of the song (exclusively: an existing file is never reused or
// overwritten; a name that is taken is retried with the next number) holding every byte
// of the song, readable and writable by its owner only. Answers its path. On failure no
// work copy is left and the file-system error is thrown
// (std::filesystem::filesystem_error).
QString createTagWorkCopy(const QString& songPath);

// Whether a work copy was left behind by a write that no longer runs: the process named
// in it has ended, or (for a copy of this process, of a live process, or without a
// readable process id) it was last modified at least 24 hours before `nowMicros`.
bool isStaleTagWorkCopy(const QString& fileName, qint64 mtimeMicros, qint64 nowMicros);

// Deletes the work copy at `path` when it is a plain file that isStaleTagWorkCopy calls
// stale. Answers whether it was deleted. Does not throw.
bool removeStaleTagWorkCopy(const QString& path) noexcept;

// removeStaleTagWorkCopy for every ".orlun-edit-" file directly in `folder`. Answers how
// many were deleted. Does not throw.
int removeStaleTagWorkCopies(const QString& folder) noexcept;

}  // namespace orlun
