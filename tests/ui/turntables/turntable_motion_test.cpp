/*
 * Tests what moves on a turntable: the record's spin, the arm, the lid and its thud, and the
 * layout of the animal and the start button. The spin and lid models are first driven directly
 * with times in milliseconds, then through a Turntable whose frames the test steps by hand, 16 ms
 * each. A state change goes in through setConfig and the frames that follow carry it out. Several
 * tests also check that a ticker stops once its part is at rest, and that a resting lid is copied
 * instead of drawn again.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <cmath>
#include <numbers>

#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "ui/turntables/cubic_curve.h"
#include "ui/turntables/lid_motion.h"
#include "ui/turntables/spin_motion.h"
#include "ui/turntables/turntable.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

using test::ManualFrames;
constexpr double pi = std::numbers::pi;

struct ReducedMotion {
    explicit ReducedMotion(bool on) { AnimationGate::instance().setReducedMotion(on); }
    ~ReducedMotion() { AnimationGate::instance().setReducedMotion(false); }
};

TurntableConfig configOf(PlayerKind kind, bool playing) {
    TurntableConfig c;
    c.look.kind = kind;
    c.playing = playing;
    // Half of the 400 unit design size, so places given in design units are scaled by 0.5.
    c.size = 200;
    return c;
}

TEST(SpinMotion, ModernRampsFollowTheSmoothstepOtherKindsJump) {
    SpinMotion s;
    ASSERT_TRUE(s.set(true, false, SpinMotion::startRampMs));
    // The first tick sets the start of the ramp at 1000, and the later ticks are measured from
    // there.
    s.tick(1000);
    s.tick(1190);  // half the 380 ms ramp
    EXPECT_NEAR(s.speed(), 0.5, 1e-9);
    s.tick(1285);  // three quarters: 0.75^2 x (3 - 1.5)
    EXPECT_NEAR(s.speed(), 0.84375, 1e-9);
    s.tick(1400);
    EXPECT_DOUBLE_EQ(s.speed(), 1);
    EXPECT_FALSE(s.set(true, false, SpinMotion::startRampMs)) << "same target, not immediate";

    // The stop ramp counts from the last tick at 1400, so 1625 is its middle and 1850 its end.
    ASSERT_TRUE(s.set(false, false, SpinMotion::stopRampMs));
    s.tick(1625);  // half of 450 ms
    EXPECT_NEAR(s.speed(), 0.5, 1e-9);
    s.tick(1850);
    EXPECT_DOUBLE_EQ(s.speed(), 0);
    EXPECT_FALSE(s.tick(1866)) << "at rest with target 0 the ticker stops";

    // A ramp of 0 ms reaches full speed inside set, without any tick.
    SpinMotion jump;
    jump.set(true, false, 0);
    EXPECT_DOUBLE_EQ(jump.speed(), 1);
}

TEST(SpinMotion, OneTurnTakesOnePointEightSecondsAndFoldsStayInRange) {
    SpinMotion s;
    s.set(true, true, 0);
    s.tick(0);
    s.tick(450);
    EXPECT_NEAR(s.phase(), 0.25, 1e-9);
    // A further whole turn brings the phase from 0.25 to 1.25, which folds back to 0.25.
    s.tick(450 + 1800);
    EXPECT_NEAR(s.phase(), 0.25, 1e-9);
    // The angle is in radians: 0.25 - 0.5 gives -0.25, which must wrap to 0.75 and not stay
    // negative.
    s.fold(-pi);  // half a turn back
    EXPECT_NEAR(s.phase(), 0.75, 1e-9);
}

TEST(Turntable, PlayingOnCreationTurnsAtFullSpeedAtOnce) {
    ManualFrames frames;
    Turntable tt(nullptr, configOf(PlayerKind::modern, true), frames.frames());
    EXPECT_DOUBLE_EQ(tt.spin().speed(), 1);
    frames.frame(1);  // the first tick only takes the time
    frames.frame(45);
    // 45 frames are 720 ms, or 0.4 of a turn. A start-up ramp would leave the phase behind this
    // value.
    EXPECT_NEAR(tt.spin().phase(), 45 * 16 / 1800.0, 1e-9);
}

TEST(Turntable, ModernStartRampsTheOthersStartAtOnce) {
    for (PlayerKind kind : {PlayerKind::modern, PlayerKind::standard, PlayerKind::dj}) {
        ManualFrames frames;
        Turntable tt(nullptr, configOf(kind, false), frames.frames());
        tt.setConfig(configOf(kind, true));
        frames.frame(1);
        frames.frame(12);  // 192 ms
        if (kind == PlayerKind::modern)
            EXPECT_NEAR(tt.spin().speed(), smoothstep(192 / 380.0), 1e-9);
        else
            EXPECT_DOUBLE_EQ(tt.spin().speed(), 1);
        tt.setConfig(configOf(kind, false));
        // 40 frames are 640 ms, enough for the 450 ms stop ramp to finish.
        frames.frame(40);
        EXPECT_DOUBLE_EQ(tt.spin().speed(), 0);
        EXPECT_FALSE(tt.spinTicking()) << "an idle record costs no frames";
    }
}

TEST(Turntable, ScratchHoldsTheRecordAndReleaseResumesAtFullSpeedWhereItWasLeft) {
    ManualFrames frames;
    auto cfg = configOf(PlayerKind::modern, true);
    Turntable tt(nullptr, cfg, frames.frames());
    frames.frame(1);
    frames.frame(30);
    // An angle of 0 already means that the record is held; an empty optional means that it is not.
    // The player is still set to playing here, so the hold alone has to stop the record.
    cfg.scratchAngle = 0.0;
    tt.setConfig(cfg);
    EXPECT_DOUBLE_EQ(tt.spin().speed(), 0) << "the record stops at once under the hand";
    const double phase = tt.spin().phase();
    cfg.playing = false;  // the drag paused the player
    cfg.scratchAngle = pi / 2;
    tt.setConfig(cfg);
    frames.frame(20);
    EXPECT_DOUBLE_EQ(tt.spin().phase(), phase);
    // While held, the record is drawn at its frozen phase plus the scratch angle: after 480 ms
    // that is about 0.267 + 0.25 turns.
    EXPECT_NEAR(tt.recordAngle(), phase * 2 * pi + pi / 2, 1e-9);

    const double drawn = tt.recordAngle();
    cfg.playing = true;
    cfg.scratchAngle.reset();
    tt.setConfig(cfg);
    // The release moves the scratch angle into the phase, which may fold by a whole turn. The
    // remainder compares the two angles without regard to whole turns.
    EXPECT_NEAR(std::remainder(tt.recordAngle() - drawn, 2 * pi), 0, 1e-9)
        << "the record stays exactly where it was drawn";
    EXPECT_DOUBLE_EQ(tt.spin().speed(), 1) << "no modern ramp after a scratch";
}

TEST(Turntable, ArmFollowsTheSongAndRestsWhenPaused) {
    ManualFrames frames;
    auto cfg = configOf(PlayerKind::standard, true);
    cfg.progress = [] { return 0.5; };
    Turntable tt(nullptr, cfg, frames.frames());
    EXPECT_DOUBLE_EQ(tt.arm().deg(), 7.25) << "the arm starts at its target";

    cfg.playing = false;
    tt.setConfig(cfg);
    frames.frame(1);   // the first tick counts 1/60 s
    // The arm closes its distance to the target exponentially with a time constant of 0.18 s. From
    // 7.25 towards -24 the first 1/60 s brings it to about 4.49 degrees.
    const double afterFirst = -24 + (7.25 + 24) * std::exp(-(1.0 / 60) / 0.18);
    EXPECT_NEAR(tt.arm().deg(), afterFirst, 1e-9);
    frames.frame(10);  // 160 ms more
    EXPECT_NEAR(tt.arm().deg(), -24 + (afterFirst + 24) * std::exp(-0.16 / 0.18), 1e-9);
    frames.frame(200);
    // Exponential decay alone would still leave a tiny rest after 3.2 s, so this exact comparison
    // needs the arm to snap onto its target. That is also what lets the ticker stop.
    EXPECT_DOUBLE_EQ(tt.arm().deg(), -24);
    EXPECT_FALSE(tt.armTicking()) << "the arm's ticker stops at rest when not playing";

    // The config is still paused at half the song. The dj arm rests at -18, while the modern arm
    // keeps its place in the song at 1 + 35 x 0.5 = 18.5 degrees.
    for (auto [kind, rest] : {std::pair{PlayerKind::dj, -18.0}, {PlayerKind::modern, 1 + 35 * 0.5}}) {
        auto c = cfg;
        c.look.kind = kind;
        Turntable other(nullptr, c, frames.frames());
        frames.frame(200);
        EXPECT_NEAR(other.arm().deg(), rest, 1e-9) << int(kind);
    }
}

TEST(LidMotion, OpensWithOvershootAndIgnoresARepeatedOpen) {
    LidMotion lid(false);
    lid.move(true);
    lid.advance(250, false);
    EXPECT_DOUBLE_EQ(lid.deg(false), 0) << "the lid waits 250 ms";
    // Advances add up, so the lid is now 400 ms into its swing, after the 250 ms wait.
    lid.advance(400, false);
    const double mid = lid.deg(false);
    lid.move(true);
    EXPECT_DOUBLE_EQ(lid.deg(false), mid) << "opening while opening changes nothing";
    double peak = 0;
    for (int i = 0; i < 30; ++i) {
        lid.advance(10, false);
        // The peak is sampled every 10 ms because the lid passes 22 degrees and comes back; the
        // end value alone would not show the overshoot.
        peak = std::max(peak, lid.deg(false));
    }
    EXPECT_GT(peak, 22.0) << "overshoots slightly";
    EXPECT_LT(peak, 23.5);
    EXPECT_DOUBLE_EQ(lid.deg(false), 22);
}

TEST(LidMotion, ClosingPassesShutThenThudsUnlessMotionIsReduced) {
    LidMotion lid(true);
    lid.move(false);
    double lowest = 99;
    // Closing takes 300 ms. Steps of 1 ms are fine enough to catch the dip to -1.5 degrees before
    // the lid settles at 0.
    for (int t = 0; t < 300; ++t) {
        lid.advance(1, false);
        lowest = std::min(lowest, lid.deg(false));
    }
    EXPECT_NEAR(lowest, -1.5, 0.02);
    EXPECT_FALSE(lid.moving());
    EXPECT_DOUBLE_EQ(lid.deg(false), 0);
    ASSERT_TRUE(lid.thudding());
    double deepest = 0;
    for (int t = 0; t < 140; t += 2) {
        // Read before the step, so the last sample is taken while the 140 ms thud is still
        // running.
        deepest = std::max(deepest, lid.thudY());
        lid.advance(2, false);
    }
    EXPECT_NEAR(deepest, 2.5, 0.1);
    EXPECT_FALSE(lid.thudding());

    LidMotion quiet(true);
    quiet.move(false);
    quiet.advance(150, true);
    // With reduced motion, 150 ms is half of the closing time, and the angle follows the plain
    // ease-out from 22 to 0, without the dip below shut.
    EXPECT_NEAR(quiet.deg(true), 22 * (1 - CubicCurve::easeOut.at(0.5)), 1e-9);
    quiet.advance(150, true);
    EXPECT_FALSE(quiet.thudding());

    LidMotion ajar(false);
    ajar.move(true);
    // Only 12 ms remain after the 250 ms wait, so the lid has barely left 0.
    ajar.advance(262, false);  // hardly open
    ASSERT_LT(ajar.deg(false), 1);
    ajar.move(false);
    EXPECT_FALSE(ajar.busy()) << "closing from under 1 degree snaps shut without a thud";
    EXPECT_DOUBLE_EQ(ajar.deg(false), 0);
}

TEST(Turntable, ModernLidFollowsTheWantedStateOnTheFrameClock) {
    ManualFrames frames;
    auto cfg = configOf(PlayerKind::modern, false);
    cfg.lidOpen = true;
    Turntable tt(nullptr, cfg, frames.frames());
    EXPECT_DOUBLE_EQ(tt.lidDeg(), 22) << "created at rest";
    cfg.lidOpen = false;
    tt.setConfig(cfg);
    frames.frame(1);
    frames.frame(19);  // 304 ms: shut, the thud begins
    EXPECT_DOUBLE_EQ(tt.lidDeg(), 0);
    frames.frame(2);
    EXPECT_GT(tt.thudY(), 0);
    // These 8 frames and the 2 before make 160 ms, longer than the 140 ms thud.
    frames.frame(8);
    EXPECT_DOUBLE_EQ(tt.thudY(), 0);
    EXPECT_FALSE(tt.lidTicking());
}

TEST(Turntable, ARestingModernLidIsDrawnOnceAndShowsAsDrawnDirectly) {
    ManualFrames frames;
    auto cfg = configOf(PlayerKind::modern, false);
    Turntable tt(nullptr, cfg, frames.frames());
    const auto scene = [&] {
        return test::renderAt(2, QSizeF(400, 260), [&](QPainter& p) {
            p.fillRect(QRectF(0, 0, 400, 260), QColor(40, 60, 90));
            // At ratio 2 the offset is 41 by 40.5 device pixels, so the kept lid is also tested
            // off the pixel grid.
            p.translate(20.5, 20.25);
            tt.paintScene(p);
        });
    };
    const QImage shut = scene();
    // Only the redraw count matters here, so the image is dropped.
    scene();
    EXPECT_EQ(tt.lidRedraws(), 1) << "a resting lid is copied";

    // Opening first waits with the lid still shut: that frame draws the moving lid directly.
    cfg.lidOpen = true;
    tt.setConfig(cfg);
    frames.frame(1);
    ASSERT_TRUE(tt.lid().busy());
    ASSERT_DOUBLE_EQ(tt.lidDeg(), 0);
    // The lid is busy but still at 0 degrees during its 250 ms wait, so this directly drawn image
    // must show the same picture as the kept one.
    const QImage direct = scene();
    EXPECT_EQ(tt.lidRedraws(), 1) << "a moving lid is not kept";
    ASSERT_EQ(direct.size(), shut.size());
    int worst = 0;
    for (int y = 0; y < shut.height(); ++y)
        for (int x = 0; x < shut.width(); ++x)
            worst = std::max(worst, test::colorDistance(shut.pixelColor(x, y), direct.pixelColor(x, y)));
    EXPECT_LE(worst, 2);

    // Painting after every step would raise the redraw count if a moving lid were kept. The limit
    // of 80 frames, 1.28 s, ends the loop if the lid never settles.
    for (int i = 0; i < 80 && tt.lid().busy(); ++i) {
        frames.frame(1);
        scene();
    }
    ASSERT_FALSE(tt.lid().busy());
    EXPECT_DOUBLE_EQ(tt.lidDeg(), 22);
    scene();
    scene();
    EXPECT_EQ(tt.lidRedraws(), 2) << "the lid at rest open is drawn once more";
}

TEST(Turntable, AnimalSpotAndStartButtonPlaces) {
    PlayerLook look;
    look.animal = QStringLiteral("cat");
    look.animalAngle = pi / 2;
    const auto spot = Turntable::animalSpot(look, 200);
    ASSERT_TRUE(spot);
    // The record's centre is (180, 206) in design units and a quarter turn puts the animal 151 to
    // the left of it; at size 200 both are halved.
    EXPECT_NEAR(spot->position.x(), (180 - 151) * 0.5, 1e-9) << "left edge, 7 inside the rim";
    EXPECT_NEAR(spot->position.y(), 206 * 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(spot->size, 30);
    EXPECT_DOUBLE_EQ(spot->angle, pi / 2);
    look.kind = PlayerKind::jacket;
    // The jacket has its centre at x = 200 and places the animal 181 to the left of it.
    EXPECT_NEAR(Turntable::animalSpot(look, 400)->position.x(), 200 - 181, 1e-9);
    look.animal.reset();
    EXPECT_FALSE(Turntable::animalSpot(look, 400));

    ManualFrames frames;
    struct Case {
        PlayerKind kind;
        bool recordOnly;
        std::optional<QPointF> centre;
    };
    for (const Case& c : {Case{PlayerKind::modern, false, QPointF(330, 262)},
                          Case{PlayerKind::dj, false, QPointF(346, 74)},
                          Case{PlayerKind::wood, false, QPointF(350, 62)},
                          Case{PlayerKind::standard, true, std::nullopt},
                          Case{PlayerKind::none, false, std::nullopt},
                          Case{PlayerKind::jacket, false, std::nullopt}}) {
        int taps = 0;
        auto cfg = configOf(c.kind, true);
        cfg.size = 400;
        cfg.recordOnly = c.recordOnly;
        cfg.onPlayPause = [&] { ++taps; };
        Turntable tt(nullptr, cfg, frames.frames());
        QAbstractButton* b = tt.startButton();
        // isHidden is used because the turntable is never shown: isVisible would be false for
        // every child, whether it was hidden on purpose or not.
        ASSERT_EQ(!b->isHidden(), c.centre.has_value()) << int(c.kind);
        if (!c.centre) continue;
        // At size 400 one design unit is one pixel, so taking off the square's corner gives design
        // coordinates. QRectF keeps a half-pixel centre that QRect would round.
        EXPECT_EQ(QRectF(b->geometry()).center() - tt.squareRect().topLeft(), *c.centre);
        EXPECT_EQ(b->accessibleName(), QStringLiteral("一時停止"));
        b->click();
        EXPECT_EQ(taps, 1);
    }
}

}  // namespace
}  // namespace orlun
