/*
 * Pins down the colours, text styles and texts that the widgets share. Palettes are compared with
 * exact values; a themed window then shows that widgets find the current theme through their
 * parents and follow a switch between light and dark. The text tests measure and paint with the
 * same style to prove that both agree, and the font test loads from a temporary folder so that it
 * does not depend on an installed copy.
 */
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "widgets/desk_font.h"
#include "widgets/desk_style.h"
#include "widgets/desk_text.h"
#include "widgets/desk_theme.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

// The pointer to member lets one loop read the same field from both palettes. The values are
// written as alpha, red, green, blue, with dark before light.
struct ColourCase {
    const char* name;
    QColor OrPalette::*field;
    quint32 dark;
    quint32 light;
};

TEST(Palette, FieldsHoldTheirDarkAndLightColours) {
    const ColourCase cases[] = {
        {"bg", &OrPalette::bg, 0xFF0B141D, 0xFFF5F9FC},
        {"surface", &OrPalette::surface, 0xFF13212D, 0xFFFFFFFF},
        {"surfaceAlt", &OrPalette::surfaceAlt, 0xFF101C27, 0xFFEAF3F9},
        {"border", &OrPalette::border, 0xFF243A4C, 0xFFD6E5EF},
        {"text", &OrPalette::text, 0xFFE8F2F8, 0xFF0F2433},
        {"textDim", &OrPalette::textDim, 0xFF9CB3C3, 0xFF4B6475},
        {"accent", &OrPalette::accent, 0xFF7CC2E6, 0xFF1D6A99},
        {"accentInk", &OrPalette::accentInk, 0xFF06202F, 0xFFFFFFFF},
        {"accentSoft", &OrPalette::accentSoft, 0xFF1F3A4F, 0xFFDCEEFA},
        {"danger", &OrPalette::danger, 0xFFFFB4AB, 0xFFB3261E},
        {"warn", &OrPalette::warn, 0xFFFFB85C, 0xFFA35A00},
        {"warnBg", &OrPalette::warnBg, 0xFF3A2A12, 0xFFFFF1DC},
        {"warnText", &OrPalette::warnText, 0xFFFFD8A0, 0xFF6B3D00},
        {"ok", &OrPalette::ok, 0xFF7FD8A4, 0xFF1B7A4B},
        {"bandText", &OrPalette::bandText, 0xFFEEF4FF, 0xFF0F1E3D},
        {"bandTextDim", &OrPalette::bandTextDim, 0xFF93A6C4, 0xFF5A6B85},
        {"bandAccent", &OrPalette::bandAccent, 0xFF38B6FF, 0xFF1565D8},
        {"seekTrack", &OrPalette::seekTrack, 0xFF24344D, 0xFFDBE3F0},
        {"effectGlow", &OrPalette::effectGlow, 0xBF5FD0FF, 0x5938B6FF},
    };
    for (const auto& c : cases) {
        // rgba() includes the alpha, which matters for effectGlow: it is partly transparent, with
        // alpha 0xBF (191) in dark and 0x59 (89) in light.
        EXPECT_EQ((OrPalette::dark().*c.field).rgba(), c.dark) << c.name;
        EXPECT_EQ((OrPalette::light().*c.field).rgba(), c.light) << c.name;
    }
    EXPECT_TRUE(OrPalette::dark().isDark);
    EXPECT_FALSE(OrPalette::light().isDark);
    EXPECT_EQ(OrPalette::dark().bgGradient[0].rgba(), 0xFF0F1C2Fu);
    EXPECT_EQ(OrPalette::dark().bgGradient[1].rgba(), 0xFF0A121Fu);
    EXPECT_EQ(OrPalette::light().bgGradient[0].rgba(), 0xFFF3F6FDu);
    EXPECT_EQ(OrPalette::light().bgGradient[1].rgba(), 0xFFE5EBF8u);
    EXPECT_EQ(OrPalette::light().effectColors[1].rgba(), 0xFF38B6FFu);
    EXPECT_EQ(OrPalette::light().effectColors[0].rgba(), 0xFFA6DDF9u);
    EXPECT_EQ(OrPalette::dark().effectColors[2].rgba(), 0xFF5FD0FFu);
}

TEST(Palette, DeskColoursAndTintsFollowTheAccent) {
    EXPECT_EQ(DeskColors::dark().panel.rgba(), 0xFF0E1924u);
    EXPECT_EQ(DeskColors::dark().titleBar.rgba(), 0xFF0A1119u);
    EXPECT_EQ(DeskColors::light().panel.rgba(), 0xFFEEF4F9u);
    EXPECT_EQ(DeskColors::light().titleBar.rgba(), 0xFFE7EEF6u);
    EXPECT_EQ(DeskColors::dark().red.rgba(), 0xFFC42B1Cu);
    EXPECT_EQ(DeskColors::light().red.rgba(), 0xFFC42B1Cu);
    // Hover and selection are the accent at alpha 0x12 and 0x26 (dark) / 0x24 (light).
    const struct {
        const DeskColors& desk;
        const OrPalette& pal;
        int hover, selected;
    } sets[] = {{DeskColors::dark(), OrPalette::dark(), 0x12, 0x26},
                {DeskColors::light(), OrPalette::light(), 0x12, 0x24}};
    for (const auto& s : sets) {
        // rgb() ignores the alpha, so the tint is compared with the accent by colour alone and its
        // strength is checked separately. A new accent therefore needs a matching change to hover
        // and selected.
        EXPECT_EQ(s.desk.hover.rgb(), s.pal.accent.rgb());
        EXPECT_EQ(s.desk.hover.alpha(), s.hover);
        EXPECT_EQ(s.desk.selected.rgb(), s.pal.accent.rgb());
        EXPECT_EQ(s.desk.selected.alpha(), s.selected);
    }
}

TEST(Theme, DeskThemeCarriesBothExtensionsOfOneBrightness) {
    const ThemeData base = buildTheme(OrPalette::dark());
    // The base theme carries no desk colours, so code that starts from buildTheme() must check
    // desk before using it.
    EXPECT_FALSE(base.desk.has_value());
    EXPECT_EQ(base.qt.color(QPalette::Window), OrPalette::dark().bg);
    EXPECT_EQ(base.qt.color(QPalette::Highlight), OrPalette::dark().accent);
    EXPECT_EQ(base.qt.color(QPalette::HighlightedText), OrPalette::dark().accentInk);

    test::ThemedWindow w({200, 100}, false);
    // The child gets no theme of its own. Its palette is looked up through the window, which is
    // why it turns dark below without being touched.
    QWidget* child = new QWidget(w.window.get());
    EXPECT_FALSE(OrPalette::of(child).isDark);
    EXPECT_EQ(DeskColors::of(child).panel, DeskColors::light().panel);
    int changes = 0;
    QObject::connect(w.theme, &Observable::changed, [&] { ++changes; });
    w.theme->setDark(true);
    EXPECT_TRUE(OrPalette::of(child).isDark);
    EXPECT_EQ(DeskColors::of(child).panel, DeskColors::dark().panel);
    EXPECT_EQ(w.window->palette().color(QPalette::Window), OrPalette::dark().bg);
    // Setting the brightness that is already in force sends no signal, so the count stays at 1.
    w.theme->setDark(true);
    EXPECT_EQ(changes, 1);
    const ThemeData desk = buildDeskTheme(OrPalette::light());
    EXPECT_EQ(desk.tooltipDelayMs, 500);
    EXPECT_EQ(desk.tooltipBg.rgba(), 0xFF1B2733u);
    EXPECT_TRUE(desk.compact);
    // The delay exists both in the theme data and in the style that Qt asks for it, and the two
    // must stay equal.
    EXPECT_EQ(DeskStyle().styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

TEST(TextStyle, FamiliesFallBackInOrderAndKeepTheirSettings) {
    // A fractional size survives the chain of changes: the line height is 12.5 * 1.45 = 18.125,
    // not a value worked out from a rounded size.
    const TextStyle s = ds(12.5).withWeight(700).withColor(Qt::red).withHeight(1.45);
    const QFont f = s.font();
    // The order matters, because Qt tries the families from first to last and takes a later one
    // when an earlier one is missing or lacks a character.
    const QStringList expected{"OrlunNotoSansJP", "Yu Gothic UI", "Meiryo UI", "Segoe UI",
                               "Noto Sans CJK JP"};
    EXPECT_EQ(f.families(), expected);
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(s.lineHeight(), 12.5 * 1.45);
    EXPECT_EQ(*s.color, QColor(Qt::red));
    // Without further calls a style has weight 400 and no colour.
    EXPECT_EQ(ds(11).weight, 400);
    EXPECT_FALSE(ds(11).color.has_value());
}

TEST(TextStyle, TabularDigitsTakeEqualCells) {
    const TextStyle tab = ds(14).withTabular();
    EXPECT_DOUBLE_EQ(textWidth("1111", tab), textWidth("0000", tab));
    // The colon need not be as wide as a digit; it appears once in both strings, so their widths
    // still match. A time display therefore keeps its width as its digits change.
    EXPECT_DOUBLE_EQ(textWidth("11:11", tab), textWidth("88:88", tab));
    // The drawn width matches the measured one.
    QImage img = test::transparentImage({200, 30});
    QPainter p(&img);
    // paintText returns the width it used. If it differed from textWidth, text placed by
    // measurement would drift from what is drawn.
    const double drawn = paintText(p, QRectF(0, 0, 200, 30), "12:34", tab, Qt::black);
    EXPECT_DOUBLE_EQ(drawn, textWidth("12:34", tab));
}

TEST(Texts, DtFollowsTheEnglishSwitch) {
    setEnglish(false);
    EXPECT_EQ(dt("曲", "Songs"), "曲");
    // An empty Japanese text is returned as it is and does not fall back to the English one.
    EXPECT_EQ(dt("", "Songs"), "");
    setEnglish(true);
    EXPECT_EQ(dt("曲", "Songs"), "Songs");
    // The switch is shared by the whole process, so the test leaves it on Japanese for those that
    // follow.
    setEnglish(false);
}

TEST(Texts, EnNCountsInEnglish) {
    const struct {
        int n;
        const char* noun;
        std::optional<QString> many, shown;
        const char* expected;
    } cases[] = {
        {1, "song", {}, {}, "1 song"},
        {0, "song", {}, {}, "0 songs"},
        {2, "song", {}, {}, "2 songs"},
        {2, "more song", QString("more songs"), {}, "2 more songs"},
        {1, "more song", QString("more songs"), {}, "1 more song"},
        {1234, "song", {}, QString("1,234"), "1,234 songs"},
        {1, "song", {}, QString("one"), "one song"},
    };
    // The number n alone decides between singular and plural, and 0 is plural. The shown text just
    // replaces the digits: 1 shown as "one" gives "one song", and 1234 shown as "1,234" still
    // gives "songs".
    for (const auto& c : cases) {
        EXPECT_EQ(enN(c.n, c.noun, c.many, c.shown), c.expected) << c.expected;
    }
}

TEST(DeskFont, MissingFileAnswersFalseAndAPresentOneRegisters) {
    QTemporaryDir dir;
    // The folder is still empty, so a missing font is reported as false and not as an exception.
    EXPECT_FALSE(test::waitFor(loadDeskFont(dir.path())));
    // Any TrueType face stands in for the bundled one.
    QString source;
    // The loop does not stop at the first match, so the later candidate wins when both exist.
    for (const QString& candidate :
         {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
          QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")}) {
        if (QFile::exists(candidate)) source = candidate;
    }
    // Skipping leaves the test here, after the missing-font case has already been checked.
    if (source.isEmpty()) GTEST_SKIP() << "no font file to stand in";
    // The folders must exist first, because QFile::copy does not create them.
    ASSERT_TRUE(QDir(dir.path()).mkpath("data/fonts"));
    ASSERT_TRUE(QFile::copy(source, deskFontPath(dir.path())));
    EXPECT_TRUE(test::waitFor(loadDeskFont(dir.path())));
}

}  // namespace
}  // namespace orlun
