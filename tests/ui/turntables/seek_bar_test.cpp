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
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::microseconds;

TEST(SeekColors, DurationTexts) {
    const std::pair<Duration, const char*> cases[] = {
        {0s, "0:00"}, {65s, "1:05"}, {3599s, "59:59"}, {3600s, "1:00:00"},
        {3725900ms, "1:02:05"}, {59999ms, "0:59"},
    };
    for (const auto& [d, text] : cases) EXPECT_EQ(fmtDuration(d), text) << text;
}

TEST(SeekColors, AccentsForLightBackgrounds) {
    EXPECT_TRUE(isLightAccent(Qt::white));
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
        EXPECT_DOUBLE_EQ(sp.knobX(300), f == 0 ? 9 : 291);
        const QImage img = test::renderPainter(sp, 1, QSizeF(300, 24));
        if (f == 1) {
            EXPECT_GT(test::probe(img, QPointF(299.5, 12)).alpha(), 0) << "fill reaches W";
        }
    }
}

class SeekBarTest : public ::testing::Test {
protected:
    SeekBar* make(bool playing) {
        SeekBar::Services s;
        s.frames = &frames.frames();
        s.clock = &frames.clock();
        bar = std::make_unique<SeekBar>(
            s, [this] { return position; }, 200s, [this](Duration d) { seeks.push_back(d); },
            playing);
        bar->resize(400, bar->sizeHint().height());
        return bar.get();
    }
    void click(int x) {
        QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(x, 12));
    }
    test::ManualFrames frames;
    Duration position{0};
    std::vector<Duration> seeks;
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
    position = 50500ms;  // the player moved
    frames.frame(2);
    EXPECT_EQ(bar->elapsedText(), "0:50");
    frames.frame(40);  // 640 ms
    EXPECT_FALSE(bar->ticking()) << "the hold ends after 600 ms";
}

TEST_F(SeekBarTest, ADragMovesTheFillAndSeeksOnceOnReleaseClamped) {
    make(false);
    QTest::mousePress(bar.get(), Qt::LeftButton, {}, QPoint(200, 12));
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
    EXPECT_NEAR(bar->sheenLevel(), 0.48, 1e-9);
    frames.frame(20);
    EXPECT_DOUBLE_EQ(bar->sheenLevel(), 1);
    AnimationGate::instance().setReducedMotion(true);
    frames.frame(21);
    EXPECT_DOUBLE_EQ(bar->sheenLevel(), 0);
    position = 12s;
    frames.frame(1);
    EXPECT_EQ(bar->elapsedText(), "0:12") << "still follows the position";
    AnimationGate::instance().setReducedMotion(false);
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
