#pragma once
// The LRC reader: turns the text of a lyrics file (or of lyrics from the tags) into Lyrics.
//
//   [ti:Title]                 metadata: dropped; [offset:+500] shifts every line earlier
//   [00:12.30]Hello            one timed line
//   [00:10][00:50]Chorus       one line per time, same text
//   [01:02]Word <01:03.10>by   word time tags are removed from timed lines
//
// Lines without any time tag are plain; when a text has timed lines, its plain lines are
// dropped. Pure computation. Thread: any.

#include <QString>
#include <optional>

#include "lyrics/lyrics.h"

namespace orlun {

// None when nothing is left: no timed lines and only blank or metadata lines.
// Does not throw.
std::optional<Lyrics> parseLyrics(const QString& text, const QString& source);

}  // namespace orlun
