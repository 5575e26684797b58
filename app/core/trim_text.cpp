/*
 * Moves two indices inwards past white space and returns what lies between them; text of nothing
 * but white space ends with both indices equal and gives an empty string.
 */
#include "core/trim_text.h"

namespace orlun {

bool isTrimSpace(char16_t c) noexcept {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    // U+0021 to U+0084 leave here, so ordinary Latin text never reaches the switch.
    if (c < 0x85) return false;
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString trimText(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isTrimSpace(text.at(start).unicode())) ++start;
    while (end > start && isTrimSpace(text.at(end - 1).unicode())) --end;
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

}  // namespace orlun
