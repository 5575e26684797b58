/*
 * Feeds byte tables to decodeCp932 and decodeM3uBytes and compares the results as UTF-16 code
 * units. The cp932 tests fix how many bytes a bad pair consumes, then take ICU as the reference
 * for the double-byte range. The M3U tests check the text and the reported encoding together: a
 * byte-order mark settles the choice, otherwise well-formed UTF-8 wins over cp932.
 */
#include "text/text_codec.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <vector>

namespace orlun {
namespace {

// Takes int because values above 0x7F would not fit a braced list of char where char is signed.
// Zero bytes stay in the array, since each value is appended by itself.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Comparing units keeps lone surrogates visible, and a failure prints numbers instead of
// look-alike glyphs.
std::vector<char16_t> unitsOf(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()),
            reinterpret_cast<const char16_t*>(s.utf16()) + s.size()};
}

struct Cp932Case {
    const char* name;
    QByteArray in;
    std::vector<char16_t> out;
};

// A trail within 40..FC is consumed even when the pair is undefined, so 83 7F 41 gives U+FFFD and
// 'A'. A trail outside that range is read again by itself, which is how the newline in 81 0A
// survives.
TEST(DecodeCp932, DecodesByteByByte) {
    // User-defined rows hold 188 characters each, as trail 7F is skipped. F0 80 is 0x80 - 0x40 - 1
    // = 63, giving U+E03F; F9 FC is 9 * 188 + 187 = 1879, giving U+E757.
    const std::vector<Cp932Case> cases = {
        {"ascii, backslash and tilde kept", "a\\~\x7F", {u'a', u'\\', u'~', 0x7F}},
        {"hiragana a", bytes({0x82, 0xA0}), {0x3042}},
        {"trail 7F is undefined but consumed", bytes({0x83, 0x7F, 0x41}), {0xFFFD, u'A'}},
        {"trail below 40: only the lead consumed", bytes({0x81, 0x0A}), {0xFFFD, u'\n'}},
        {"trail above FC: only the lead consumed", bytes({0x81, 0xFD}), {0xFFFD, 0xFFFD}},
        {"lone lead at the end", bytes({0x41, 0x82}), {u'A', 0xFFFD}},
        {"half-width katakana", bytes({0xA1, 0xB1, 0xDF}), {0xFF61, 0xFF71, 0xFF9F}},
        {"user-defined rows onto the Private Use Area", bytes({0xF0, 0x40, 0xF0, 0x80, 0xF9, 0xFC}),
         {0xE000, 0xE03F, 0xE757}},
        {"bytes without a row", bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}),
         {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"NEC special characters", bytes({0x87, 0x40, 0x87, 0x90}), {0x2460, 0x2252}},
        {"NEC-selected IBM extensions", bytes({0xED, 0x40, 0xEE, 0xFC}), {0x7E8A, 0xFF02}},
        {"IBM extensions", bytes({0xFA, 0x40, 0xFC, 0x4B}), {0x2170, 0x9ED1}},
        {"fullwidth reverse solidus and wave dash forms", bytes({0x81, 0x5F, 0x81, 0x60}), {0xFF3C, 0xFF5E}},
        {"empty lead rows consume their trail", bytes({0x85, 0x40, 0xEF, 0x41}), {0xFFFD, 0xFFFD}},
        {"undefined pair in a defined row", bytes({0x82, 0x40}), {0xFFFD}},
        {"empty input", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitsOf(decodeCp932(c.in)), c.out) << c.name;
    }
}

TEST(DecodeCp932, JapaneseSentence) {
    // "日本語のタイトル" in Shift-JIS.
    const QByteArray sjis = bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0x82, 0xCC, 0x83, 0x5E,
                                   0x83, 0x43, 0x83, 0x67, 0x83, 0x8B});
    // Several trails here are ASCII values, such as 5E and 43, and must not come out as '^' or
    // 'C'.
    EXPECT_EQ(decodeCp932(sjis), QStringLiteral(u"日本語のタイトル"));
}

// Every double-byte pair that ICU's Windows-31J converter decodes without error must decode
// to the same character here, and every other pair to U+FFFD.
TEST(DecodeCp932, AgreesWithIcuOnEveryPair) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open("windows-31j", &err), ucnv_close);
    ASSERT_TRUE(U_SUCCESS(err)) << u_errorName(err);
    // ICU's default callback substitutes U+FFFD and reports success, so undefined pairs would be
    // counted as valid without the stop callback.
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ASSERT_TRUE(U_SUCCESS(err));
    int valid = 0, mismatches = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // A0 to DF are single bytes, not leads; such a pair would give two units and trip the size
        // assertion below.
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar out[4];
            // ICU calls do nothing when handed a failed status, so the error of one undefined pair
            // must not reach the next.
            err = U_ZERO_ERROR;
            ucnv_reset(conv.get());
            const int32_t n = ucnv_toUChars(conv.get(), out, 4, in, 2, &err);
            const QString ours = decodeCp932(QByteArrayView(in, 2));
            // Holds for undefined pairs too, trail 7F included, and guards the at(0) reads below.
            ASSERT_EQ(ours.size(), 1) << std::hex << lead << " " << trail;
            if (U_SUCCESS(err) && n == 1) {
                ++valid;
                if (ours.at(0).unicode() != out[0]) {
                    // The loop goes on after a mismatch, so one run lists every differing pair.
                    ++mismatches;
                    ADD_FAILURE() << std::hex << "pair " << lead << " " << trail << ": ours "
                                  << int(ours.at(0).unicode()) << ", ICU " << int(out[0]);
                }
            } else if (ours.at(0).unicode() != 0xFFFD) {
                ++mismatches;
                ADD_FAILURE() << std::hex << "pair " << lead << " " << trail
                              << " is undefined for ICU, ours " << int(ours.at(0).unicode());
            }
        }
    }
    // Pins ICU's own coverage at 7724 + 1880 = 9604 pairs, so a converter with a different table
    // is noticed.
    EXPECT_EQ(valid, 7724 + 10 * 188);  // code page 932 pairs plus the user-defined rows
    EXPECT_EQ(mismatches, 0);
}

// The kind is checked beside the text because text alone can be ambiguous: empty input and a lone
// UTF-8 mark both give an empty string.
struct M3uCase {
    const char* name;
    QByteArray in;
    QString text;
    TextEncodingKind kind;
};

TEST(DecodeM3uBytes, PicksTheEncoding) {
    // Without a mark, one malformed sequence turns the whole input over to cp932: 61 E3 81 becomes
    // 'a' plus the pair E3 81. After a UTF-8 mark there is no such fallback, and bad bytes become
    // U+FFFD.
    const std::vector<M3uCase> cases = {
        {"pure ASCII", "#EXTM3U\r\nsong.mp3", QStringLiteral("#EXTM3U\r\nsong.mp3"), TextEncodingKind::utf8},
        {"empty", QByteArray(), QString(), TextEncodingKind::utf8},
        {"UTF-8 without mark", "caf\xC3\xA9", QStringLiteral(u"café"), TextEncodingKind::utf8},
        {"UTF-8 mark, malformed bytes replaced", "\xEF\xBB\xBF" "a\xFF" "b",
         QStringLiteral(u"a\uFFFDb"), TextEncodingKind::utf8Bom},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", QString(), TextEncodingKind::utf8Bom},
        {"UTF-16 LE with an odd final byte", bytes({0xFF, 0xFE, 0x42, 0x30, 0x41, 0x00, 0x7A}),
         QStringLiteral(u"あA"), TextEncodingKind::utf16le},
        {"UTF-16 BE", bytes({0xFE, 0xFF, 0x30, 0x42}), QStringLiteral(u"あ"), TextEncodingKind::utf16be},
        {"UTF-16 keeps a lone surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}),
         QString(QChar(char16_t(0xD800))) + u'A', TextEncodingKind::utf16le},
        {"Shift-JIS that is not UTF-8", bytes({0x82, 0xA0, 0x82, 0xA2}), QStringLiteral(u"あい"),
         TextEncodingKind::cp932},
        {"overlong UTF-8 is not UTF-8 (C0 is half-width katakana)", bytes({0xC0, 0x80}),
         QStringLiteral(u"\uFF80\uFFFD"),
         TextEncodingKind::cp932},
        {"encoded surrogate is not UTF-8", bytes({0xED, 0xA0, 0x80}),
         QStringLiteral(u"\u605D\uFFFD"), TextEncodingKind::cp932},
        {"truncated UTF-8 is not UTF-8", bytes({0x61, 0xE3, 0x81}), QStringLiteral(u"a\u7E3A"),
         TextEncodingKind::cp932},
        {"above U+10FFFF is not UTF-8", bytes({0xF4, 0x90, 0x80, 0x80}),
         QStringLiteral(u"\uE33F\uFFFD\uFFFD"), TextEncodingKind::cp932},
    };
    for (const auto& c : cases) {
        const DecodedText got = decodeM3uBytes(c.in);
        EXPECT_EQ(unitsOf(got.text), unitsOf(c.text)) << c.name;
        EXPECT_EQ(got.kind, c.kind) << c.name;
    }
}

// These bytes would also split into two cp932 pairs, so UTF-8 has to be tried first. They encode
// U+1F3B5; less 0x10000 that is 0xF3B5, whose upper bits 0x3C and lower ten bits 0x3B5 give D83C
// DFB5.
TEST(DecodeM3uBytes, FourByteUtf8BecomesASurrogatePair) {
    const DecodedText got = decodeM3uBytes(bytes({0xF0, 0x9F, 0x8E, 0xB5}));
    EXPECT_EQ(got.kind, TextEncodingKind::utf8);
    EXPECT_EQ(unitsOf(got.text), (std::vector<char16_t>{0xD83C, 0xDFB5}));
}

}  // namespace
}  // namespace orlun
