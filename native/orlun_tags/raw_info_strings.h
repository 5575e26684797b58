#pragma once
// RIFF INFO text as raw bytes: each chunk byte becomes one character (Latin-1) on parse and
// goes back unchanged on render, so INFO texts of any code page pass through TagLib intact.

#include <taglib/infotag.h>

namespace orlun::ot {

class RawInfoStrings final : public TagLib::RIFF::Info::StringHandler {
public:

    // The chunk's bytes without trailing NUL bytes, one character per byte.
    TagLib::String parse(const TagLib::ByteVector& data) const override;
    // The low 8 bits of every character.
    TagLib::ByteVector render(const TagLib::String& s) const override;
};

// Registers the one RawInfoStrings instance with TagLib, exactly once per process; later and
// concurrent callers return after the registration has happened. Any thread.
void installInfoStringHandler();

}  // namespace orlun::ot
