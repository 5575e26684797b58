#pragma once
// The sync file library's work files (names containing ".orlun-new-"): recognising them so
// that scans keep them out of the library, and deleting the ones an interrupted replace
// left behind.

#include "core/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace orlun {

// Work files older than this are stale: 24 hours.
inline constexpr qint64 kStaleWorkFileMicros = 86'400'000'000LL;

// The file name (after the last "/" or "\") contains ".orlun-new-". Any thread.
bool isOrlunWorkFile(const QString& path);

// The receive folder is the default one, whose own name is "orlun" in any letter case
// ("\" read as "/", trailing slashes ignored): only that folder is cleaned at start-up.
// Any thread.
bool isDefaultReceiveFolder(const QString& folder);

// cleanStaleWorkFilesSync in a new background worker, with the clock's time taken once
// now. Main thread. Never fails: answers the count of deleted files.
QCoro::Task<int> cleanStaleWorkFiles(QString folder, Clock& clock = Clock::system());

// Deletes every plain file under `folder` (recursively, symbolic links not followed) whose
// name contains ".orlun-new-" and whose modification time lies at least 24 hours before
// `nowMs`. A file whose time cannot be read or that cannot be deleted is skipped; an error
// of the listing itself ends the pass. Answers how many were deleted (0 when the folder
// does not exist). Thread: any (blocking). Does not throw.
int cleanStaleWorkFilesSync(const QString& folder, qint64 nowMs) noexcept;

}  // namespace orlun
