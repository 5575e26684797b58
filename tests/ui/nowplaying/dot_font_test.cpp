#include <gtest/gtest.h>

#include <QSet>

#include "ui/nowplaying/dot_font.h"

namespace orlun {
namespace {

TEST(DotFont, GlyphTable) {
    const auto& glyphs = dotGlyphs();
    EXPECT_EQ(glyphs.size(), 42);
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        const QString& ch = it.key();
        const DotGlyph& g = it.value();
        ASSERT_EQ(g.rows.size(), dotGlyphRows) << ch.toStdString();
        for (const QString& row : g.rows) EXPECT_EQ(row.size(), g.width()) << ch.toStdString();
        const int want = ch[0].isLetterOrNumber() ? 7
                         : (ch == ":" || ch == ".") ? 3
                         : ch == " "                ? 4
                                                    : 5;
        EXPECT_EQ(g.width(), want) << ch.toStdString();
    }
    EXPECT_EQ(glyphs.value("0").rows, glyphs.value("O").rows);
}

TEST(DotFont, Widths) {
    const struct {
        const char* text;
        int width;
    } cases[] = {{"LOADING...", 67}, {"88:88", 35}, {"PAUSED", 47}, {"", 0},
                 {"/", 4},          {"a!", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(dotTextWidth(QString::fromUtf8(c.text)), c.width) << c.text;
    // A character outside the basic plane is two units: two spaces.
    EXPECT_EQ(dotTextWidth(QString::fromUtf8("\xF0\x9F\x8E\xB5")), 9);
}

TEST(DotFont, LitCells) {
    EXPECT_TRUE(dotTextCells("", 0, 0).isEmpty());
    EXPECT_EQ(dotTextCells("paused", 3, 4), dotTextCells("PAUSED", 3, 4));

    const QList<QPoint> play = dotTextCells(">", 4, 10);
    EXPECT_EQ(play.size(), 25);
    for (const QPoint& c : play) {
        EXPECT_GE(c.x(), 4);
        EXPECT_LE(c.x(), 8);
        EXPECT_GE(c.y(), 12);
        EXPECT_LE(c.y(), 20);
    }
    // Reading order: the first row of ">" that has a dot is row 2, column 0.
    EXPECT_EQ(play.first(), QPoint(4, 12));
    EXPECT_EQ(play.last(), QPoint(4, 20));

    // A glyph-less character lights nothing but advances 5 columns.
    const QList<QPoint> cells = dotTextCells("!1", 0, 0);
    const QList<QPoint> one = dotTextCells("1", 5, 0);
    EXPECT_EQ(cells, one);
    // "1": its top row lights column 3 only.
    EXPECT_EQ(one.first(), QPoint(8, 0));
}

}  // namespace
}  // namespace orlun
