// The spinning turntable: one frame of each player style turning with the song (the spin
// and arm ticks and the whole player drawn over its cleared area) in a 1600 x 1000 window
// at pixel ratio 2, against the floor of the same frame: clearing the same area and drawing
// the record's cached pixmap turned by the same angle. Goal: at most 3x and under 4 ms.
// Arguments name the styles to measure (standard modern wood dj none); none given, all.

#include "bench_harness.h"
#include "bench_turned_record.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

#include "support/manual_frames.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/turntables/record_sprite.h"
#include "ui/turntables/turntable.h"

using namespace orlun;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::ManualFrames frames;
    QImage window(3200, 2000, QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(2);
    window.fill(Qt::black);
    const double size = 400;
    const QPointF square(200, 300);

    const struct {
        PlayerKind kind;
        const char* name;
    } kinds[] = {{PlayerKind::standard, "standard"}, {PlayerKind::modern, "modern"},
                 {PlayerKind::wood, "wood"}, {PlayerKind::dj, "dj"}, {PlayerKind::none, "none"}};
    const QStringList wanted = app.arguments().mid(1);
    for (const auto& k : kinds) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(k.name))) continue;
        TurntableConfig cfg;
        cfg.look.kind = k.kind;
        cfg.size = size;
        cfg.playing = true;
        cfg.progress = [] { return 0.4; };
        cfg.position = [] { return qint64(61'000); };
        Turntable tt(nullptr, cfg, frames.frames());
        tt.placeSquare(square);
        const QRectF area = QRectF(tt.geometry());
        RecordSprite sprite;
        const TurntableGeom geom = TurntableGeom::of(k.kind);
        const QRectF recordBox(square + geom.box().topLeft() * (size / 400),
                               geom.box().size() * (size / 400));
        for (int run = 0; run < 3; ++run) {
            const auto c = bench::compare(
                [&] {
                    frames.frame();
                    QPainter p(&window);
                    p.setCompositionMode(QPainter::CompositionMode_Source);
                    p.fillRect(area, Qt::transparent);
                    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.translate(square);
                    tt.paintScene(p);
                },
                [&] {
                    QPainter p(&window);
                    p.setCompositionMode(QPainter::CompositionMode_Source);
                    p.fillRect(area, Qt::transparent);
                    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    p.setRenderHint(QPainter::Antialiasing);
                    bench::drawTurnedRecord(p, sprite, recordBox, tt.recordAngle());
                },
                31);
            const QByteArray name =
                QByteArray(k.name) + " turntable frame vs the turned record pixmap alone";
            bench::report(name.constData(), c, 3.0);
            std::printf("  %s frame: %.3f ms (goal < 4 ms)\n", k.name, c.candidate * 1e3);
        }
    }
    return 0;
}
