// What the tag edit dialog prepares before an edit: batch values, merged values of a
// selection, and which files change their sync identity when edited.

#include "tags/tag_edit.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

// Title and track number belong to one song and are dropped, while artist, year and track total
// can hold for a whole batch and stay. Lyrics holds a null value here and must be dropped too.
TEST(TagEditValues, ForBatchDropsPerSongFields) {
    const TagValues values{
        {TagField::title, QStringLiteral("T")},   {TagField::artist, QStringLiteral("A")},
        {TagField::trackNo, qint64(3)},           {TagField::lyrics, std::monostate{}},
        {TagField::year, qint64(2001)},           {TagField::trackTotal, qint64(9)},
    };
    const TagValues expected{
        {TagField::artist, QStringLiteral("A")},
        {TagField::year, qint64(2001)},
        {TagField::trackTotal, qint64(9)},
    };
    EXPECT_EQ(forBatch(values), expected);
    EXPECT_TRUE(forBatch(TagValues{}).empty());
}

// Each row is compared with its arguments in both orders, so the result must be symmetric. A
// trailing space does not count, but the type does (the number 3 is not the text "3"), and an
// empty string differs from an absent field.
TEST(TagEditValues, EqualityRules) {
    const TagValue null;
    struct Case {
        TagValue a;
        TagValue b;
        // When set, b is ignored and a null pointer is passed in its place, as for a field with no
        // entry. A stored null value has to equal that.
        bool bAbsent;
        bool equal;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Title"), QStringLiteral("Title "), false, true},
        {QStringLiteral(" Title"), QStringLiteral("title"), false, false},
        {qint64(3), qint64(3), false, true},
        {qint64(3), QStringLiteral("3"), false, false},
        {QByteArray("abc"), QByteArray("abc"), false, true},
        {QByteArray("abc"), QByteArray("abd"), false, false},
        {QByteArray("abc"), QByteArray("ab"), false, false},
        {std::monostate{}, std::monostate{}, true, true},
        {QStringLiteral(""), std::monostate{}, true, false},
        {kMixed, kMixed, false, true},
    };
    for (const Case& c : cases) {
        const TagValue* b = c.bAbsent ? nullptr : &c.b;
        EXPECT_EQ(tagValuesEqual(&c.a, b), c.equal);
        EXPECT_EQ(tagValuesEqual(b, &c.a), c.equal);
    }
    EXPECT_TRUE(tagValuesEqual(nullptr, nullptr));
    EXPECT_TRUE(tagValuesEqual(&null, nullptr));
}

TEST(TagEditValues, MergeGivesEveryFieldOrMixed) {
    // No songs give an empty map, not one filled with nulls.
    EXPECT_TRUE(mergeValues({}).empty());

    // Two identical covers in different buffers are equal.
    QByteArray coverA("\x89PNG-cover");
    // Joined from two parts because a plain copy of coverA would share its buffer.
    QByteArray coverB = QByteArray("\x89PNG-") + QByteArray("cover");
    const std::vector<TagValues> maps = {
        {{TagField::title, QStringLiteral("Song ")}, {TagField::artist, QStringLiteral("A")},
         {TagField::year, qint64(2001)}, {TagField::art, coverA}, {TagField::genre, QStringLiteral("G")}},
        {{TagField::title, QStringLiteral("Song")}, {TagField::artist, QStringLiteral("B")},
         {TagField::year, qint64(2001)}, {TagField::art, coverB}},
    };
    const TagValues merged = mergeValues(maps);
    // Has to stop the test on a mismatch: the loop below takes one element of kAllTagFields per
    // merged entry and would run past its end.
    ASSERT_EQ(merged.size(), std::size(kAllTagFields));
    // Fields in declaration order.
    size_t i = 0;
    for (const auto& [field, value] : merged) EXPECT_EQ(field, kAllTagFields[i++]);
    // The titles differ only by a trailing space, so they count as equal and the first song's
    // spelling is kept.
    EXPECT_EQ(*merged.find(TagField::title), TagValue(QStringLiteral("Song ")));
    EXPECT_EQ(*merged.find(TagField::artist), TagValue(kMixed));
    EXPECT_EQ(*merged.find(TagField::year), TagValue(qint64(2001)));
    EXPECT_EQ(*merged.find(TagField::art), TagValue(coverA));
    // Genre is set in the first song and missing from the second, which counts as mixed. Composer
    // is missing from both and still gets an entry, holding null.
    EXPECT_EQ(*merged.find(TagField::genre), TagValue(kMixed));
    EXPECT_EQ(*merged.find(TagField::composer), TagValue());

    const TagValues single = mergeValues({maps[0]});
    EXPECT_EQ(*single.find(TagField::artist), TagValue(QStringLiteral("A")));
}

// The extension decides, in upper or lower case; a path without one gives false.
TEST(TagEditValues, ChangesSyncIdentity) {
    struct Case {
        const char* path;
        bool changes;
    };
    const Case cases[] = {
        {"/m/a.OGG", true},  {"/m/a.oga", true},   {"/m/a.opus", true}, {"/m/a.Wav", true},
        {"/m/a.flac", false}, {"/m/a.mp3", false}, {"/m/a.m4a", false}, {"/m/a.aac", false},
        {"/m/noext", false},
    };
    for (const Case& c : cases) EXPECT_EQ(changesSyncIdentity(QLatin1String(c.path)), c.changes) << c.path;
}

}  // namespace
}  // namespace orlun
