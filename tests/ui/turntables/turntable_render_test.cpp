#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <memory>

#include "support/manual_frames.h"
#include "support/offscreen_render.h"
#include "ui/turntables/arm_painter.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/modern_arm_painter.h"
#include "ui/turntables/turntable.h"

namespace orlun {
namespace {

using test::ManualFrames;
using test::probe;

QImage renderScene(Turntable& tt, QSizeF canvas, double dpr = 1) {
    return test::renderAt(dpr, canvas, [&](QPainter& p) { tt.paintScene(p); });
}

TEST(TurntableRender, HideDiscLeavesOutTheRecordAndFadeIsClamped) {
    ManualFrames frames;
    TurntableConfig cfg;
    cfg.look.kind = PlayerKind::none;
    cfg.size = 400;
    Turntable tt(nullptr, cfg, frames.frames());
    const QImage shown = renderScene(tt, QSizeF(400, 400));
    if (qEnvironmentVariableIsSet("ORLUN_SHOT_DIR"))
        shown.save(qEnvironmentVariable("ORLUN_SHOT_DIR") + "/tt-none.png");
    EXPECT_EQ(probe(shown, QPointF(200, 60)).alpha(), 255) << "the bare record at radius 188";
    cfg.hideDisc = true;
    tt.setConfig(cfg);
    EXPECT_EQ(probe(renderScene(tt, QSizeF(400, 400)), QPointF(200, 60)).alpha(), 0);
}

PlayerLook catOn(PlayerKind kind) {
    PlayerLook look;
    look.kind = kind;
    look.animal = QStringLiteral("cat");
    return look;
}

TEST(TurntableRender, EveryPlayerDrawsItsBodyAroundTheRecord) {
    ManualFrames frames;
    for (PlayerKind kind : {PlayerKind::standard, PlayerKind::modern, PlayerKind::wood,
                            PlayerKind::dj}) {
        TurntableConfig cfg;
        cfg.look = catOn(kind);
        cfg.size = 400;
        cfg.playing = true;
        cfg.progress = [] { return 0.3; };
        Turntable tt(nullptr, cfg, frames.frames());
        const QImage img = renderScene(tt, QSizeF(760, 440), 2);
        if (qEnvironmentVariableIsSet("ORLUN_SHOT_DIR"))
            img.save(qEnvironmentVariable("ORLUN_SHOT_DIR") + QStringLiteral("/tt-%1.png").arg(int(kind)));
        EXPECT_EQ(probe(img, QPointF(180, 206 - 120)).alpha(), 255) << int(kind);
        // The modern body reaches right beyond the square; the others fill its corners.
        const QPointF body = kind == PlayerKind::modern ? QPointF(600, 206) : QPointF(20, 380);
        EXPECT_EQ(probe(img, body).alpha(), 255) << "the body, " << int(kind);
    }
}

// The player as its widget shows it (the square placed inside its margins), cut to the
// device pixels wholly inside the reach of its drawing: the widget's outermost pixels may
// lie partly beyond it, where nothing is kept.
QImage renderWidget(Turntable& tt, double dpr, Turntable::StillParts still) {
    const QImage img = test::renderAt(dpr, QSizeF(tt.size()), [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(tt.squareRect().topLeft());
        tt.paintScene(p, still);
    });
    const double k = tt.config().size / 400;
    const QRectF reach = QRectF(0, 0, 400, 400).marginsAdded(Turntable::reach(tt.config().look.kind));
    const QRectF dev(tt.squareRect().topLeft() * dpr + reach.topLeft() * k * dpr,
                     reach.size() * k * dpr);
    const QRect inner(QPoint(int(std::ceil(dev.left())), int(std::ceil(dev.top()))),
                      QPoint(int(std::floor(dev.right())) - 1, int(std::floor(dev.bottom())) - 1));
    return img.copy(inner.intersected(img.rect()));
}

TEST(TurntableRender, KeptStillPartsLookLikeEveryPartDrawnInPlace) {
    // A spinning frame copies the parts that do not move from kept pictures (some of them
    // moved to another place in the stack): the picture stays that of drawing every part
    // in its place, within one level per channel. The resting modern lid is kept as one
    // picture made through its tilt and laid over the body: up to three levels where its
    // translucent parts overlap. The arm is kept as one picture too: up to two levels where
    // its translucent shadow lies under its other parts.
    const struct {
        PlayerKind kind;
        double size;
        double dpr;
        bool playing;
        double progress;  // where the arm stands while playing
        bool lidOpen;
        bool glow;
        bool dark;
        bool animal;
    } cases[] = {
        {PlayerKind::standard, 400, 2, true, 0.4, false, true, true, false},
        {PlayerKind::standard, 173.5, 1, false, 0.4, false, false, false, false},
        {PlayerKind::wood, 400, 1, true, 1.0, false, true, true, false},
        {PlayerKind::wood, 251.3, 2, true, 0.0, false, true, false, false},
        {PlayerKind::dj, 400, 2, true, 0.4, false, true, true, false},
        {PlayerKind::dj, 173.5, 1, false, 0.0, false, false, false, false},
        {PlayerKind::dj, 300, 2, true, 0.8, false, true, true, true},
        {PlayerKind::modern, 400, 2, true, 0.7, false, true, true, false},
        {PlayerKind::modern, 211.7, 1, true, 0.2, true, true, false, false},
        {PlayerKind::none, 400, 2, true, 0.4, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", size " << c.size
                                        << ", dpr " << c.dpr << ", playing " << c.playing
                                        << ", lid open " << c.lidOpen << ", animal " << c.animal);
        ManualFrames frames;
        TurntableConfig cfg;
        cfg.look = c.animal ? catOn(c.kind) : PlayerLook{};
        cfg.look.kind = c.kind;
        cfg.look.glow = c.glow;
        cfg.look.dark = c.dark;
        cfg.size = c.size;
        cfg.playing = c.playing;
        cfg.lidOpen = c.lidOpen;
        cfg.progress = [p = c.progress] { return p; };
        Turntable tt(nullptr, cfg, frames.frames());
        tt.placeSquare(QPointF(3.3, 7.6));
        frames.frame(9);  // the record turned part of the way
        const QImage drawn = renderWidget(tt, c.dpr, Turntable::StillParts::drawn);
        renderWidget(tt, c.dpr, Turntable::StillParts::kept);  // the pictures are kept
        const QImage kept = renderWidget(tt, c.dpr, Turntable::StillParts::kept);
        const int within = c.kind == PlayerKind::modern ? 3 : c.kind == PlayerKind::none ? 1 : 2;
        EXPECT_LE(test::largestDifference(kept, drawn), within);
    }
}


QPointF stylusOf(PlayerKind kind, double deg) {
    switch (kind) {
    case PlayerKind::dj: return DjArmPainter::stylusAt(deg);
    case PlayerKind::modern: return ModernArmPainter::stylusAt(deg);
    default: return ArmPainter::stylusAt(deg);
    }
}

// One case of the kept arm's crawl: a player, where the song starts and how far it moves each
// frame. Each case is a test of its own: every frame is drawn twice, kept and in place.
struct KeptArmCase {
    const char* name;
    PlayerKind kind;
    double size;
    double dpr;
    double progress;  // where the song starts
    double step;      // how far it moves each frame
};

void PrintTo(const KeptArmCase& c, std::ostream* os) { *os << c.name; }

class KeptArmTest : public ::testing::TestWithParam<KeptArmCase> {};

TEST_P(KeptArmTest, FollowsTheSongWithinHalfADevicePixel) {
    // The arm crawls with the song: its kept picture serves while the angle it was drawn at
    // puts the stylus within half a device pixel of its exact place, and is drawn again
    // past that, looking then like the arm drawn in place (within two levels: the picture
    // is laid over the player at once, where the arm's translucent shadow lies under its
    // other parts). A swing to the rest on pause is drawn in place while it moves visibly
    // from frame to frame, and the resting arm is kept again.
    const KeptArmCase& c = GetParam();
    ManualFrames frames;
    auto at = std::make_shared<double>(c.progress);
    TurntableConfig cfg;
    cfg.look.kind = c.kind;
    cfg.size = c.size;
    cfg.playing = true;
    cfg.progress = [at] { return *at; };
    Turntable tt(nullptr, cfg, frames.frames());
    tt.placeSquare(QPointF(3.3, 7.6));
    frames.frame(30);  // the arm has reached the song's place
    const double devicePerUnit = c.size / 400 * c.dpr;
    int redraws = tt.keptArm().redraws();
    for (int i = 0; i < 60; ++i) {
        *at += c.step;
        frames.frame();
        const QImage kept = renderWidget(tt, c.dpr, Turntable::StillParts::kept);
        ASSERT_TRUE(tt.keptArm().keptAngle());
        const QPointF off = stylusOf(c.kind, *tt.keptArm().keptAngle()) - stylusOf(c.kind, tt.arm().deg());
        EXPECT_LE(std::hypot(off.x(), off.y()) * devicePerUnit, 0.5) << "frame " << i;
        if (tt.keptArm().redraws() != redraws) {
            redraws = tt.keptArm().redraws();
            EXPECT_LE(test::largestDifference(kept, renderWidget(tt, c.dpr, Turntable::StillParts::drawn)), 2)
                << "frame " << i;
        }
    }
    EXPECT_GT(tt.keptArm().redraws(), 2) << "the arm moved on by visible steps";
    EXPECT_LT(tt.keptArm().redraws(), 40) << "and was kept between them";

    cfg.playing = false;
    tt.setConfig(cfg);
    const int direct = tt.keptArm().direct();
    for (int i = 0; i < 60; ++i) {
        frames.frame();
        const int before = tt.keptArm().direct();
        const QImage kept = renderWidget(tt, c.dpr, Turntable::StillParts::kept);
        if (tt.keptArm().direct() != before) {
            EXPECT_LE(test::largestDifference(kept, renderWidget(tt, c.dpr, Turntable::StillParts::drawn)), 1)
                << "swing frame " << i;
        } else {
            const QPointF off = stylusOf(c.kind, *tt.keptArm().keptAngle()) - stylusOf(c.kind, tt.arm().deg());
            EXPECT_LE(std::hypot(off.x(), off.y()) * devicePerUnit, 0.5) << "swing frame " << i;
        }
    }
    if (c.kind != PlayerKind::modern) {
        EXPECT_GT(tt.keptArm().direct(), direct) << "the swing is drawn in place";
    }
    redraws = tt.keptArm().redraws();
    for (int i = 0; i < 3; ++i) renderWidget(tt, c.dpr, Turntable::StillParts::kept);
    EXPECT_EQ(tt.keptArm().redraws(), redraws) << "the resting arm is kept";
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptArmTest,
                         ::testing::Values(KeptArmCase{"standard 400 dpr 2", PlayerKind::standard, 400, 2, 0.4, 0.0005},
                                           KeptArmCase{"standard 173.5 dpr 1", PlayerKind::standard, 173.5, 1, 0.1, 0.002},
                                           KeptArmCase{"wood 284 dpr 2", PlayerKind::wood, 284, 2, 0.9, 0.0007},
                                           KeptArmCase{"dj 300 dpr 2", PlayerKind::dj, 300, 2, 0.4, 0.0006},
                                           KeptArmCase{"dj 211.7 dpr 1", PlayerKind::dj, 211.7, 1, 0.0, 0.0015},
                                           KeptArmCase{"modern 284 dpr 2", PlayerKind::modern, 284, 2, 0.7, 0.0006},
                                           KeptArmCase{"modern 173.5 dpr 1", PlayerKind::modern, 173.5, 1, 0.2, 0.002}));

}  // namespace
}  // namespace orlun
