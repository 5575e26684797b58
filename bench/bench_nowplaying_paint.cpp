// Now-playing painters: the Gaussian blur of a glow layer at sigma 30 over 860 x 860 px
// against QGraphicsBlurEffect blurring the same image (blur radius 3 sigma, the same spread)
// into the same target, and a spinning record's frames drawn with the layer cache against
// the same frames with the cache emptied before each one; prints the cache hit rate after
// the first frame.

#include "bench_harness.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "ui/nowplaying/gaussian_blur.h"
#include "ui/nowplaying/glow_ring_painter.h"
#include "ui/nowplaying/groove_painter.h"
#include "ui/nowplaying/layer_cache.h"
#include "ui/nowplaying/sheen_painter.h"
#include "ui/nowplaying/turntable_paint.h"

using namespace orlun;

namespace {

QImage glowSource(int side) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF38B6FF), 5));
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), side * 0.4, side * 0.4);
    return img;
}

// One frame of a spinning standard record at 400 px, pixel ratio 2.
void spinFrame(QImage& target, int frame) {
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    paintPlatter(p, QColor::fromRgba(0x8C000000),
                 {BoxShadow{QColor::fromRgba(0x73000000), QPointF(0, 14), 34, 0}}, 6);
    GlowRingPainter{true, true}.paint(p, QSizeF(400, 400));
    p.save();
    p.translate(180, 206);
    p.rotate(frame * 360.0 / 112.5);  // one turn in 1.8 s at 16 ms a frame
    p.translate(-158, -158);
    GroovePainter{158}.paint(p, QSizeF(316, 316));
    p.restore();
    p.translate(22, 48);
    SheenPainter{}.paint(p, QSizeF(316, 316));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QImage source = glowSource(860);
    QImage target(860, 860, QImage::Format_ARGB32_Premultiplied);
    QGraphicsScene scene(0, 0, 860, 860);
    auto* item = scene.addPixmap(QPixmap::fromImage(source));
    auto* effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(90);
    item->setGraphicsEffect(effect);
    quint64 sink = 0;
    for (int run = 0; run < 3; ++run) {
        const auto blur = bench::compare(
            [&] {
                target.fill(Qt::transparent);
                QPainter p(&target);
                p.drawImage(0, 0, gaussianBlurFast(source, 30));
                p.end();
                sink += target.pixel(430, 430);
            },
            [&] {
                target.fill(Qt::transparent);
                QPainter p(&target);
                scene.render(&p, QRectF(0, 0, 860, 860), QRectF(0, 0, 860, 860));
                p.end();
                sink += target.pixel(430, 430);
            },
            9);
        bench::report("blur sigma 30, 860 x 860 vs QGraphicsBlurEffect radius 90", blur, 1.0);
    }

    QImage frame(800, 800, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    for (int run = 0; run < 3; ++run) {
        LayerCache::shared().clear();
        LayerCache::shared().resetCounts();
        spinFrame(frame, 0);
        const quint64 firstMisses = LayerCache::shared().misses();
        LayerCache::shared().resetCounts();
        for (int i = 1; i <= 120; ++i) spinFrame(frame, i);
        const double lookups = double(LayerCache::shared().hits() + LayerCache::shared().misses());
        std::printf("spinning record: %llu layers made in the first frame; hit rate over the "
                    "next 120 frames %.1f %% (%llu misses, goal 100 %%)\n",
                    static_cast<unsigned long long>(firstMisses),
                    100.0 * double(LayerCache::shared().hits()) / lookups,
                    static_cast<unsigned long long>(LayerCache::shared().misses()));
        int n = 0;
        const auto spin = bench::compare([&] { spinFrame(frame, ++n); },
                                         [&] {
                                             LayerCache::shared().clear();
                                             spinFrame(frame, ++n);
                                         });
        bench::report("spinning record frame, cached layers vs layers redrawn", spin, 0.2);
    }
    return sink == 1 ? 1 : 0;
}
