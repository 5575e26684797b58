#pragma once
// What a read finds in a file, and its JSON form.

#include <string>
#include <vector>

#include <taglib/tstring.h>

namespace orlun::ot {

// UTF-8 of a TagLib text (its UTF-16 code units; a surrogate pair gives one character). Like
// TagLib's own conversion, a text holding an unpaired surrogate converts to the empty text.
std::string utf8Of(const TagLib::String& text);

// One field as read: its text (UTF-8) and its stored single-byte form in hexadecimal
// (empty when the container gave none).
struct FieldValue {
    std::string text;
    std::string hex;
};

// One embedded picture as listed by a read.
struct PictureEntry {
    std::string mime;
    unsigned int size = 0;
};

struct ReadDocument {
    struct Field {
        std::string key;
        FieldValue value;
    };

    const char* format = "";
    int id3Version = 0;  // 0 (not reported), 3 or 4
    bool info = false;
    // Only non-empty texts, keys in byte order. A read finds a dozen fields at most, most
    // often fewer than eight: a sorted vector keeps them in one small allocation.
    std::vector<Field> fields;
    std::vector<PictureEntry> pics;

    ReadDocument() { fields.reserve(8); }

    // Sets key to text's UTF-8 form unless that is empty; with latin1 also records the
    // text's Latin-1 bytes as hexadecimal.
    void setField(const std::string& key, const TagLib::String& text, bool latin1);
    void setField(const std::string& key, std::string utf8);
    bool has(const std::string& key) const;

    // {"ok":true,"format":..,["id3":..,]"info":..,"fields":{..},"pics":[..]}
    std::string render() const;

private:
    // The field of key, added in its place when missing.
    FieldValue& slot(const std::string& key);
};

}  // namespace orlun::ot
