#pragma once
// Files that must survive a crash: written to a temporary sibling, flushed to disk, then
// renamed over the target. A failure at any step leaves the old file as it was.
// Thread: any (touches only the file system).

#include <QByteArray>
#include <QString>
#include <functional>

namespace orlun {

// Writes bytes to path atomically; creates the parent folder when missing. Returns false on
// failure (the old file, if any, is intact). `beforeCommit` runs after the bytes are
// written and before the rename; a throw from it aborts the write (tests use it to
// interrupt a write).
bool writeFileAtomic(const QString& path, const QByteArray& bytes,
                     const std::function<void()>& beforeCommit = {});

}  // namespace orlun
