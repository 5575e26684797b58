#pragma once
// Files that must survive a crash: written to a temporary sibling, flushed to disk, then
// renamed over the target, and the folder flushed so that the new name survives a power
// cut. A failure at any step leaves the old file as it was.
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

// Removes the temporaries that writes of `path` killed before their rename left beside it
// ("preferences.json.AbC123": the name, a dot and six letters or digits; ".broken" copies
// stay). Call at start, before the first write. Answers how many were removed.
int removeStaleTemporaries(const QString& path);

// Keeps the bytes of a file that could not be read or parsed beside it, never replacing
// an earlier copy: "name.broken", then "name.2.broken", "name.3.broken", ... Answers false
// when no copy could be made; the caller must then leave the file alone.
bool keepBrokenCopy(const QString& path);

}  // namespace orlun
