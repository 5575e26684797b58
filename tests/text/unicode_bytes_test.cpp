/*
 * Checks the UTF-8 and UTF-16 decoders on raw bytes. Each UTF-8 input goes through both the
 * lenient and the strict decoder, so replacement and rejection are tested on the same data.
 */
#include "text/unicode_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace orlun {
namespace {

struct Utf8Case {
    const char* name;
    QByteArray in;
    QString lenient;
    bool strictOk;
};

TEST(Utf8, LenientReplacesEachMaximalSubpartStrictRejects) {
    // E3 81 is a valid start and gives one U+FFFD, while E0 80 80 gives three because 80 cannot
    // follow E0. A byte-order mark is ordinary text at this level. The NUL case passes its length,
    // or the array would end at the zero.
    const std::vector<Utf8Case> cases = {
        {"valid mixed", "a\xC3\xA9\xE3\x81\x82", QStringLiteral(u"aéあ"), true},
        {"stray continuation", "a\x80z", QStringLiteral(u"a\uFFFDz"), false},
        {"truncated three-byte sequence is one replacement", "\xE3\x81z", QStringLiteral(u"\uFFFDz"), false},
        {"overlong two-byte", "\xC1\xBF", QStringLiteral(u"\uFFFD\uFFFD"), false},
        {"overlong three-byte", "\xE0\x80\x80", QStringLiteral(u"\uFFFD\uFFFD\uFFFD"), false},
        {"surrogate", "\xED\xB0\x80", QStringLiteral(u"\uFFFD\uFFFD\uFFFD"), false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral(u"\uFFFD\uFFFD\uFFFD\uFFFD"), false},
        {"F5 lead", "\xF5", QStringLiteral(u"\uFFFD"), false},
        {"byte-order mark kept", "\xEF\xBB\xBF" "a", QStringLiteral(u"\uFEFFa"), true},
        {"NUL kept", QByteArray("a\0b", 3), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8Lenient(c.in), c.lenient) << c.name;
        EXPECT_EQ(decodeUtf8Strict(c.in).has_value(), c.strictOk) << c.name;
    }
}

TEST(Utf16, DropsOddByteKeepsUnits) {
    // The third byte is half a unit and vanishes without a U+FFFD.
    EXPECT_EQ(decodeUtf16(QByteArray("\x30\x42\x00", 3), Utf16Order::bigEndian), QStringLiteral(u"あ"));
    EXPECT_EQ(decodeUtf16(QByteArray("\x42\x30", 2), Utf16Order::littleEndian), QStringLiteral(u"あ"));
}

}  // namespace
}  // namespace orlun
