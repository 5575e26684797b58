// The level meter and the effect ring over the player's spectrum on a manual frame clock:
// they tick while playing, stop once still, keep one subscription per source, and honour
// the animation gate.

#include <algorithm>

#include "band_fixture.h"
#include "ui/band/desk_meter.h"
#include "ui/band/effect_bar.h"
#include "ui/band/spectrum_bands.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

class SpectrumViewsTest : public test::BandFixture {
protected:
    void TearDown() override {
        AnimationGate::instance().setReducedMotion(false);
        AnimationGate::instance().setWindowVisible(true);
        BandFixture::TearDown();
    }
    SpectrumStream stream() { return SpectrumStream::of(&player, &Player::fft); }
    // Frames with the spectrum playing loud, n frames of 16 ms.
    void playFrames(int n, float level = 0.8f) {
        for (int i = 0; i < n; ++i) {
            Q_EMIT player.fft(QVector<float>(1024, level));
            frames.frame();
        }
    }
    static double maxLevel(const SpectrumBands& b) {
        const auto& l = b.analysis().level();
        return l.empty() ? 0.0 : *std::max_element(l.begin(), l.end());
    }
};

TEST_F(SpectrumViewsTest, MeterRisesWhilePlayingAndItsTickerStopsOnceStill) {
    DeskMeter meter(stream(), std::nullopt, true, 8, &window);
    EXPECT_EQ(meter.bands().analysis().bands(), 4);
    playFrames(30);
    EXPECT_GT(maxLevel(meter.bands()), 0.5);
    EXPECT_TRUE(meter.bands().ticking());
    const int repaints = meter.bands().repaints();
    EXPECT_GT(repaints, 10);

    // Paused: the bars fall back to rest and the ticker stops within about two seconds.
    meter.update(stream(), std::nullopt, false, 8);
    int n = 0;
    while (meter.bands().ticking() && n < 200) {
        frames.frame();
        ++n;
    }
    EXPECT_FALSE(meter.bands().ticking());
    EXPECT_LT(n, 150);
    EXPECT_LT(maxLevel(meter.bands()), 0.02);
    EXPECT_FALSE(frames.frames().running());
}

TEST_F(SpectrumViewsTest, APausedMeterWakesNoTimer) {
    DeskMeter meter(stream(), std::nullopt, false, 12, &window);
    frames.frame();
    EXPECT_FALSE(meter.bands().ticking());
    EXPECT_FALSE(frames.frames().running());
    // Frames of a paused player change nothing and wake nothing.
    Q_EMIT player.fft(QVector<float>(1024, 0.9f));
    frames.frame(10);
    EXPECT_FALSE(frames.frames().running());
    EXPECT_EQ(maxLevel(meter.bands()), 0.0);
}

TEST_F(SpectrumViewsTest, NewBarCountRestartsTheLevelsAndTheSameSourceKeepsListening) {
    DeskMeter meter(stream(), QColor(Qt::red), true, 8, &window);
    playFrames(20);
    ASSERT_GT(maxLevel(meter.bands()), 0.3);
    // A fresh view of the same source on every rebuild keeps the frames coming.
    meter.update(stream(), QColor(Qt::red), true, 8);
    const double before = maxLevel(meter.bands());
    playFrames(5, 0.8f);
    EXPECT_GE(maxLevel(meter.bands()), before - 0.01);
    // Resizing the band changes the bar count: every band starts again from 0.
    meter.update(stream(), QColor(Qt::red), true, 20);
    EXPECT_EQ(meter.bands().analysis().bands(), 10);
    EXPECT_EQ(maxLevel(meter.bands()), 0.0);
    for (double v : meter.bands().analysis().peak()) EXPECT_EQ(v, 0.0);
    // Another source: frames of the old one no longer reach the meter.
    QObject other;
    meter.update(SpectrumStream{&other, {}}, QColor(Qt::red), true, 20);
    playFrames(10);
    EXPECT_EQ(maxLevel(meter.bands()), 0.0);
}

TEST_F(SpectrumViewsTest, MeterStopsWhileTheWindowIsHidden) {
    DeskMeter meter(stream(), std::nullopt, true, 8, &window);
    playFrames(10);
    AnimationGate::instance().setWindowVisible(false);
    EXPECT_FALSE(meter.bands().ticking());
    EXPECT_EQ(maxLevel(meter.bands()), 0.0);
    AnimationGate::instance().setWindowVisible(true);
    EXPECT_TRUE(meter.bands().ticking());
}

TEST_F(SpectrumViewsTest, EffectRingDropsToRestWhileMotionIsReduced) {
    EffectBar ring(stream(), true, &settings, nullptr, &window);
    ring.resize(300, 300);
    playFrames(30);
    ASSERT_GT(maxLevel(ring.bands()), 0.5);
    AnimationGate::instance().setReducedMotion(true);
    EXPECT_FALSE(ring.bands().ticking());
    EXPECT_EQ(maxLevel(ring.bands()), 0.0);
    playFrames(5);
    EXPECT_EQ(maxLevel(ring.bands()), 0.0);
    AnimationGate::instance().setReducedMotion(false);
    EXPECT_TRUE(ring.bands().ticking());
    // Hiding the main window (mini mode shows the ring) does not stop it.
    AnimationGate::instance().setWindowVisible(false);
    EXPECT_TRUE(ring.bands().ticking());
    // The palette's colours without a tint, the tint's with one.
    EXPECT_EQ(ring.colors().bars.size(), 3);
}

}  // namespace
}  // namespace orlun
