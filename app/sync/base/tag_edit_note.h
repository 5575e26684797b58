#pragma once
// TagEditNote: what the sync base remembers of a tag edit of one of the user's own files
// until library indexing reads the file again: the tags the edit set and cleared, the
// file's size and modification time right after the write, the song's sync id when the
// file was indexed, and the timer that lets transfers of the song go on at the latest
// 180 s after the edit began.
//
// Thread: the main loop.

#include "core/clock.h"

#include <QString>
#include <optional>
#include <set>

namespace orlun {

struct TagEditNote {
    std::set<QString> cleared;
    std::set<QString> edited;
    std::optional<qint64> mtime;  // milliseconds since 1970, rounded down
    std::optional<QString> ownedId;
    std::optional<qint64> size;
    // The hold's timer on the sync base's clock; it keeps running when indexing takes the
    // note, and is cancelled when the note is replaced or cancelled.
    Clock::TimerId timer = 0;
};

}  // namespace orlun
