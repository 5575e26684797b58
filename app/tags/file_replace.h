#pragma once
// Putting a new version of a song file in place of the old one so that the file at the
// old path keeps what it carried besides its bytes. On Linux that is its permission bits
// and extended attributes; creation dates and "date added" do not exist in a settable form
// here. The modification time is the new file's: the library and sync notice a rewritten
// file by it.
//
// Thread: any (file system only). replaceKeepingAttributes runs on the worker of a tag write.

#include <QString>

namespace orlun {

// The replace step of safe tag writing: flushes the work copy to disk, gives it the
// target's permission bits and extended attributes (failures ignored), then renames it
// over the target (an atomic replace within the folder). Throws
// std::filesystem::filesystem_error when the flush or the rename fails; the target is
// then unchanged and the work copy still exists.
void replaceKeepingAttributes(const QString& work, const QString& target);

// The replace of the sync file library's own files: copies the target's extended
// attributes and permission bits onto the new file (failures ignored), then replaces the
// target with defaultReplaceOwnedFile. Throws what that throws.
void replaceOwnedKeepingAttributes(const QString& target, const QString& newFile);

}  // namespace orlun
