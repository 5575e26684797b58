/*
 * Collects what a reader finds in a file and renders it as the JSON answer. Readers pass texts to
 * setField, which converts them to UTF-8 and drops empty ones; slot keeps the fields sorted by
 * key, and render writes them in that order. The binary searches in has and slot rely on this
 * order, so fields must not be appended directly.
 */
#include "read_document.h"

#include <algorithm>

#include "answer.h"

namespace orlun::ot {

namespace {
bool keyBefore(const ReadDocument::Field& field, const std::string& key) { return field.key < key; }
}  // namespace

std::string utf8Of(const TagLib::String& text) {
    std::string out;
    out.reserve(text.size());
    for (auto it = text.begin(), end = text.end(); it != end; ++it) {
        auto cp = static_cast<char32_t>(*it) & 0xFFFF;  // TagLib keeps UTF-16 code units
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const auto next = it + 1;
            const auto low = next != end ? static_cast<char32_t>(*next) & 0xFFFF : 0;
            // Refuses a low half that comes first and a high half without a low one after it, also
            // at the end of the text, where low is 0. The whole result is dropped, including what
            // was already converted.
            if (cp > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written below as F0 9F 98 80. Moving to next here and the loop's own step
            // together skip both halves.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            it = next;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 gives C3 A9: the lead byte takes the bits above the low six, the second byte
            // those six.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void ReadDocument::setField(const std::string& key, const TagLib::String& text, bool latin1) {
    std::string utf8 = utf8Of(text);
    // An empty or unconvertible text leaves an earlier value of the key in place.
    if (utf8.empty()) return;
    FieldValue& value = slot(key);
    value.text = std::move(utf8);
    // Hexadecimal from an earlier value must not stay beside the new text.
    value.hex.clear();
    if (latin1) {
        // The text's Latin-1 form: the low 8 bits of every character.
        static constexpr char digits[] = "0123456789abcdef";
        value.hex.reserve(text.size() * 2);
        // Works on the original characters, not on the UTF-8 form: U+00E9 is recorded as e9,
        // although its text holds C3 A9.
        for (const wchar_t ch : text) {
            const auto b = static_cast<unsigned char>(ch);
            value.hex += digits[b >> 4];
            value.hex += digits[b & 0x0F];
        }
    }
}

void ReadDocument::setField(const std::string& key, std::string utf8) {
    if (utf8.empty()) return;
    slot(key) = FieldValue{std::move(utf8), {}};
}

bool ReadDocument::has(const std::string& key) const {
    const auto it = std::lower_bound(fields.begin(), fields.end(), key, keyBefore);
    return it != fields.end() && it->key == key;
}

// The reference points into the vector and is valid only until the next insertion, so callers use
// it at once.
FieldValue& ReadDocument::slot(const std::string& key) {
    auto it = std::lower_bound(fields.begin(), fields.end(), key, keyBefore);
    if (it == fields.end() || it->key != key) it = fields.insert(it, Field{key, {}});
    return it->value;
}

std::string ReadDocument::render() const {
    std::string out;
    out.reserve(256);
    out += "{\"ok\":true,\"format\":\"";
    out += format;
    out += '"';
    // The id3 member is left out when no version is reported, just as l1 is when a field has no
    // hexadecimal form.
    if (id3Version != 0) {
        out += ",\"id3\":";
        out += std::to_string(id3Version);
    }
    out += ",\"info\":";
    out += info ? "true" : "false";
    out += ",\"fields\":{";
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) out += ',';
        first = false;
        out += '"';
        // Keys, the format and the hexadecimal are written without escaping, so keys must be plain
        // names; texts and MIME types come from the file and are escaped.
        out += key;
        out += "\":{\"v\":\"";
        appendEscaped(out, value.text);
        out += '"';
        if (!value.hex.empty()) {
            out += ",\"l1\":\"";
            out += value.hex;
            out += '"';
        }
        out += '}';
    }
    out += "},\"pics\":[";
    first = true;
    for (const PictureEntry& pic : pics) {
        if (!first) out += ',';
        first = false;
        out += "{\"mime\":\"";
        appendEscaped(out, pic.mime);
        out += "\",\"size\":";
        out += std::to_string(pic.size);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace orlun::ot
