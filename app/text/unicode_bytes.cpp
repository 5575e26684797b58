/*
 * Decodes UTF-8, UTF-16 and Latin-1 bytes into QString. One UTF-8 loop serves both public
 * variants: the lenient one replaces malformed parts and goes on, the strict one stops at the
 * first. UTF-16 units are assembled without any check of surrogate pairing.
 */
#include "text/unicode_bytes.h"

#include <cstdint>

namespace orlun {

namespace {

// Code points from U+10000 up take two UTF-16 units: U+1F600 becomes D83D DE00.
void appendCodePoint(QString& out, char32_t cp) {
    if (cp < 0x10000) {
        out.append(QChar(static_cast<char16_t>(cp)));
    } else {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    }
}

// Decodes UTF-8; on a malformed sequence either replaces its maximal subpart by U+FFFD
// (lenient) or gives up (answers false).
bool decodeUtf8Into(QByteArrayView bytes, QString& out, bool lenient) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    // n units are enough: a sequence of up to three bytes gives one unit, a four-byte one gives
    // two, and each replacement consumes at least one byte.
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            ++i;
            continue;
        }
        int need;
        // Bounds for the next continuation byte. Some lead bytes narrow them for the second byte,
        // which is where overlong forms, surrogates and too large values show.
        uint8_t lower = 0x80, upper = 0xBF;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            // E0 A0 80 is U+0800, the first code point that needs three bytes; a lower second byte
            // would be an overlong form.
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        } else {
            // Lands here for stray continuation bytes 80-BF, for C0 and C1, which could only start
            // overlong forms, and for F5-FF.
            if (!lenient) return false;
            out.append(QChar(char16_t(0xFFFD)));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
            // The narrowed range holds for the second byte alone; later ones may be anything from
            // 80 to BF.
            lower = 0x80;
            upper = 0xBF;
        }
        if (!ok) {
            if (!lenient) return false;
            out.append(QChar(char16_t(0xFFFD)));
            // j stands on the byte that did not fit, and it is decoded afresh: E3 81 41 gives one
            // U+FFFD and then "A".
            i = j;
            continue;
        }
        appendCodePoint(out, cp);
        i = j;
    }
    return true;
}

}  // namespace

QString decodeUtf8Lenient(QByteArrayView bytes) {
    QString out;
    decodeUtf8Into(bytes, out, true);
    return out;
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    QString out;
    // Text decoded before the malformed byte is discarded with out.
    if (!decodeUtf8Into(bytes, out, false)) return std::nullopt;
    return out;
}

QString decodeUtf16(QByteArrayView bytes, Utf16Order order) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    QString out(units, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype k = 0; k < units; ++k) {
        const uint8_t a = s[2 * k], b = s[2 * k + 1];
        // Shifting the bytes together makes the result independent of the host's byte order: 42 30
        // read as little-endian is U+3042.
        d[k] = order == Utf16Order::bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    }
    return out;
}

QString decodeLatin1(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}
}  // namespace orlun
