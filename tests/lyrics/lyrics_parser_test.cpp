/*
 * Runs parseLyrics over small LRC and plain texts and compares the outcome with tables of expected
 * lines. Most checks go through expectLines, which looks first at whether there is a result, then
 * at the synced flag and source, then at each line. The remaining tests use the parsed Lyrics
 * directly, for finding the line at a playback position and for telling lyrics without words from
 * real ones. Times are in milliseconds throughout.
 */
#include "lyrics/lyrics_parser.h"

#include <gtest/gtest.h>

#include <limits>

namespace orlun {
namespace {

using std::chrono::milliseconds;

// Handed to the parser and expected back unchanged as the source of the lyrics.
const QString kSrc = QStringLiteral(".lrc ファイル");

// One expected line: a time in ms (-1: none) and its text.
struct Line {
    qint64 ms;
    QString text;
};

// When some is false, synced and lines are not looked at, because expectLines returns before them.
struct Case {
    const char* name;
    QString text;
    bool some;    // a result at all
    bool synced;  // when some
    std::vector<Line> lines;
};

// The ASSERT macros leave only this function, so a failed case does not keep the later ones from
// running; the trace adds the case name to each failure.
void expectLines(const Case& c) {
    SCOPED_TRACE(c.name);
    const auto got = parseLyrics(c.text, kSrc);
    ASSERT_EQ(got.has_value(), c.some);
    if (!got) return;
    EXPECT_EQ(got->synced, c.synced);
    EXPECT_EQ(got->source, kSrc);
    // Must stop on a mismatch, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(got->lines.size(), qsizetype(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const LyricLine& l = got->lines.at(qsizetype(i));
        if (c.lines[i].ms < 0) {
            EXPECT_FALSE(l.time.has_value()) << "line " << i;
        } else {
            ASSERT_TRUE(l.time.has_value()) << "line " << i;
            EXPECT_EQ(l.time->count(), c.lines[i].ms) << "line " << i;
        }
        EXPECT_EQ(l.text.toStdString(), c.lines[i].text.toStdString()) << "line " << i;
    }
}

TEST(LyricsParser, TimeStampsFractionsAndSeveralStampsPerLine) {
    // A stamp takes one to three minute digits, one or two second digits and an optional fraction
    // of one to three digits; anything else stays text. "[01:02:05]" is 60000 + 2000 + 50 = 62050
    // ms, since the last part counts hundredths here. Seconds may pass 59, so "[00:75]" is 75000.
    // One timed line makes the whole result synced, and untimed lines are then dropped; without
    // one, inner stamps such as "<00:01>" are kept as text.
    const std::vector<Case> cases = {
        {"metadata dropped, lines sorted", "[ti:Song]\n[00:12.30]Hello\n[00:05]First", true, true,
         {{5000, "First"}, {12300, "Hello"}}},
        {"one fraction digit is tenths", "[00:01.5]a", true, true, {{1500, "a"}}},
        {"two digits are hundredths, after a dot or a colon", "[00:01.05]a\n[00:02:05]b", true,
         true, {{1050, "a"}, {2050, "b"}}},
        {"three digits are milliseconds", "[00:01.123]a", true, true, {{1123, "a"}}},
        {"seconds past 59 and three-digit minutes", "[00:75]a\n[100:00]b", true, true,
         {{75000, "a"}, {6'000'000, "b"}}},
        {"several stamps give one line each", "[00:10.00][00:50.00]Chorus", true, true,
         {{10000, "Chorus"}, {50000, "Chorus"}}},
        {"stamps separated by blanks", "  [00:02] [00:01]  x  ", true, true,
         {{1000, "x"}, {2000, "x"}}},
        {"word stamps removed, text trimmed", "[01:02:05]Word <01:03.10>by<01:03.50> word", true,
         true, {{62050, "Word by word"}}},
        {"a timed line without text still counts", "[00:03]\n[00:01]x", true, true,
         {{1000, "x"}, {3000, ""}}},
        {"untimed lines dropped beside timed ones", "intro\n[00:01]a\nplain\n", true, true,
         {{1000, "a"}}},
        {"a stamp later in the line does not time it", "x [00:01]a", true, false,
         {{-1, "x [00:01]a"}}},
        {"malformed stamps are text", "[1234:00]a\n[00:123]b\n[00:01.1234]c\n[0:1.]d", true,
         false, {{-1, "[1234:00]a"}, {-1, "[00:123]b"}, {-1, "[00:01.1234]c"}, {-1, "[0:1.]d"}}},
        {"CR LF, CR and byte-order marks", "\xEF\xBB\xBF[00:01]a\r\n[00:02]b\r[00:03]\xEF\xBB\xBF" "c",
         true, true, {{1000, "a"}, {2000, "b"}, {3000, "c"}}},
        {"Unicode blanks trimmed", QString::fromUtf16(u"[00:01]\u3000Hello\u00A0\u2003"), true,
         true, {{1000, "Hello"}}},
        {"plain lyrics lose blank lines at both ends only", "\n  \nOne\n\nTwo <00:01>\n\n", true,
         false, {{-1, "One"}, {-1, ""}, {-1, "Two <00:01>"}}},
        {"a line with a stamp is not metadata", "[ar:x][00:01]", true, false,
         {{-1, "[ar:x][00:01]"}}},
        {"only metadata", "[ti:a]\n[ar:b]\n[#:c]\n[offset:100]", false, false, {}},
        {"only blank lines", "\n \t\n\u3000", false, false, {}},
        {"empty text", "", false, false, {}},
    };
    for (const Case& c : cases) expectLines(c);
}

TEST(LyricsParser, OffsetShiftsEveryLineAndClampsAtZero) {
    // The offset is subtracted: with +500, 1000 ms becomes 500 and 200 ms stops at 0. A later
    // valid offset replaces the earlier one and is not added to it, so 100 then 300 gives 1000 -
    // 300 = 700. Subtracting the smallest qint64 would overflow, hence the expected maximum.
    const std::vector<Case> cases = {
        {"positive offset moves earlier, never below zero", "[offset:+500]\n[00:00.20]a\n[00:01]b",
         true, true, {{0, "a"}, {500, "b"}}},
        {"negative offset moves later", "[offset:-500]\n[00:01]a", true, true, {{1500, "a"}}},
        {"offset after the lines applies too", "[00:01]a\n[OFFSET: 250 ]", true, true,
         {{750, "a"}}},
        {"a later valid offset replaces an earlier one", "[offset:100]\n[offset:300]\n[00:01]a",
         true, true, {{700, "a"}}},
        {"an invalid offset is ignored", "[offset:200]\n[offset:abc]\n[offset:1.5]\n[00:01]a",
         true, true, {{800, "a"}}},
        {"an offset beyond 64 bits is ignored", "[offset:99999999999999999999]\n[00:01]a", true,
         true, {{1000, "a"}}},
        {"the smallest offset saturates instead of overflowing",
         "[offset:-9223372036854775808]\n[00:01]a", true, true,
         {{std::numeric_limits<qint64>::max(), "a"}}},
    };
    for (const Case& c : cases) expectLines(c);
}

TEST(LyricsParser, IndexAtFindsTheLastLineAtOrBeforeThePosition) {
    // Sorting gives 10 s, 20 s and 50 s, so the indexes refer to Chorus, Verse, Chorus and not to
    // the order in the text.
    const auto lyrics = parseLyrics("[00:10.00][00:50.00]Chorus\n[00:20]Verse", kSrc);
    ASSERT_TRUE(lyrics);
    const std::vector<std::pair<qint64, int>> cases = {
        {0, -1}, {9'999, -1}, {10'000, 0}, {19'999, 0}, {20'000, 1},
        {30'000, 1}, {50'000, 2}, {999'999, 2},
    };
    // A line begins exactly at its own time: 19,999 still gives 0 and 20,000 gives 1. Before the
    // first line the answer is -1.
    for (const auto& [ms, index] : cases) EXPECT_EQ(lyrics->indexAt(milliseconds{ms}), index) << ms;

    // Plain lyrics carry no times, so no position matches a line, however late.
    const auto plain = parseLyrics("a\nb", kSrc);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->indexAt(milliseconds{0}), -1);
    EXPECT_EQ(plain->indexAt(milliseconds{100'000}), -1);
    EXPECT_EQ(Lyrics{}.indexAt(milliseconds{0}), -1);
}

TEST(LyricsParser, TimedLinesWithoutTextAreEmptyLyrics) {
    // Emptiness is about words, not about the number of lines: two timed lines are present, but
    // U+3000 trims away and leaves both texts empty. One line with text is enough to change the
    // answer.
    const auto blank = parseLyrics("[00:01]\n[00:02] \u3000", kSrc);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->synced);
    EXPECT_TRUE(blank->isEmpty());
    EXPECT_TRUE(Lyrics{}.isEmpty());
    EXPECT_FALSE(parseLyrics("[00:01]\n[00:02]x", kSrc)->isEmpty());
}

}  // namespace
}  // namespace orlun
