/*
 * Checks the dot display of the modern player from its parts up to the whole. LcdGeom chooses the
 * grid for a scale, LcdContent turns the player's state into lit cells and a short key, and
 * ModernLcd joins them: it follows the frames, redraws when the content changes and measures its
 * scale from the painter it is given. Time comes from ManualFrames at 16 ms a frame and the
 * position from a callback, so flashes and redraws can be counted exactly. The last test reads the
 * finished pixels.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>

#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "widgets/animation_gate.h"
#include "ui/nowplaying/dot_font.h"
#include "ui/turntables/lcd_content.h"
#include "ui/turntables/lcd_geom.h"
#include "ui/turntables/lcd_grid_painter.h"
#include "ui/turntables/modern_geometry.h"
#include "ui/turntables/modern_lcd.h"

namespace orlun {
namespace {

using test::ManualFrames;
using test::probe;
using test::renderAt;

// Reduced motion is a setting of the shared AnimationGate, so it is switched off again at the end
// of the scope, or later tests would run without motion.
struct ReducedMotion {
    explicit ReducedMotion(bool on) { AnimationGate::instance().setReducedMotion(on); }
    ~ReducedMotion() { AnimationGate::instance().setReducedMotion(false); }
};

QSet<QPoint> setOf(const QList<QPoint>& cells) { return QSet<QPoint>(cells.begin(), cells.end()); }

// A subset check: further lit cells are allowed, so a test that wants exactly these cells must
// also compare sizes or whole sets.
bool containsAll(const QSet<QPoint>& lit, const QList<QPoint>& cells) {
    for (const QPoint& c : cells)
        if (!lit.contains(c)) return false;
    return true;
}

TEST(LcdGeom, GridAtEachScale) {
    const struct {
        // Device pixels per design unit. From the table, a scale of 2 is snapped and 1.6 is not.
        // When snapped, pitch and dot are whole device pixels: at 3 the pitch 4/3 is 4 pixels and
        // the dot 3. The columns are those that fit the panel's width of 127: 127 / 1.2 gives 105,
        // and 127 / (4/3) gives 95.
        double scale;
        QPointF origin;
        bool snapped;
        int columns, rows;
        double pitch, dot;
    } cases[] = {
        {0, {}, false, 105, 25, 1.2, 1.044},
        {1.6, {}, false, 105, 25, 1.2, 1.044},
        {2, {}, true, 127, 30, 1.0, 0.5},
        {2, {10, 20}, true, 127, 30, 1.0, 0.5},
        {3, {}, true, 95, 22, 4.0 / 3, 1.0},
    };
    for (const auto& c : cases) {
        const LcdGeom g = LcdGeom::at(c.scale, c.origin);
        EXPECT_EQ(g.snapped, c.snapped) << c.scale;
        EXPECT_EQ(g.columns, c.columns) << c.scale;
        EXPECT_EQ(g.rows, c.rows) << c.scale;
        EXPECT_NEAR(g.pitch, c.pitch, 1e-9) << c.scale;
        EXPECT_NEAR(g.dot, c.dot, 1e-9) << c.scale;
        if (c.snapped) {
            // The grid starts on whole device pixels and lies inside the panel.
            const double devLeft = g.left * c.scale + c.origin.x();
            const double devTop = g.top * c.scale + c.origin.y();
            EXPECT_NEAR(devLeft, std::round(devLeft), 1e-6);
            EXPECT_NEAR(devTop, std::round(devTop), 1e-6);
            EXPECT_GE(g.left, 268.5 - 1e-9);
            EXPECT_LE(g.left + g.columns * g.pitch, 395.5 + 1e-9);
        } else {
            // Without snapping the grid simply starts at the panel's corner, whatever the scale.
            EXPECT_DOUBLE_EQ(g.left, 268.5);
            EXPECT_DOUBLE_EQ(g.top, 166);
        }
    }
    // A half-pixel origin moves the grid to the next whole pixel.
    const LcdGeom shifted = LcdGeom::at(2, QPointF(0.5, 0.5));
    // The panel's left edge would fall at 268.5 * 2 + 0.5 = 537.5, so the grid starts at 538,
    // inside the panel.
    EXPECT_NEAR(shifted.left * 2 + 0.5, 538, 1e-9);
}

TEST(LcdContent, PlayingShowsGlyphTimeAndBars) {
    LcdContent c;
    c.playing = true;
    // On 25 rows a text band 13 rows high starts at row (25 - 13) / 2 = 6 and ends at row 18. The
    // glyph begins at column 4 and the time at column 13.
    const QSet<QPoint> lit = setOf(c.cells(105, 25));
    EXPECT_TRUE(containsAll(lit, dotTextCells(">", 4, 6)));
    EXPECT_TRUE(containsAll(lit, dotTextCells("00:00", 13, 6)));
    // The five bars, two columns each, from the band's bottom row (6 + 12) upward.
    for (int col : {88, 89, 91, 92, 94, 95, 97, 98, 100, 101})
        EXPECT_TRUE(lit.contains(QPoint(col, 18))) << col;
    // Column 90 is the gap between the first two bars, so the bars do not run together.
    EXPECT_FALSE(lit.contains(QPoint(90, 18)));

    // Seconds are cut, not rounded: 7.9 s shows 07. Minutes stop at 99 while the seconds go on, so
    // 125:42 shows as 99:42, and a negative position shows as zero.
    const struct {
        qint64 ms;
        QString text;
    } times[] = {{0, "00:00"}, {3 * 60'000 + 7'900, "03:07"}, {125 * 60'000, "99:00"},
                 {125 * 60'000 + 42'000, "99:42"}, {-5, "00:00"}};
    for (const auto& t : times) EXPECT_EQ(LcdContent::timeText(t.ms), t.text) << t.ms;
}

TEST(LcdContent, BarsStandAtTimeZeroWhenStill) {
    const auto still = LcdContent::barHeights(0);
    EXPECT_EQ(still, (std::array<int, 5>{8, 12, 12, 8, 4}));
    // The uneven step samples many phases of the bars. The upper limit of 13 is the height of the
    // band, so a bar cannot grow out of it.
    for (double x = 0; x < 5; x += 0.037) {
        for (int h : LcdContent::barHeights(x)) {
            EXPECT_GE(h, 3);
            EXPECT_LE(h, 13);
        }
    }
    LcdContent c;
    c.playing = true;
    // Still bars ignore the clock: at 12345 ms the cells are the same as at 0.
    c.stillBars = true;
    c.nowMs = 12'345;
    LcdContent z = c;
    z.nowMs = 0;
    EXPECT_EQ(setOf(c.cells(105, 25)), setOf(z.cells(105, 25)));
}

TEST(LcdContent, PausedLoadingAndFlash) {
    // Neither playing, loading nor flashing, which is the paused state.
    LcdContent paused;
    paused.positionMs = 5'000;
    const QSet<QPoint> p = setOf(paused.cells(105, 25));
    EXPECT_TRUE(containsAll(p, dotTextCells("|", 4, 6)));
    EXPECT_TRUE(containsAll(p, dotTextCells("PAUSED", 13, 6)));
    // Together with the two checks above, the equal count proves that nothing else is lit, neither
    // the time nor the bars.
    EXPECT_EQ(p.size(), setOf(dotTextCells("|", 4, 6) + dotTextCells("PAUSED", 13, 6)).size());
    // The key names the state and the whole seconds, so it stays the same while the picture need
    // not change.
    EXPECT_EQ(paused.key(), "S5");

    LcdContent loading;
    loading.loading = true;
    // Loading wins over playing when both are set.
    loading.playing = true;
    // Centred by the width of the text with all three dots, so the word stays in place while the
    // dots come and go.
    const int x = int(std::lround((105 - dotTextWidth("LOADING...")) / 2.0));
    const QString dots[] = {"LOADING", "LOADING.", "LOADING..", "LOADING...", "LOADING"};
    for (int i = 0; i < 5; ++i) {
        // One dot is added every 400 ms and the fifth step starts again without dots; the extra 10
        // ms keep the sample clear of the border between two steps.
        loading.nowMs = i * 400 + 10;
        EXPECT_EQ(setOf(loading.cells(105, 25)), setOf(dotTextCells(dots[i], x, 6))) << i;
        EXPECT_EQ(loading.key(), QStringLiteral("L%1").arg(i % 4));
    }

    LcdContent flash;
    flash.flashing = true;
    const QSet<QPoint> f = setOf(flash.cells(105, 25));
    EXPECT_TRUE(containsAll(f, dotTextCells("88:88", 13, 6)));
    // The last bar's right column is lit over the full height of the band, so the test pattern
    // shows the bars at their highest.
    for (int row = 6; row <= 18; ++row) EXPECT_TRUE(f.contains(QPoint(101, row)));
    EXPECT_EQ(flash.key(), "F");
}

TEST(ModernLcd, FlashesWhenLoadingEndsAndRedrawsBarsAtMostEvery66Ms) {
    ManualFrames frames;
    // The configuration holds the colour, playing, loading and a callback for the position; an
    // empty callback is allowed.
    ModernLcd lcd({LcdColor::warm, true, true, {}}, frames.frames());
    QSignalSpy changes(&lcd, &ModernLcd::changed);
    EXPECT_TRUE(lcd.ticking());
    frames.frame(30);  // 480 ms: one dot more
    EXPECT_EQ(lcd.content().key(), "L1");

    // The flash is set off by loading going from true to false, here while the track plays.
    lcd.setConfig({LcdColor::warm, true, false, [] { return qint64(61'000); }});
    EXPECT_TRUE(lcd.flashing());
    EXPECT_EQ(lcd.content().key(), "F");
    // Afterwards the display goes to the state set above, and the key P61 shows the 61 s from the
    // callback.
    frames.frame(8);  // 128 ms later the test pattern is over
    EXPECT_FALSE(lcd.flashing());
    EXPECT_EQ(lcd.content().key(), "P61");

    // While playing the dots redraw for the bars about every 66 ms: 5 frames of 16 ms.
    const int before = lcd.contentCounter();
    // 50 frames are 800 ms. Four frames are 64 ms, just too short, so a redraw falls on every
    // fifth one, about 10 in all; the limits are 9 and 13.
    frames.frame(50);
    const int redraws = lcd.contentCounter() - before;
    EXPECT_GE(redraws, 9);
    EXPECT_LE(redraws, 800 / 66 + 1);
    EXPECT_GT(changes.count(), 0);

    // Paused: nothing moves, the clock stops.
    lcd.setConfig({LcdColor::warm, false, false, [] { return qint64(61'000); }});
    EXPECT_FALSE(lcd.ticking());
    EXPECT_EQ(lcd.content().key(), "S61");
}

TEST(ModernLcd, ReducedMotionRedrawsOnlyForTheSecond) {
    // Declared before the display, so the setting is on when the display is built and goes off
    // only after it is gone.
    ReducedMotion still(true);
    ManualFrames frames;
    qint64 position = 0;
    ModernLcd lcd({LcdColor::white, true, false, [&] { return position; }}, frames.frames());
    // Lets the display settle before the count is taken.
    frames.frame();
    const int start = lcd.contentCounter();
    frames.frame(20);
    EXPECT_EQ(lcd.contentCounter(), start);
    // The callback reads this variable through a reference, so the next frame sees a new second
    // and redraws exactly once.
    position = 1'000;
    frames.frame();
    EXPECT_EQ(lcd.contentCounter(), start + 1);
}

TEST(ModernLcd, MeasuresItsScaleFromThePainter) {
    ManualFrames frames;
    ModernLcd lcd({LcdColor::blue, false, false, {}}, frames.frames());
    // The design square fitted into 400 px at dpr 2: 2 device pixels per unit.
    renderAt(2, QSizeF(400, 400), [&](QPainter& p) { lcd.paint(p); });
    // The scale is known only after painting, because it is read from the painter's transform; the
    // grid then matches the table for a scale of 2.
    EXPECT_NEAR(lcd.scale(), 2, 1e-9);
    EXPECT_EQ(lcd.geom().columns, 127);
    EXPECT_EQ(lcd.geom().rows, 30);
    // Under the open lid the display comes toward the viewer: a larger scale.
    renderAt(2, QSizeF(800, 500), [&](QPainter& p) {
        // Combined with the painter's own transform and not put in its place, so the factor for
        // dpr 2 is kept.
        p.setTransform(lidMatrix(22), true);
        lcd.paint(p);
    });
    EXPECT_GT(lcd.scale(), 2.1);
    // Small: unsnapped.
    renderAt(1, QSizeF(200, 200), [&](QPainter& p) {
        // Gives half a device pixel per unit, too few for whole-pixel dots, so the grid goes back
        // to its 105 columns.
        p.scale(0.5, 0.5);
        lcd.paint(p);
    });
    EXPECT_FALSE(lcd.geom().snapped);
    EXPECT_EQ(lcd.geom().columns, 105);
}

TEST(ModernLcd, DrawsCrispDotsAndDimsTheBlueBacklightWhileLoading) {
    // Only the blue panel is dimmed while loading, to 0.72 of each channel: 179, 209 and 227
    // become 129, 150 and 163. Warm and white keep their colours.
    EXPECT_EQ((LcdGridPainter{LcdColor::blue, true, {}}.panelColor()),
              QColor(qRound(0xB3 * 0.72), qRound(0xD1 * 0.72), qRound(0xE3 * 0.72)));
    EXPECT_EQ((LcdGridPainter{LcdColor::blue, false, {}}.panelColor()), QColor(0xB3, 0xD1, 0xE3));
    EXPECT_EQ((LcdGridPainter{LcdColor::warm, true, {}}.panelColor()), QColor(0xE0, 0xDB, 0xCD));
    EXPECT_EQ((LcdGridPainter{LcdColor::white, true, {}}.panelColor()), QColor(0xEF, 0xF1, 0xF0));

    ManualFrames frames;
    for (LcdColor color : {LcdColor::warm, LcdColor::blue, LcdColor::white}) {
        ModernLcd lcd({color, false, false, {}}, frames.frames());
        const QImage img = renderAt(2, QSizeF(400, 400), [&](QPainter& p) { lcd.paint(p); });
        // Read after painting, since the paint call above is what sets the grid for this scale.
        const LcdGeom g = lcd.geom();
        ASSERT_TRUE(g.snapped);
        // The pause glyph's cells are lit in the ink colour, one device pixel each, the gap
        // pixel beside them only faintly lit.
        const QColor ink = LcdColors::of(color).ink;
        int inked = 0;
        // On 30 rows the glyph starts at row 8. Half a dot is added below to probe the middle of
        // the device pixel, where a blurred dot would miss the ink colour.
        for (const QPoint& c : dotTextCells("|", 4, (g.rows - 13) / 2)) {
            const QPointF at(g.left + c.x() * g.pitch + g.dot / 2, g.top + c.y() * g.pitch + g.dot / 2);
            if (test::colorDistance(probe(img, at), ink) <= 2) ++inked;
        }
        EXPECT_EQ(inked, dotTextCells("|", 4, 0).size());
        // An unlit cell far from any text: nearly the background.
        const QPointF unlit(g.left + 60 * g.pitch + g.dot / 2, g.top + 2 * g.pitch + g.dot / 2);
        // Unlit dots are faintly visible, so the colour may differ a little from the background.
        EXPECT_LE(test::colorDistance(probe(img, unlit), LcdColors::of(color).background), 24);
    }
    EXPECT_LE(LcdGridPainter::cachedPaths(), 9);
}

}  // namespace
}  // namespace orlun
