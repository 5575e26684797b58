/*
 * Turns bytes of unknown encoding into text and reports which rule matched. Byte-order marks are
 * tested first, then a strict UTF-8 pass, whose failure sends the bytes on to the code page 932
 * loop. That loop accepts any input and marks what it cannot map, so decoding always ends with a
 * result.
 */
#include "text/text_codec.h"

#include "text/cp932_table.h"
#include "text/unicode_bytes.h"

#include <cstdint>

namespace orlun {

DecodedText decodeM3uBytes(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return {decodeUtf8Lenient(bytes.sliced(3)), TextEncodingKind::utf8Bom};
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE)
        return {decodeUtf16(bytes.sliced(2), Utf16Order::littleEndian), TextEncodingKind::utf16le};
    if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF)
        return {decodeUtf16(bytes.sliced(2), Utf16Order::bigEndian), TextEncodingKind::utf16be};
    // Plain ASCII and empty input pass the strict test too, so they are reported as utf8.
    if (auto utf8 = decodeUtf8Strict(bytes)) return {std::move(*utf8), TextEncodingKind::utf8};
    return {decodeCp932(bytes), TextEncodingKind::cp932};
}

QString decodeCp932(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    // Each turn of the loop writes one unit and consumes one or two bytes, so n units suffice;
    // truncate() cuts the unwritten tail.
    QString out(n, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    qsizetype k = 0;
    for (qsizetype i = 0; i < n;) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            d[k++] = b;
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            d[k++] = char16_t(b + 0xFEC0);  // half-width katakana U+FF61-U+FF9F
            ++i;
        } else {
            const uint8_t row = cp932::kRowOfLead[b];
            const uint8_t trail = i + 1 < n ? s[i + 1] : 0;
            // A bad trail byte is read again as a character of its own: 81 0A gives U+FFFD and
            // then the line break, which would otherwise be swallowed.
            if (row == cp932::kNoRow || i + 1 >= n || trail < 0x40 || trail > 0xFC) {
                d[k++] = 0xFFFD;  // only the lead byte is consumed
                ++i;
            } else {
                d[k++] = cp932::kRows[row][trail - 0x40];
                i += 2;
            }
        }
    }
    out.truncate(k);
    return out;
}

}  // namespace orlun
