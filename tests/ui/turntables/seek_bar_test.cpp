/*
 * Checks the seek bar from its time texts and colours up to the live widget: where the painter
 * puts knob and fill, whether the kept knob image matches direct painting, and how taps, drags and
 * the sheen behave over hand-stepped frames. The widget tests share a fixture whose bar reads a
 * position the test sets and reports seeks into a list, so a seek does not move the position by
 * itself. One frame step is 16 ms, which turns the frame counts into times. A test of the glass
 * play button closes the set.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/now_playing_background.h"
#include "ui/turntables/seek_bar.h"
#include "ui/turntables/seek_colors.h"
#include "ui/turntables/still_layer.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::microseconds;

TEST(SeekColors, DurationTexts) {
    // Fractions of a second are cut, not rounded: 59999 ms gives 0:59 and 3725.9 s gives 1:02:05.
    // Hours appear from 3600 s on, and the minutes are then padded to two digits.
    const std::pair<Duration, const char*> cases[] = {
        {0s, "0:00"}, {65s, "1:05"}, {3599s, "59:59"}, {3600s, "1:00:00"},
        {3725900ms, "1:02:05"}, {59999ms, "0:59"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(fmtDuration(d), text) << text;
}

TEST(SeekColors, AccentsForLightBackgrounds) {
    EXPECT_TRUE(isLightAccent(Qt::white));
    // A light accent is mixed 35 % towards black, while one that is not light, such as the blue
    // below, must come back unchanged.
    EXPECT_EQ(onLightBg(Qt::white), lerpColor(Qt::white, Qt::black, 0.35));
    const QColor blue = QColor::fromRgba(0xFF38B6FF);
    EXPECT_FALSE(isLightAccent(blue));
    EXPECT_EQ(onLightBg(blue), blue);
    EXPECT_EQ(seekKnobColors(true, std::nullopt).first().rgba(), 0xD938B6FFu);
    EXPECT_EQ(seekKnobColors(false, std::nullopt).size(), 4);
    EXPECT_EQ(seekLiquidColors(false, Qt::white).last(), onLightBg(Qt::white));
}

TEST(SeekPainter, TheKnobStaysInsideTheBarWhileTheFillSpansIt) {
    for (double f : {0.0, 1.0}) {
        SeekPainter sp{f, true, QColor::fromRgba(0xFF24344D), std::nullopt, 0, 0};
        // The knob's centre keeps 9 px from either end, so on a 300 px bar it runs from 9 to 291.
        EXPECT_DOUBLE_EQ(sp.knobX(300), f == 0 ? 9 : 291);
        const QImage img = test::renderPainter(sp, 1, QSizeF(300, 24));
        if (f == 1) {
            // At ratio 1 this point lies in the last pixel column, 8.5 px beyond the knob's
            // centre.
            EXPECT_GT(test::probe(img, QPointF(299.5, 12)).alpha(), 0) << "fill reaches W";
        }
    }
}

TEST(SeekPainter, TheKeptKnobGivesTheDirectPixelsAndRedrawsOnlyWhenItMoves) {
    // A playing bar: only the sheen moves from frame to frame, then the fill grows.
    const QSizeF bar(330, 24);
    // The rows mix whole and fractional pixel ratios and offsets, because a kept image can differ
    // from direct painting through resampling or a shifted pixel grid.
    const struct {
        bool dark;
        std::optional<QColor> tint;
        double fraction;
        double dpr;
        QPointF at;
        bool opaque;
    } cases[] = {
        {true, std::nullopt, 0.37, 2, {0, 0}, false},
        {true, QColor(0xE0, 0x40, 0x80), 0.8, 2, {3.25, 1.5}, true},
        {false, std::nullopt, 0.05, 1, {0.5, 0}, true},
        {false, Qt::white, 1.0, 1.5, {2.3, 0.7}, false},
        {true, std::nullopt, 0.0, 2, {0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dark << " " << c.fraction << " at ratio " << c.dpr);
        // The parameter hides the outer size of the same name: in here bar is the paint function,
        // in compare below it is the 330 x 24 size.
        const auto scene = [&](const std::function<void(QPainter&)>& bar) {
            return test::renderAt(c.dpr, QSizeF(340, 40), [&](QPainter& p) {
                if (c.opaque) p.fillRect(QRectF(0, 0, 340, 40), QColor(30, 34, 48));
                p.translate(QPointF(4, 8) + c.at);
                bar(p);
            });
        };
        // One layer serves every compare call of a case, so its redraw count adds up over all the
        // frames.
        StillLayer knob;
        const auto compare = [&](const SeekPainter& sp) {
            const QImage direct = scene([&](QPainter& p) { sp.paint(p, bar); });
            const QImage kept = scene([&](QPainter& p) { sp.paintKept(p, bar, knob); });
            // One step of difference is allowed for rounding when the kept image is blended onto
            // the background.
            EXPECT_LE(test::largestDifference(kept, direct), 1) << "phase " << sp.phase << " level " << sp.level;
        };
        SeekPainter sp{c.fraction, c.dark, QColor::fromRgba(0xFF24344D), c.tint, 0, 0};
        // Phase and level describe the sheen only. The last pair has level 0, so the frame without
        // sheen must reuse the kept knob too.
        for (const auto& [phase, level] : {std::pair{0.0, 0.3}, {0.03, 1.0}, {0.5, 1.0}, {0.99, 1.0}, {0.2, 0.0}}) {
            sp.phase = phase;
            sp.level = level;
            compare(sp);
        }
        EXPECT_EQ(knob.redraws(), 1) << "the sheen alone moved";
        // The fraction changes in each case, for example 0.37 to 0.353 and 1.0 to 0.92. From 0 it
        // goes to 0.02, which is 6.6 px of 330 and still short of the knob's leftmost centre at 9,
        // so no second redraw is expected there.
        sp.fraction = c.fraction * 0.9 + 0.02;
        compare(sp);
        EXPECT_EQ(knob.redraws(), c.fraction > 0 ? 2 : 1) << "the fill moved";
    }
}

// Owns a 200 s bar together with the frame source, the position it reads and the list its seeks go
// to. A test calls make first, since bar is null until then.
class SeekBarTest : public ::testing::Test {
protected:
    SeekBar* make(bool playing) {
        SeekBar::Services s;
        s.frames = &frames.frames();
        s.clock = &frames.clock();
        bar = std::make_unique<SeekBar>(
            s, [this] { return position; }, 200s, [this](Duration d) { seeks.push_back(d); },
            playing);
        // At 400 px wide, one pixel stands for 0.5 s of the 200 s song.
        bar->resize(400, bar->sizeHint().height());
        return bar.get();
    }
    void click(int x) {
        QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(x, 12));
    }
    test::ManualFrames frames;
    Duration position{0};
    std::vector<Duration> seeks;
    // Declared last so that it is destroyed first: its callbacks use position and seeks through
    // this, and it holds pointers into frames.
    std::unique_ptr<SeekBar> bar;
};

TEST_F(SeekBarTest, ATapWhilePausedSeeksAndHoldsTheTickerForTheNewPosition) {
    make(false);
    frames.frame(3);
    EXPECT_FALSE(bar->ticking()) << "paused and without sheen the bar costs nothing";
    click(101);  // 101 / 400 of 200 s = 50.5 s
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], Duration(50500ms));
    EXPECT_TRUE(bar->ticking());
    // The seek callback only records, so the test has to move the position itself.
    position = 50500ms;  // the player moved
    frames.frame(2);
    EXPECT_EQ(bar->elapsedText(), "0:50");
    // With the two frames before, 42 frames or 672 ms have passed since the tap, beyond the 600 ms
    // hold.
    frames.frame(40);  // 640 ms
    EXPECT_FALSE(bar->ticking()) << "the hold ends after 600 ms";
}

TEST_F(SeekBarTest, ADragMovesTheFillAndSeeksOnceOnReleaseClamped) {
    make(false);
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(200, 12));
    // The move goes 100 px past the right end, so the fraction must clamp to 1 and the text to 200
    // s, which is 3:20. In a move event the held button belongs in the buttons argument, not in
    // the one before it.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 12), bar->mapToGlobal(QPointF(500, 12)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar.get(), &move);
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 1.0);
    EXPECT_EQ(bar->elapsedText(), "3:20");
    EXPECT_TRUE(seeks.empty()) << "the player is not told while dragging";
    QTest::mouseRelease(bar.get(), Qt::LeftButton, {}, QPoint(500, 12));
    EXPECT_EQ(seeks, std::vector<Duration>{Duration(200s)});
}

TEST_F(SeekBarTest, TheSheenFadesInAThirdOfASecondAndStaysOffWithReducedMotion) {
    make(true);
    frames.frame(1);
    frames.frame(10);
    // The first frame adds nothing; the next ten are 160 ms, and at 3 per second that gives 0.48.
    EXPECT_NEAR(bar->sheenLevel(), 0.48, 1e-9);
    frames.frame(20);
    EXPECT_DOUBLE_EQ(bar->sheenLevel(), 1);
    AnimationGate::instance().setReducedMotion(true);
    // 21 frames are 336 ms, just over the third of a second a full fade takes.
    frames.frame(21);
    EXPECT_DOUBLE_EQ(bar->sheenLevel(), 0);
    position = 12s;
    frames.frame(1);
    EXPECT_EQ(bar->elapsedText(), "0:12") << "still follows the position";
    // The gate is shared by the whole process, so leaving it reduced would change the tests that
    // run after this one.
    AnimationGate::instance().setReducedMotion(false);
}

TEST_F(SeekBarTest, APlayingFrameRepaintsTheSheensStripAndTheFadesLastFrameWipesIt) {
    make(true);
    position = 50s;  // a quarter of the bar filled
    bar->show();
    // Collects the regions of the bar's paint events. The filter returns false so that the bar
    // still receives each event and paints.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    bar->installEventFilter(&painted);
    const auto covers = [&](const QRectF& r) { return (QRegion(r.toAlignedRect()) - painted.region).isEmpty(); };
    // Clears the collected region, steps one frame and then delivers the queued paint events, so
    // the region belongs to that frame alone.
    const auto frame = [&] {
        painted.region = {};
        frames.frame();
        QApplication::processEvents();
    };
    for (int i = 0; i < 30; ++i) frame();  // the sheen is fully in
    ASSERT_DOUBLE_EQ(bar->sheenLevel(), 1);
    const QSizeF line(bar->width(), SeekBar::barHeight);
    for (int i = 0; i < 5; ++i) {
        const QRectF was = bar->painter().sheenRect(line);
        frame();
        const QRectF now = bar->painter().sheenRect(line);
        // An empty rectangle would make the two covers checks pass without proving anything.
        ASSERT_FALSE(now.isEmpty());
        EXPECT_TRUE(covers(was));
        EXPECT_TRUE(covers(now));
        // Two pixels of slack on each side leave room for antialiased edges; a repaint of the
        // whole bar would still fail.
        EXPECT_TRUE((painted.region - (was | now).toAlignedRect().adjusted(-2, -2, 2, 2)).isEmpty())
            << "only the sheen moved, yet " << painted.region.boundingRect().width() << " px were painted";
    }
    // Paused: the sheen fades out; the frame it goes clears where it was drawn last.
    bar->setValues(200s, false);
    QRectF last;
    for (int i = 0; i < 40 && bar->sheenLevel() > 0; ++i) {
        // Taken before each step, so after the loop it holds the strip from the last frame with
        // sheen, while the painted region comes from the frame that reached 0.
        last = bar->painter().sheenRect(line);
        frame();
    }
    ASSERT_EQ(bar->sheenLevel(), 0);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_TRUE(covers(last)) << "the faded sheen's last trace stays on screen";
}

TEST(GlassPlayButton, IconScalesWithTheSizeAndTheLabelFollowsThePlayState) {
    EXPECT_DOUBLE_EQ(GlassPlayButton::iconSize(72), 34 * 72 / 88.0);
    EXPECT_DOUBLE_EQ(GlassPlayButton::iconSize(40), 34 * 40 / 88.0);
    GlassPlayButton b(false, 56, nullptr);
    EXPECT_EQ(b.accessibleName(), QStringLiteral("再生"));
    b.setPlaying(true);
    EXPECT_EQ(b.accessibleName(), QStringLiteral("一時停止"));
    EXPECT_EQ(b.accent().rgba(), 0xFF38B6FFu);
    int taps = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++taps; });
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(b.width() / 2, b.height() / 2));
    // The click lies inside the widget's rectangle but must not count, so taps stays at 1.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(2, 2));  // in the shadow, off the disc
    EXPECT_EQ(taps, 1);
    if (qEnvironmentVariableIsSet("ORLUN_SHOT_DIR")) {
        b.grab().save(qEnvironmentVariable("ORLUN_SHOT_DIR") + "/glass.png");
        NowPlayingBackground bg;
        bg.resize(480, 300);
        bg.grab().save(qEnvironmentVariable("ORLUN_SHOT_DIR") + "/bg.png");
    }
}

}  // namespace
}  // namespace orlun
