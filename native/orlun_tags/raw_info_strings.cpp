/*
 * Converts RIFF INFO chunks to TagLib strings and back, one character per byte, and registers that
 * conversion with TagLib.
 */
#include "raw_info_strings.h"

#include <mutex>
#include <string>

namespace orlun::ot {

TagLib::String RawInfoStrings::parse(const TagLib::ByteVector& data) const {
    unsigned int size = data.size();
    while (size > 0 && data[size - 1] == '\0') --size;
    // Built from wide characters: TagLib's constructor from bytes stops at the first NUL.
    std::wstring text(size, L'\0');
    for (unsigned int i = 0; i < size; ++i) {
        // Going through unsigned char keeps the byte 0xE9 as U+00E9 instead of a sign-extended
        // value.
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(data[i]));
    }
    return TagLib::String(text);
}

TagLib::ByteVector RawInfoStrings::render(const TagLib::String& s) const {
    return s.data(TagLib::String::Latin1);
}

void installInfoStringHandler() {
    // TagLib keeps the pointer it is given, so the handler is static and outlives this call.
    static const RawInfoStrings handler;
    static std::once_flag installed;
    std::call_once(installed, [] { TagLib::RIFF::Info::Tag::setStringHandler(&handler); });
}

}  // namespace orlun::ot
