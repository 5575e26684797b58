#pragma once

#include <map>
#include <string>

namespace orlun::ot {

// Field key -> new text; an empty text (also a null value) removes the field. A key given
// twice keeps the last value.
using Edits = std::map<std::string, std::string>;

struct CoverEdit {
    int mode = 0;  // 0 keep; anything else removes every picture first
    const unsigned char* bytes = nullptr;
    int length = 0;
    const char* mime = nullptr;  // may be null

    // Mode 1 with bytes: the pictures are replaced by this one.
    bool setsPicture() const { return mode == 1 && bytes && length > 0; }
};

struct WriteRequest {
    const char* path = nullptr;
    Edits text;
    CoverEdit cover;
    Edits raw;  // RIFF INFO bytes, WAV only
};

// Applies the edits to the file and saves it: {"ok":true} or a failure answer ("format",
// "open", "readonly", "save"). Every failure but "save" leaves the file untouched. Exceptions
// pass through to the caller. Any thread.
std::string writeTags(const WriteRequest& request);

}  // namespace orlun::ot
