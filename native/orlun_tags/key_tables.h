#pragma once
// Where each container stores the text fields. Ordered by field key, so every walk over a
// table visits the keys in byte order. Built when the library loads; read-only afterwards.

#include <map>
#include <string>

namespace orlun::ot {

using KeyTable = std::map<std::string, std::string>;

// ID3v2 text frames ("album" -> "TALB" ...): 7 entries.
extern const KeyTable id3FrameIds;
// Xiph comment field names ("album" -> "ALBUM" ...): 8 entries.
extern const KeyTable xiphFieldNames;
// MP4 item names; "\xA9" is the byte 0xA9, handed to TagLib as Latin-1: 8 entries.
extern const KeyTable mp4AtomNames;
// RIFF INFO chunk ids ("album" -> "IPRD" ...): 7 entries.
extern const KeyTable infoChunkIds;

}  // namespace orlun::ot
