/*
 * Builds the JSON answers as plain strings and copies the finished text into the C buffer that the
 * caller later frees. The text goes through appendEscaped, whereas an error code is appended as it
 * stands and so must hold no quote or backslash.
 */
#include "answer.h"

#include <cstdlib>
#include <cstring>

namespace orlun::ot {

namespace {
constexpr char hexDigits[] = "0123456789abcdef";
}

void appendEscaped(std::string& out, std::string_view bytes) {
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The cast to unsigned keeps UTF-8 bytes, which may be negative as plain char, out of the
        // range below 0x20. Ordinary bytes are only passed over here and copied in one piece
        // later: for a"b the quote at index 1 first flushes a, run becomes 2, and the append after
        // the loop adds b.
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out.append(bytes.data() + run, i - run);
        run = i + 1;
        switch (b) {
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0D: out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            out += "\\u00";
            out += hexDigits[b >> 4];
            out += hexDigits[b & 0x0F];
        }
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

void appendHex(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += hexDigits[b >> 4];
        out += hexDigits[b & 0x0F];
    }
}

std::string hexLower(std::string_view bytes) {
    std::string out;
    appendHex(out, bytes);
    return out;
}

std::string errorAnswer(std::string_view code, std::string_view message) {
    std::string out = "{\"ok\":false,\"err\":\"";
    out += code;
    out += "\",\"msg\":\"";
    appendEscaped(out, message);
    out += "\"}";
    return out;
}

const char outOfMemoryAnswer[] = "{\"ok\":false,\"err\":\"exception\",\"msg\":\"std::bad_alloc\"}";

char* toAnswerBuffer(const std::string& doc) noexcept {
    auto* buffer = static_cast<char*>(std::malloc(doc.size() + 1));
    // ot_free recognises this constant by its address, so the pointer itself must be returned, and
    // nobody may write through it.
    if (!buffer) return const_cast<char*>(outOfMemoryAnswer);
    std::memcpy(buffer, doc.data(), doc.size());
    buffer[doc.size()] = '\0';
    return buffer;
}

}  // namespace orlun::ot
