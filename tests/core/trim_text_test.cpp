/*
 * Checks that trimming works on both ends and leaves inner spaces alone, as in "a b", and that
 * text made of white space alone becomes empty.
 */
#include <gtest/gtest.h>

#include "core/trim_text.h"

using namespace orlun;

TEST(TrimText, RemovesUnicodeWhiteSpaceAndByteOrderMarks) {
    EXPECT_EQ(trimText(QStringLiteral(u"\uFEFF\u3000 \t a b \u00A0\n\u2003")), QStringLiteral("a b"));
    EXPECT_EQ(trimText(QStringLiteral(u"\u200Bx\u200B")), QStringLiteral(u"\u200Bx\u200B"));  // not white space
    EXPECT_EQ(trimText(QStringLiteral(" \r\n ")), QString());
    EXPECT_EQ(trimText(QStringLiteral(u"\u0085\u1680\u2028\u2029\u202F\u205Fx\u000B\u000C")),
              QStringLiteral("x"));
}
