// Scenes of the record player bodies: one picture per style (standard, modern, wood, DJ),
// each drawn from its painters in the 400 x 400 design space with the placeholder record,
// the arm on the record and, on the modern player, the closed lid with its display.

#include <QPainter>
#include <QWidget>

#include "widgets/frame_clock.h"
#include "screenshot_scene.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/sheen_painter.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/arm_painter.h"
#include "ui/turntables/disc.h"
#include "ui/turntables/dj_arm_painter.h"
#include "ui/turntables/dj_base_painter.h"
#include "ui/turntables/dj_controls_painter.h"
#include "ui/turntables/dj_pivot_painter.h"
#include "ui/turntables/modern_arm_painter.h"
#include "ui/turntables/modern_geometry.h"
#include "ui/turntables/modern_lcd.h"
#include "ui/turntables/modern_lid_painter.h"
#include "ui/turntables/modern_shell_painter.h"
#include "ui/turntables/player_marks.h"
#include "ui/turntables/standard_base_painter.h"
#include "ui/turntables/wood_base.h"

namespace orlun::shot {
namespace {

// Paints one record player per scene, with no live player behind it. The painter is first moved to
// a square box sized from the window; the chosen style then draws its layers from back to front,
// with the record between the body and the arm. The style painters take the box and scale
// themselves, while the record and the modern lid are drawn in 400 x 400 design units under a
// scale set here. A small factory turns each style into a scene.
class BodyScene : public QWidget {
public:
    BodyScene(PlayerKind kind, bool dark, QWidget* parent)
        : QWidget(parent),
          _kind(kind),
          _dark(dark),
          _lcd({LcdColor::warm, true, false, [] { return qint64(187'000); }}, FrameClock::shared()) {
        // Has Qt fill the widget with the palette's Window colour before `paintEvent`, so the
        // painters need not draw a background.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, dark ? QColor(0x10, 0x14, 0x1B) : QColor(0xEE, 0xF1, 0xF5));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At 1100 x 720 the height allows 640. The modern player is limited by its width instead,
        // to 1100 / 1.9, about 579; the others stay at 640.
        const double side = std::min(height() - 80.0, _kind == PlayerKind::modern ? width() / 1.9 : width() - 80.0);
        // The modern player sits 40 from the left, which keeps the space to its right free; the
        // others are centred, at x = 230 for that size.
        p.translate((_kind == PlayerKind::modern ? 40 : (width() - side) / 2), (height() - side) / 2);
        const QSizeF box(side, side);
        // The glow colour is not passed to the painters but set through this call, so it is
        // cleared before they run.
        setCurrentGlowColor(std::nullopt);
        switch (_kind) {
        case PlayerKind::standard:
            StandardBasePainter{_dark, true, true, StdBody::auto_}.paint(p, box);
            PlayerMarks::standard(_dark).paint(p, box);
            record(p, box);
            ArmPainter{7.25, _dark, true, acc(_dark).base}.paint(p, box);
            break;
        case PlayerKind::wood:
            WoodBase{WoodColor::oak}.paint(p, box);
            record(p, box);
            ArmPainter{7.25, false, false, QColor::fromRgba(0xFF38B6FF)}.paint(p, box);
            break;
        case PlayerKind::modern:
            ModernShellPainter{ModernBody::yellow}.paint(p, box);
            record(p, box);
            ModernArmPainter{ModernBody::yellow, 18}.paint(p, box);
            p.save();
            p.scale(side / 400, side / 400);
            // `true` multiplies the lid's matrix onto the move and scale already in place; without
            // it they would be replaced and the lid would land in the wrong spot.
            p.setTransform(lidMatrix(0), true);
            ModernLidPainter{ModernBody::yellow, _dark, 0}.draw(p);
            _lcd.paint(p);
            PlayerMarks::modern(ModernBody::yellow).paint(p);
            p.restore();
            break;
        case PlayerKind::dj:
            DjBasePainter{DjFinish::black, true, _dark}.paint(p, box);
            PlayerMarks::dj(DjFinish::black).paint(p, box);
            record(p, box);
            DjControlsPainter{DjFinish::black, true, _dark}.paint(p, box);
            DjArmPainter{5, true, _dark}.paint(p, box);
            // Comes after the arm, so that it covers the arm where the two overlap.
            DjPivotPainter{DjFinish::black, true, _dark}.paint(p, box);
            break;
        default: break;
        }
    }

private:
    static void record(QPainter& p, QSizeF box) {
        p.save();
        // Maps design units to the box: with a side of 640, one unit becomes 1.6 pixels.
        p.scale(box.width() / 400, box.height() / 400);
        // A disc of radius 158 around (180, 206), which spans 22 to 338 across and 48 to 364 down.
        const QRectF rect(180 - 158, 206 - 158, 316, 316);
        QPainterPath disc;
        disc.addEllipse(rect);
        // A wide soft shadow, then a tight one. Both go under the disc, so only what reaches past
        // its edge is seen.
        dropShadow(p, disc, QColor(0, 0, 0, 0x61), QPointF(0, 10), 24);
        dropShadow(p, disc, QColor(0, 0, 0, 0x4D), QPointF(0, 2), 4);
        // The disc and its sheen paint from the origin, so the painter moves only now, after the
        // shadows have used the rectangle in place.
        p.translate(rect.topLeft());
        Disc{158, ArtworkLoader::placeholder()}.paint(p, rect.size());
        SheenPainter{}.paint(p, rect.size());
        p.restore();
    }

    PlayerKind _kind;
    bool _dark;
    // Its callback returns a constant, so the display does not depend on when the picture is
    // taken.
    ModernLcd _lcd;
};

Scene bodyScene(const char* name, int order, PlayerKind kind) {
    Scene scene;
    scene.name = QString::fromLatin1(name);
    scene.order = order;
    // `kind` is captured by value because the scene is built long after this function has
    // returned.
    scene.build = [kind](QWidget* window, const SceneContext& c) -> QWidget* {
        return new BodyScene(kind, c.dark, window);
    };
    return scene;
}

const bool registered = [] {
    addScene(bodyScene("player-standard", 200, PlayerKind::standard));
    addScene(bodyScene("player-modern", 201, PlayerKind::modern));
    addScene(bodyScene("player-wood", 202, PlayerKind::wood));
    addScene(bodyScene("player-dj", 203, PlayerKind::dj));
    return true;
}();

}  // namespace
}  // namespace orlun::shot
