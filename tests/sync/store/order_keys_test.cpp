/*
 * Checks the generator of order keys: keyBetween returns a string that sorts strictly between two
 * bounds, where a missing bound means an open end. The tests go from a table of single calls to
 * chains that feed a result back in as the next bound, and end with the bounds it refuses.
 */
#include "sync/store/order_keys.h"
#include "sync/store/store_errors.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

std::optional<QString> k(const char* s) {
    return s ? std::optional<QString>(QString::fromLatin1(s)) : std::nullopt;
}

TEST(OrderKeys, KeysBetweenBounds) {
    struct Case {
        const char* lower;
        const char* upper;
        const char* key;
    };
    // The keys fit digits 0-9, A-Z, a-z with values 0 to 61: V is 31, and after V with an open end
    // comes (31 + 62) / 2 = 46, which is k. Neighbours such as a and b leave no digit free, so the
    // lower bound is extended to aV.
    const Case cases[] = {
        {nullptr, nullptr, "V"}, {"V", nullptr, "k"},  {nullptr, "V", "F"},    {"z", nullptr, "zV"},
        {"a", "b", "aV"},        {nullptr, "1", "0V"}, {nullptr, "01", "00V"}, {"V", "V1", "V0V"},
        {"Vz", "W", "VzV"},      {"a", "bV", "b"},     {"abc", "abd", "abcV"},
    };
    for (const auto& c : cases) {
        const QString key = keyBetween(k(c.lower), k(c.upper));
        EXPECT_EQ(key, QString::fromLatin1(c.key))
            << (c.lower ? c.lower : "-") << " " << (c.upper ? c.upper : "-");
        if (c.lower) {
            EXPECT_LT(QString::fromLatin1(c.lower), key);
        }
        if (c.upper) {
            EXPECT_LT(key, QString::fromLatin1(c.upper));
        }
    }
}

TEST(OrderKeys, AppendingAndPrependingStayShort) {
    std::vector<QString> appended;
    std::optional<QString> last;
    // The result becomes the next lower bound, so the gap halves until z, value 61, has no digit
    // above it and the key grows to zV.
    for (int i = 0; i < 8; ++i) appended.push_back(*(last = keyBetween(last, std::nullopt)));
    EXPECT_EQ(appended, (std::vector<QString>{"V", "k", "s", "w", "y", "z", "zV", "zk"}));

    std::vector<QString> prepended;
    std::optional<QString> first = QStringLiteral("V");
    for (int i = 0; i < 7; ++i) prepended.push_back(*(first = keyBetween(std::nullopt, first)));
    EXPECT_EQ(prepended, (std::vector<QString>{"F", "7", "3", "1", "0V", "0F", "07"}));
}

TEST(OrderKeys, RepeatedSplittingAlwaysFindsAKeyBetween) {
    QString lo = QStringLiteral("V");
    QString hi = QStringLiteral("W");
    for (int i = 0; i < 300; ++i) {
        const QString mid = keyBetween(lo, hi);
        ASSERT_LT(lo, mid);
        ASSERT_LT(mid, hi);
        // A key ending in 0 would leave no room before it, since no digit sorts below 0: nothing
        // fits between a and a0.
        ASSERT_FALSE(mid.endsWith('0'));
        (i % 2 ? lo : hi) = mid;
    }
}

TEST(OrderKeys, Failures) {
    try {
        keyBetween(QStringLiteral("V"), QStringLiteral("V"));
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("keyBetween: V は V より前でなければならない"));
    }
    EXPECT_THROW(keyBetween(QStringLiteral("b"), QStringLiteral("a")), ArgumentError);
    struct Case {
        const char* lower;
        const char* upper;
        const char* message;
        // A malformed key is reported whole, but a forbidden character is reported alone, as with
        // the hyphen of a-b.
        const char* source;
    };
    const Case cases[] = {
        {"", nullptr, "並び順のキーの形ではない", ""},
        {nullptr, "a0", "並び順のキーの形ではない", "a0"},
        {"a-b", nullptr, "並び順のキーに使えない字", "-"},
        {nullptr, "V\xC3\xA9", "並び順のキーに使えない字", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        try {
            keyBetween(c.lower ? std::optional<QString>(QString::fromUtf8(c.lower)) : std::nullopt,
                       c.upper ? std::optional<QString>(QString::fromUtf8(c.upper)) : std::nullopt);
            ADD_FAILURE() << c.message;
        } catch (const SourcedFormatException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.source(), QString::fromUtf8(c.source));
        }
    }
}

}  // namespace
}  // namespace orlun
