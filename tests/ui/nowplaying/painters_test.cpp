/*
 * Checks the now-playing painters in two ways: a recording device lists the drawing operations for
 * exact geometry, and offscreen images are probed for colour at several pixel ratios. Painters are
 * plain values that draw themselves directly or through a shared layer cache, and the host
 * compares those values to decide on a repaint. The cache and the glow colour belong to the whole
 * process, so tests that count cache use clear it first, and glow changes are undone by a scope
 * guard.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "support/offscreen_render.h"
#include "support/recording_paint_device.h"
#include "ui/nowplaying/dotted_ring_painter.h"
#include "ui/nowplaying/glow_ring_painter.h"
#include "ui/nowplaying/groove_painter.h"
#include "ui/nowplaying/label_gloss_painter.h"
#include "ui/nowplaying/layer_cache.h"
#include "ui/nowplaying/painter_host.h"
#include "ui/nowplaying/sheen_painter.h"
#include "ui/nowplaying/sweep_gradient.h"
#include "ui/nowplaying/turntable_paint.h"

namespace orlun {
namespace {

using test::colorDistance;
using test::PaintOp;
using test::probe;
using test::RecordingPaintDevice;
using test::renderAt;
using test::renderPainter;

// Pixel ratios for the image tests. Probe points stay in logical units, so the same coordinates
// serve all three.
constexpr double dprs[] = {1, 2, 3};

// The plain QColor constructor for a QRgb drops the alpha byte; fromRgba keeps it, which the
// translucent colours here need.
QColor rgba(QRgb v) { return QColor::fromRgba(v); }

// Resets the process-wide glow colour around a test.
struct GlowColour {
    explicit GlowColour(std::optional<QColor> c) { setCurrentGlowColor(c); }
    // Runs on an early return from a failed ASSERT as well, so a colour cannot leak into the next
    // test.
    ~GlowColour() { setCurrentGlowColor(std::nullopt); }
};

double radiusOf(const PaintOp& op) { return op.rect.width() / 2; }

TEST(TurntablePainters, GrooveGeometry) {
    // The radii step by 2.3 from 0.35. With 69 grooves the last is 0.35 + 68 * 2.3 = 156.75, and
    // one more would be 159.05, past the edge at 158. For 188, 82 grooves end at 186.65 in the
    // same way.
    const struct {
        double radius;
        int grooves;
        double last, runOut;
    } cases[] = {{158, 69, 156.75, 68}, {188, 82, 186.65, 81}};
    for (const auto& c : cases) {
        EXPECT_EQ(GroovePainter::grooveCount(c.radius), c.grooves);
        EXPECT_DOUBLE_EQ(GroovePainter::runOutRadius(c.radius), c.runOut);

        RecordingPaintDevice dev(QSize(int(2 * c.radius), int(2 * c.radius)));
        QPainter p(&dev);
        GroovePainter{c.radius}.draw(p);
        p.end();
        const QList<PaintOp> ellipses = dev.engine().of(PaintOp::ellipseOp);
        // Vinyl, grooves, run-out disc, run-out edge.
        ASSERT_EQ(ellipses.size(), c.grooves + 3);
        EXPECT_DOUBLE_EQ(radiusOf(ellipses[0]), c.radius);
        EXPECT_EQ(ellipses[0].brush.style(), Qt::RadialGradientPattern);
        EXPECT_NEAR(radiusOf(ellipses[1]), 0.35, 1e-9);
        // Index 0 is the vinyl, so groove n sits at index n and the run-out parts follow at n + 1
        // and n + 2. The size check above keeps these indexes in range.
        EXPECT_NEAR(radiusOf(ellipses[c.grooves]), c.last, 1e-9);
        EXPECT_EQ(ellipses[1].pen.widthF(), 0.7);
        EXPECT_EQ(ellipses[1].pen.color(), rgba(0x0BFFFFFF));
        EXPECT_EQ(ellipses[1].rect.center(), QPointF(c.radius, c.radius));
        EXPECT_DOUBLE_EQ(radiusOf(ellipses[c.grooves + 1]), c.runOut);
        // The edge is stroked half a unit outside the disc it surrounds, at 68.5 for the smaller
        // record.
        EXPECT_DOUBLE_EQ(radiusOf(ellipses[c.grooves + 2]), c.runOut + 0.5);
        EXPECT_EQ(ellipses[c.grooves + 2].pen.color(), rgba(0x0DFFFFFF));
    }
}

TEST(TurntablePainters, GrooveLayerPixelsAndCache) {
    // Starts empty, so a layer left by an earlier test cannot stand in for one drawn here.
    LayerCache::shared().clear();
    const GroovePainter groove{158};
    for (double dpr : dprs) {
        SCOPED_TRACE(dpr);
        const QImage img = renderPainter(groove, dpr, QSizeF(316, 316));
        EXPECT_LE(colorDistance(probe(img, {158, 158}), rgba(0xFF191A1D)), 2);
        EXPECT_EQ(probe(img, {2, 2}).alpha(), 0);                       // outside the disc
        // 157.6 lies between the last groove at 156.75 and the edge at 158, so only the rim is
        // hit.
        EXPECT_GT(probe(img, {158 + 157.6, 158}).red(), 0x20);          // the lighter rim
        EXPECT_LT(probe(img, {158 + 140, 158}).red(), 0x14);            // dark grooves
    }
    // Painted through the cache: one picture over the box.
    RecordingPaintDevice dev(QSize(316, 316));
    QPainter p(&dev);
    groove.paint(p, QSizeF(316, 316));
    p.end();
    // Drawn directly, the record would take 69 + 3 = 72 ellipses; through the cache it is a single
    // picture.
    ASSERT_EQ(dev.ops().size(), 1);
    EXPECT_EQ(dev.ops()[0].kind, PaintOp::pixmapOp);
    EXPECT_NEAR(dev.ops()[0].rect.left(), 0, 1e-9);
    EXPECT_NEAR(dev.ops()[0].rect.width(), 317, 1e-9);  // grown to whole pixels
}

TEST(TurntablePainters, SpinningRecordDrawsFromTheCache) {
    LayerCache::shared().clear();
    LayerCache::shared().resetCounts();
    const GroovePainter groove{158};
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    for (int frame = 0; frame < 30; ++frame) {
        QPainter p(&img);
        // Moves to the record's centre, turns, then steps back by the radius, so the box spins
        // about its own middle. The angle differs in each frame, so a layer tied to the rotation
        // would miss every time.
        p.translate(180, 206);
        p.rotate(7.3 * (frame + 1));
        p.translate(-158, -158);
        groove.paint(p, QSizeF(316, 316));
        SheenPainter{}.paint(p, QSizeF(316, 316));
    }
    // Two painters over 30 frames make 60 paints: one miss each to build the layers, and 58 hits.
    EXPECT_EQ(LayerCache::shared().misses(), 2u);
    EXPECT_EQ(LayerCache::shared().hits(), 58u);
}

TEST(TurntablePainters, LabelGlossAndDottedRing) {
    RecordingPaintDevice dev;
    QPainter p(&dev);
    LabelGlossPainter{}.paint(p, QSizeF(117, 117));
    DottedRingPainter{}.paint(p, QSizeF(400, 400));
    p.end();
    const QList<PaintOp> ellipses = dev.engine().of(PaintOp::ellipseOp);
    // One gloss ring and 200 dots, recorded in the order in which they were painted.
    ASSERT_EQ(ellipses.size(), 201);
    // The 1.5 wide stroke is centred on its path, so the radius shrinks by half of it, from 58.5
    // to 57.75, to stay inside the box.
    EXPECT_DOUBLE_EQ(radiusOf(ellipses[0]), 117 / 2.0 - 0.75);
    EXPECT_EQ(ellipses[0].pen.widthF(), 1.5);
    EXPECT_EQ(ellipses[0].pen.color(), rgba(0x1F000000));
    const PaintOp& first = ellipses[1];
    EXPECT_DOUBLE_EQ(radiusOf(first), 1.5);
    EXPECT_EQ(first.brush.color(), rgba(0xCC93D0EC));
    EXPECT_NEAR(first.rect.center().x(), 394.5, 1e-9);
    EXPECT_NEAR(first.rect.center().y(), 200, 1e-9);
    // Then clockwise on screen: y grows below three o'clock.
    EXPECT_GT(ellipses[2].rect.center().y(), 200);
    // 200 dots stand 1.8 degrees apart. Index 51 is the fiftieth after the first, so 50 * 1.8 = 90
    // degrees: a quarter turn down to six o'clock, 194.5 below the centre.
    EXPECT_NEAR(ellipses[51].rect.center().x(), 200, 1e-9);
    EXPECT_NEAR(ellipses[51].rect.center().y(), 394.5, 1e-9);

    for (double dpr : dprs) {
        const QImage img = renderPainter(DottedRingPainter{}, dpr, QSizeF(400, 400));
        const QColor c = probe(img, {394.5, 200.2});
        EXPECT_LE(colorDistance(c, rgba(0xCC93D0EC)), 3) << dpr;
    }
}

// The ring is centred on (180, 206), not on the middle of the 400 box, and its line is probed at
// radius 174.75, to the right and at the top.
TEST(TurntablePainters, GlowRing) {
    LayerCache::shared().clear();
    for (double dpr : dprs) {
        SCOPED_TRACE(dpr);
        for (bool dark : {true, false}) {
            const QImage on = renderPainter(GlowRingPainter{dark, true}, dpr, QSizeF(400, 400));
            // The sharp line on top: accent light at full alpha.
            EXPECT_LE(colorDistance(probe(on, {180 + 174.75, 206}),
                                    rgba(dark ? 0xFF7FD6FF : 0xFF5CC2FF)),
                      2);
            EXPECT_LE(colorDistance(probe(on, {180, 206 - 174.75}),
                                    rgba(dark ? 0xFF7FD6FF : 0xFF5CC2FF)),
                      2);
            // Outside the line only the halo: the accent base.
            const QColor halo = probe(on, {180 + 183, 206});
            // At very low alpha the colour read back is too coarse to compare, and this alpha is
            // also a divisor further down.
            ASSERT_GT(halo.alpha(), 8);
            EXPECT_LE(colorDistance(QColor(halo.rgb()), rgba(0xFF38B6FF)), 16);
            // Paused: every part dims to 35 % at once.
            const QImage off = renderPainter(GlowRingPainter{dark, false}, dpr, QSizeF(400, 400));
            const QColor line = probe(off, {180 + 174.75, 206});
            // The line at 35 % lies over a halo of alpha h, which composes to 0.35 + 0.65 * h; for
            // h = 0.2 that is 0.48. The halo under the line can't be read, so a point just outside
            // it stands in, hence the wide tolerance.
            EXPECT_NEAR(line.alphaF(), 0.35 + (1 - 0.35) * probe(off, {180 + 178, 206}).alphaF(),
                        0.12);
            EXPECT_NEAR(probe(off, {180 + 183, 206}).alphaF() / halo.alphaF(), 0.35, 0.08);
        }
    }
    // A glow colour replaces the accents.
    GlowColour red(QColor(255, 0, 0));
    const QImage img = renderPainter(GlowRingPainter{true, true}, 1, QSizeF(400, 400));
    EXPECT_LE(colorDistance(probe(img, {180 + 174.75, 206}), towardWhite(QColor(255, 0, 0), 0.45)),
              2);
}

TEST(TurntablePainters, AccentsFollowTheGlowColour) {
    EXPECT_EQ(acc(true), (Acc{rgba(0xFF38B6FF), rgba(0xFF7FD6FF), rgba(0xFF5FC6FF),
                              rgba(0xFF7FD6FF)}));
    // The light theme has its own accent for the light and runner parts; a glow colour overrides
    // both themes.
    EXPECT_EQ(acc(false).light, rgba(0xFF5CC2FF));
    EXPECT_EQ(acc(false).runner, rgba(0xFF5CC2FF));
    GlowColour c(QColor::fromRgba(0x80000000));
    // Each part moves a fixed share towards opaque white. The light takes 0.45: 0.45 * 255 = 115
    // for the colour and 128 + 0.45 * 127 = 185 for alpha. The lamp fits a share of 0.25 and the
    // runner 0.12.
    const Acc a = acc(false);
    EXPECT_EQ(a.base, QColor::fromRgba(0x80000000));
    EXPECT_EQ(a.light, QColor(115, 115, 115, 185));  // alpha blends too
    EXPECT_EQ(a.lamp, QColor(64, 64, 64, 160));
    EXPECT_EQ(a.runner, QColor(31, 31, 31, 143));
}

TEST(TurntablePainters, InsetShadowBandIsAsWideAsTheOffset) {
    for (double dpr : dprs) {
        SCOPED_TRACE(dpr);
        // With no blur, an offset of 2 leaves a hard band from y = 10 to y = 12 along the top
        // inner edge. The probes sit just inside and just outside both of its borders.
        const QImage img = renderAt(dpr, QSizeF(120, 80), [](QPainter& p) {
            insetShadow(p, rrectPath(QRectF(10, 10, 100, 50), 0), Qt::black, QPointF(0, 2), 0);
        });
        EXPECT_EQ(probe(img, {50, 10.2}).alpha(), 255);
        EXPECT_EQ(probe(img, {50, 11.8}).alpha(), 255);
        EXPECT_EQ(probe(img, {50, 12.3}).alpha(), 0);
        EXPECT_EQ(probe(img, {50, 9.5}).alpha(), 0);  // clipped to the shape
        // Blurred, a negative offset shades the bottom inner edge softly.
        const QImage soft = renderAt(dpr, QSizeF(120, 80), [](QPainter& p) {
            insetShadow(p, rrectPath(QRectF(10, 10, 100, 50), 8), Qt::black, QPointF(0, -8), 18);
        });
        // The shape ends at y = 60, so 58 is in the shaded edge, 40 is nearer the middle and 62
        // must be cut off by the clip.
        EXPECT_GT(probe(soft, {60, 58}).alpha(), probe(soft, {60, 40}).alpha());
        EXPECT_EQ(probe(soft, {60, 62}).alpha(), 0);
    }
}

TEST(TurntablePainters, PlatterAndBodyGradient) {
    for (double dpr : dprs) {
        const QImage img = renderAt(dpr, QSizeF(400, 400), [](QPainter& p) {
            paintPlatter(p, QColor::fromRgba(0x66000000),
                         {BoxShadow{QColor::fromRgba(0x80000000), QPointF(0, 12), 30, 4}}, 4);
        });
        EXPECT_LE(colorDistance(probe(img, {180, 206}), rgba(0xFF2B2E34)), 2) << dpr;
        // Taking 168 as the platter's radius, offset and spread carry the shadow down to 206 + 168
        // + 12 + 4 = 390 even before the blur, so 384 is inside it.
        EXPECT_GT(probe(img, {180, 206 + 168 + 10}).alpha(), 0) << dpr;  // the shadow below
        EXPECT_EQ(probe(img, {180, 2}).alpha(), 0) << dpr;
    }
    const QLinearGradient g = lin160({Qt::white, Qt::black}, {0, 1});
    // The angle counts clockwise from twelve o'clock, so the direction is (sin, -cos). Going 196
    // back from the centre (200, 200) gives the start, about (132.96, 15.82), and 196 forward
    // gives the end.
    EXPECT_NEAR(g.start().x(), 200 - std::sin(160 * M_PI / 180) * 196, 1e-9);
    EXPECT_NEAR(g.start().y(), 200 + std::cos(160 * M_PI / 180) * 196, 1e-9);
    EXPECT_NEAR(g.finalStop().x(), 267.04, 0.01);
    EXPECT_NEAR(g.finalStop().y(), 384.18, 0.01);
}

TEST(TurntablePainters, SweepsRunClockwise) {
    // Red at the start, blue a quarter of the way: a quarter turn clockwise from three
    // o'clock is six o'clock on screen.
    const QGradientStops stops = {{0, Qt::red}, {0.25, Qt::blue}, {0.5, Qt::green},
                                  {1, Qt::red}};
    // Qt's conical gradients run counter-clockwise, so passing these stops straight to one would
    // put blue at twelve o'clock.
    const QImage img = renderAt(1, QSizeF(100, 100), [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 100, 100), clockwiseSweep({50, 50}, 0, stops));
    });
    EXPECT_LE(colorDistance(probe(img, {50, 95}), Qt::blue), 12);
    EXPECT_LE(colorDistance(probe(img, {5, 50}), Qt::green), 12);
    // The metal shader's first colour sits at its start angle from twelve o'clock.
    const QImage conic = renderAt(1, QSizeF(100, 100), [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 100, 100),
                   conicAt({0xFFFF0000, 0xFF0000FF, 0xFFFF0000}, {50, 50}, 90, 50));
    });
    EXPECT_LE(colorDistance(probe(conic, {5, 50}), Qt::blue), 12);   // opposite: the middle
    // The probe is about 2.5 degrees past the start at three o'clock, so red has barely begun to
    // fade. Run the other way round, the sweep would look alike here; the clockwise test above
    // settles the direction.
    EXPECT_GT(probe(conic, {95, 52}).red(), 220);                    // just past the start

    // The sheen: the bright reflection near eleven, nothing at three, shade at the bottom.
    for (double dpr : dprs) {
        SCOPED_TRACE(dpr);
        const QImage sheen = renderPainter(SheenPainter{}, dpr, QSizeF(316, 316));
        // Screen angles start at three o'clock and negative ones go up: -90 is twelve, so -116
        // lies 26 degrees before it, near eleven.
        const double a = -116 * M_PI / 180, r = 0.6 * 158;
        const QColor bright = probe(sheen, {158 + r * std::cos(a), 158 + r * std::sin(a)});
        EXPECT_NEAR(bright.alpha(), 0x2B, 6);
        EXPECT_GT(bright.red(), 240);
        EXPECT_LT(probe(sheen, {158 + r, 158}).alpha(), 8);
        const QColor shade = probe(sheen, {158, 312});
        EXPECT_GT(shade.alpha(), 60);
        EXPECT_LT(shade.red(), 60);
    }
}

TEST(TurntablePainters, HostRepaintsOnlyForAChangedPainter) {
    // setPainter reports whether the new value differs from the held one. A freshly built painter
    // with equal fields must count as unchanged, or each rebuild would cause a repaint.
    PainterHost<GlowRingPainter> host(GlowRingPainter{true, false});
    EXPECT_FALSE(host.setPainter(GlowRingPainter{true, false}));
    EXPECT_TRUE(host.setPainter(GlowRingPainter{true, true}));
    EXPECT_FALSE(host.setPainter(GlowRingPainter{true, true}));
    PainterHost<GroovePainter> record(GroovePainter{158});
    EXPECT_FALSE(record.setPainter(GroovePainter{158}));
    EXPECT_TRUE(record.setPainter(GroovePainter{188}));
}

}  // namespace
}  // namespace orlun
