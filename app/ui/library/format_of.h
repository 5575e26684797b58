#pragma once
// The format badge's text of a song, from its file name's extension: M4A, MP4 and AAC give
// "AAC", OGG gives "Ogg", OPUS gives "Opus", any other the extension upper-cased; a name
// without a "." gives the empty text. The song table shows and sorts by it; the album screen
// lists the distinct ones. Thread: any. Throws nothing.

#include <QString>

namespace orlun {

struct Track;

QString formatOf(const Track& track);

}  // namespace orlun
