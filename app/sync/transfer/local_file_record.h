#pragma once
// LocalFileRecord: one known file of a song (or of its lyrics) on this device, as the file
// library keeps it under a device-local key.
//
// Thread: any (plain value).

#include "core/json.h"

#include <QString>

namespace orlun {

struct LocalFileRecord {
    QString path;      // absolute path as placed or registered
    QString fileHash;  // "f1:…" for songs, "l1:…" for lyrics
    qint64 size = 0;   // length in bytes when recorded
    bool owned = false;  // one of the user's own files (never moved or deleted by sync)

    // {"path", "fileHash", "size", "owned"} in this order.
    Json toJson() const;
    QString encode() const;
    // Throws FormatException when the text is not that shape ("path" and "fileHash"
    // strings, "size" a number taken as an integer, "owned" a boolean).
    static LocalFileRecord decode(const QString& text);

    bool operator==(const LocalFileRecord&) const = default;
};

}  // namespace orlun
