#pragma once

#include <taglib/tbytevector.h>

namespace orlun::ot {

// The bytes of the file's cover: among ID3v2 and FLAC pictures the first front cover, else
// the first picture; the first picture of Ogg and MP4 files. Empty when the path has no
// supported extension, the file is invalid or holds no picture. May throw (allocation).
// Any thread.
TagLib::ByteVector coverPicture(const char* path);

}  // namespace orlun::ot
