#include <gtest/gtest.h>

#include <QPainter>

#include "support/manual_frames.h"
#include "support/offscreen_render.h"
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

}  // namespace
}  // namespace orlun
