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

}  // namespace orlun
