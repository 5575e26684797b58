/*
 * Checks the intro in which a disc flies to the player: when it lands, where it is at chosen
 * times, and when its two painters draw. Time moves only by hand: ManualFrames drives an
 * AnimationController in steps of 16 ms, and a DiscIntro attached to that controller turns it into
 * its own ms. The layer and the drop both read the same DiscIntro, so they stop together at the
 * landing. The intro has to be attached before it is started, or it does not run.
 */
#include <gtest/gtest.h>

#include "support/manual_frames.h"
#include "ui/turntables/animation_controller.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/disc_intro_drop.h"
#include "ui/turntables/disc_intro_layer.h"
#include "ui/turntables/intro_disc.h"

namespace orlun {
namespace {

TrackRef song() {
    auto t = std::make_shared<Track>();
    t->id = 7;
    t->path = QStringLiteral("/music/a.mp3");
    return t;
}

TEST(DiscIntro, StartBeforeAttachOnlyRemembers) {
    // With no controller attached, start keeps the track but plays nothing, and ms reads 1300, the
    // value of an intro that is over.
    DiscIntro intro(nullptr);
    intro.start(song(), QRectF(0, 0, 50, 50), false);
    EXPECT_EQ(intro.track()->id, 7);
    EXPECT_FALSE(intro.running());
    EXPECT_DOUBLE_EQ(intro.ms(), 1300);
}

// Frames until the intro lands (ms 1150) and until it ends, from the start.
struct Timing {
    // Stays -1 if the disc does not land, which gives -16 ms below and fails every case.
    int landFrame = -1;
    int endFrame = -1;
};

Timing timeIntro(std::optional<QRectF> source, bool coverFlow, double* firstMs) {
    test::ManualFrames frames;
    AnimationController ctl(1300, frames.frames());
    DiscIntro intro(nullptr);
    intro.attach(&ctl);
    intro.start(song(), source, coverFlow);
    *firstMs = intro.ms();
    Timing t;
    // The limit of 199 frames, about 3.2 s, only stops a run that does not end; the longest case
    // goes from -450 to 1300, which is 1750 ms or about 110 frames.
    for (int f = 1; f < 200 && t.endFrame < 0; ++f) {
        frames.frame();
        if (t.landFrame < 0 && !intro.hideDisc()) t.landFrame = f;
        if (!intro.running()) t.endFrame = f;
    }
    return t;
}

TEST(DiscIntro, TheDiscLandsBeforeThePlayerStarts) {
    struct Case {
        const char* what;
        std::optional<QRectF> source;
        bool coverFlow;
        double firstMs;
        qint64 landMs;  // after the start
        qint64 startDelayMs;
    };
    // The landing is at ms 1150 in each case, so landMs is 1150 less the first ms: 1150 - 0, 1150
    // - 700 = 450 and 1150 + 450 = 1600.
    const Case cases[] = {
        {"from a song row", QRectF(10, 500, 300, 30), false, 0, 1150, DiscIntro::startDelayMs},
        {"without a source", std::nullopt, false, 700, 450, DiscIntro::startDelayMs},
        {"from the cover flow", QRectF(400, 40, 200, 200), true, -450, 1600,
         DiscIntro::coverFlowStartDelayMs},
    };
    for (const Case& c : cases) {
        double first = 0;
        const Timing t = timeIntro(c.source, c.coverFlow, &first);
        EXPECT_DOUBLE_EQ(first, c.firstMs) << c.what;
        // Landed within the frame that reaches the landing time.
        EXPECT_NEAR(t.landFrame * 16.0, double(c.landMs), 16) << c.what;
        // The player's start delay must be longer than the flight, or the player would start
        // before the disc is down.
        EXPECT_LT(c.landMs, c.startDelayMs) << c.what;
    }
}

TEST(DiscIntro, FramesEmergeThenDropOntoTheTarget) {
    IntroFrameArgs a;
    a.band = QRectF(0, 32, 1200, 300);
    a.source = QRectF(100, 100, 40, 40);
    a.targetCentre = QPointF(200, 200);
    a.targetDiameter = 300;
    a.ms = 0;
    auto f = introFrames(a);
    ASSERT_EQ(f.size(), 1);
    // The disc starts at the centre of the 40 x 40 source, (120, 120), and is still fully
    // transparent.
    EXPECT_EQ(f[0].centre, QPointF(120, 120));
    EXPECT_DOUBLE_EQ(f[0].opacity, 0);
    a.ms = 380;
    f = introFrames(a);
    EXPECT_DOUBLE_EQ(f[0].diameter, 80) << "max(2h, 56)";
    // Comes to 168.6, so the disc has moved sideways out of the source, whose right edge is at
    // 140.
    EXPECT_DOUBLE_EQ(f[0].centre.x(), 120 + 36 + 0.3 * (80 - 38));
    a.ms = 1150;
    f = introFrames(a);
    ASSERT_EQ(f.size(), 1) << "only the drop";
    EXPECT_EQ(f[0].centre, QPointF(200, 200));
    EXPECT_DOUBLE_EQ(f[0].xScale, 1);
    a.down = true;
    a.ms = 380;
    a.drop = false;
    f = introFrames(a);
    // The x stays at 120 and the y becomes 150, just past the source's lower edge at 140.
    EXPECT_EQ(f[0].centre, QPointF(120, 120 + 30)) << "down out of the cover's lower edge";
}

TEST(DiscIntro, LayerAndDropDrawNothingFromTheLanding) {
    test::ManualFrames frames;
    AnimationController ctl(1300, frames.frames());
    DiscIntro intro(nullptr);
    intro.attach(&ctl);
    DiscIntroLayer layer(&intro, PlayerLook{}, QPointF(200, 240), 300, QRectF(0, 32, 1000, 300));
    DiscIntroDrop drop{&intro, PlayerLook{}, QPointF(12, 8), 300, QSizeF(1000, 320)};
    intro.start(song(), QRectF(10, 500, 300, 30), false);
    // Ten frames are 160 ms, early enough that only the layer draws.
    frames.frame(10);
    EXPECT_TRUE(layer.active());
    EXPECT_FALSE(drop.active());
    frames.frame(40);  // ms 800
    EXPECT_TRUE(drop.active());
    EXPECT_TRUE(intro.hideDisc());
    // Frame 72 in all, 1152 ms, is the first one past the landing.
    frames.frame(22);  // past 1150
    EXPECT_FALSE(layer.active());
    EXPECT_FALSE(drop.active());
    EXPECT_FALSE(intro.hideDisc());
    const QRectF band = drop.bandInDesign();
    // A record of 300 in a design square of 400 gives the scale 0.75. The band is then measured
    // from the drop's origin (12, 8): its left is -16 and its bottom 312 / 0.75 = 416.
    EXPECT_DOUBLE_EQ(band.left(), -12 / 0.75);
    EXPECT_DOUBLE_EQ(band.bottom(), 320 / 0.75 - 8 / 0.75);
}

}  // namespace
}  // namespace orlun
