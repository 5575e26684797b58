/*
 * Encodes text by inverting the decoder: every candidate byte pair is run through decodeCp932 once
 * and the results form a lookup table. Encoding walks the UTF-16 text by code point, computes the
 * single-byte codes directly and consults the table for the rest. Text made only of single-byte
 * characters therefore never builds the table.
 */
#include "tags/cp932_encode.h"

#include "text/text_codec.h"

#include <QList>

#include <unordered_map>

namespace orlun {

namespace {

// Code point → lead × 256 + trail, from decoding every double-byte pair; the first (lowest)
// pair that decodes to a code point wins.
const std::unordered_map<char32_t, uint16_t>& reverseTable() {
    // Initialisation of a local static runs once even with concurrent first callers; afterwards
    // the table is only read, so it needs no lock.
    static const std::unordered_map<char32_t, uint16_t> table = [] {
        std::unordered_map<char32_t, uint16_t> t;
        t.reserve(24000);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            // These values are not lead bytes; 0xA1 to 0xDF are the single-byte katakana.
            if (lead >= 0xA0 && lead <= 0xDF) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char pair[2] = {char(lead), char(trail)};
                const QString decoded = decodeCp932(QByteArrayView(pair, 2));
                const QList<uint> ucs = decoded.toUcs4();
                if (ucs.size() != 1 || ucs.front() == 0xFFFD) continue;
                // emplace leaves an existing entry alone, and the loops run upwards, so the lowest
                // pair stays. Lead 0x82 with trail 0xA0 is stored as 0x82A0.
                t.emplace(char32_t(ucs.front()), uint16_t(lead * 256 + trail));
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

std::optional<QByteArray> encodeCp932(const QString& text) {
    QByteArray out;
    // Two bytes per UTF-16 unit is the upper bound, so the appends do not reallocate.
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() &&
            text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // An unpaired surrogate finds no code in the table below.
        if (cp <= 0x7F) {
            out.append(char(cp));
        } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
            // The offset maps 0xFF61 to 0xA1 and 0xFF9F to 0xDF.
            out.append(char(cp - 0xFEC0));
        } else {
            const auto& table = reverseTable();
            const auto found = table.find(cp);
            // One character without a code rejects the whole text; no substitute is written.
            if (found == table.end()) return std::nullopt;
            out.append(char(found->second >> 8));
            out.append(char(found->second & 0xFF));
        }
    }
    return out;
}

}  // namespace orlun
