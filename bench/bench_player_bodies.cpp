// Record player bodies: one frame of each style at 400 px and pixel ratio 2 (base, mark,
// arm at a new angle every frame, and for the modern player the lid with its display),
// drawn with the body's cached layers against the same frame with the layer cache emptied
// before it (every blur and gradient redrawn); prints the cache hits of the warm frames.

#include "bench_harness.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "widgets/frame_clock.h"
#include "ui/nowplaying/layer_cache.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/arm_painter.h"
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

using namespace orlun;

namespace {

// Selects which set of painters bodyFrame runs. main pairs each value with the name printed in the
// results.
enum class Style { standard, modern, wood, dj };

// Draws one whole body into the reused target. Only the arm angle depends on the frame number, so
// the other layers can come from the cache. The display is passed in because one object serves
// every modern frame.
void bodyFrame(QImage& target, Style style, int frame, ModernLcd& lcd) {
    // The image still holds the previous frame, and translucent layers would pile up on it without
    // this.
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF box(400, 400);
    // Runs from 0 to 59/60, then starts over. Frame 30 gives 0.5, so the standard arm stands at
    // -2.5 + 19.5 * 0.5 = 7.25.
    const double t = (frame % 60) / 60.0;
    switch (style) {
    case Style::standard:
        StandardBasePainter{true, true, true, StdBody::navy}.paint(p, box);
        PlayerMarks::standard(true).paint(p, box);
        ArmPainter{-2.5 + 19.5 * t, true, true, acc(true).base}.paint(p, box);
        break;
    case Style::wood:
        WoodBase{WoodColor::oak}.paint(p, box);
        ArmPainter{-2.5 + 19.5 * t, false, false, QColor::fromRgba(0xFF38B6FF)}.paint(p, box);
        break;
    case Style::dj:
        DjBasePainter{DjFinish::black, true, true}.paint(p, box);
        PlayerMarks::dj(DjFinish::black).paint(p, box);
        DjControlsPainter{DjFinish::black, true, true}.paint(p, box);
        DjArmPainter{-2 + 22 * t, true, true}.paint(p, box);
        DjPivotPainter{DjFinish::black, true, true}.paint(p, box);
        break;
    case Style::modern:
        ModernShellPainter{ModernBody::mint}.paint(p, box);
        ModernArmPainter{ModernBody::mint, 1 + 35 * t}.paint(p, box);
        // Combined with the current transform, not replacing it. Lid, display and marks are all
        // drawn in the lid's coordinates, so shell and arm must come before this line.
        p.setTransform(lidMatrix(0), true);
        ModernLidPainter{ModernBody::mint, true, 0}.draw(p);
        lcd.paint(p);
        PlayerMarks::modern(ModernBody::mint).paint(p);
        break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed. A value already
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The callback returns a constant, so the position handed to the display is the same in every
    // frame.
    ModernLcd lcd({LcdColor::warm, true, false, [] { return qint64(187'000); }}, FrameClock::shared());
    // At pixel ratio 2 this is 720 x 400 logical units, so the 400-unit box fills the full height.
    QImage frame(1440, 800, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    const struct {
        Style style;
        const char* name;
    } styles[] = {{Style::standard, "standard"}, {Style::modern, "modern"}, {Style::wood, "wood"}, {Style::dj, "dj"}};
    for (const auto& s : styles) {
        for (int run = 0; run < 3; ++run) {
            LayerCache::shared().clear();
            bodyFrame(frame, s.style, 0, lcd);
            // Frame 0 has just filled the emptied cache. Resetting here keeps its misses out of
            // the counts for the 30 warm frames.
            LayerCache::shared().resetCounts();
            for (int i = 1; i <= 30; ++i) bodyFrame(frame, s.style, i, lcd);
            std::printf("%s body: cache hits %llu, misses %llu over 30 warm frames\n", s.name,
                        static_cast<unsigned long long>(LayerCache::shared().hits()),
                        static_cast<unsigned long long>(LayerCache::shared().misses()));
            // Shared by both sides, so no two successive frames have the same arm angle.
            int n = 0;
            const auto c = bench::compare([&] { bodyFrame(frame, s.style, ++n, lcd); },
                                          [&] {
                                              // Emptying is part of the measured time. The frame
                                              // drawn next fills the cache again, so a cached
                                              // frame that follows starts warm.
                                              LayerCache::shared().clear();
                                              bodyFrame(frame, s.style, ++n, lcd);
                                          });
            const QByteArray name = QByteArray(s.name) + " body frame, cached layers vs layers redrawn";
            // The limit is candidate over baseline: a cached frame may take at most a fifth of a
            // redrawn one, such as 1 ms against 5 ms.
            bench::report(name.constData(), c, 0.2);
        }
    }
    return 0;
}
