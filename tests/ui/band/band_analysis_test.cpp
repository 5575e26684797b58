// The spectrum's band analysis shared by the level meter and the effect ring, and how each
// maps the bands onto its bars and spokes.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <QPainter>

#include "band_fixture.h"
#include "support/offscreen_render.h"
#include "ui/band/band_analysis.h"
#include "ui/band/meter_glow.h"
#include "ui/band/meter_painter.h"
#include "ui/band/radial_bars.h"
#include "ui/nowplaying/gaussian_blur.h"

namespace orlun {
namespace {

QVector<float> frameOf(int bins, float value) { return QVector<float>(bins, value); }

TEST(BandAnalysisTest, BandsCoverTheirBinsOnALogScale) {
    struct Case {
        int band, bands, bins, first, end;
    };
    // 40 Hz x 400^(i/N) .. 40 Hz x 400^((i+1)/N) over bins of 22050 / n Hz.
    const Case cases[] = {
        {0, 36, 1024, 1, 3},      // 40..47 Hz
        {1, 36, 1024, 2, 3},      // neighbouring low bands share bin 2
        {35, 36, 1024, 629, 744}, // 13.6..16 kHz
        {0, 4, 1024, 1, 9},       // 40..179 Hz
        {3, 4, 1024, 166, 744},
        {0, 36, 1, 0, 1},         // one bin: every band reads it
        {35, 36, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const auto b = BandAnalysis::binsOf(c.band, c.bands, c.bins);
        EXPECT_EQ(b.first, c.first) << c.band << "/" << c.bands << " of " << c.bins;
        EXPECT_EQ(b.end, c.end) << c.band << "/" << c.bands << " of " << c.bins;
    }
}

TEST(BandAnalysisTest, QuietBandsStayDownAndLoudOnesRiseFastFallSlowly) {
    BandAnalysis a(4);
    const QVector<float> quiet = frameOf(1024, 0.019f);
    for (int i = 0; i < 120; ++i) a.step(1.0 / 60, true, &quiet);
    for (double v : a.level()) EXPECT_EQ(v, 0.0);

    // A loud steady band: the first frame lifts the peak; the floor follows slowly, so the
    // target is 0.75 x norm + 0.25 x t.
    const QVector<float> loud = frameOf(1024, 0.8f);
    for (int i = 0; i < 24; ++i) a.step(1.0 / 60, true, &loud);  // 0.4 s
    const double risen = a.level()[0];
    EXPECT_GT(risen, 0.6);
    EXPECT_LE(risen, 1.0);

    // Inactive: targets 0, the peak and floor stay as they were.
    const double peak = a.peak()[0], floor = a.floor()[0];
    for (int i = 0; i < 24; ++i) a.step(1.0 / 60, false, &loud);  // 0.4 s of falling
    EXPECT_EQ(a.peak()[0], peak);
    EXPECT_EQ(a.floor()[0], floor);
    // Falling: 1 - 0.08^0.4 of the gap in 0.4 s, about 64 %.
    EXPECT_NEAR(a.level()[0], risen * std::pow(0.08, 0.4), 0.01);
}

TEST(BandAnalysisTest, SteadyLowNoiseIsNormalisedOverAtLeastTheMinimumSpan) {
    BandAnalysis a(1);
    const QVector<float> noise = frameOf(64, 0.05f);
    // After the floor has settled on the noise, the band shows about 0.25 x t.
    for (int i = 0; i < 60 * 30; ++i) a.step(1.0 / 60, true, &noise);
    EXPECT_NEAR(a.floor()[0], 0.05, 1e-3);
    EXPECT_NEAR(a.level()[0], 0.25 * 0.05, 2e-3);
    // A still band reports no change; a clamped long pause moves as much as 0.1 s.
    EXPECT_FALSE(a.step(1.0 / 60, true, &noise));
    BandAnalysis b(1);
    const QVector<float> loud = frameOf(64, 1.0f);
    b.step(5.0, true, &loud);
    EXPECT_NEAR(b.level()[0], 1 - std::pow(0.0005, 0.1), 1e-9);
}

TEST(BandAnalysisTest, NoFrameOrAnEmptyFrameGivesRestingTargets) {
    BandAnalysis a(3);
    const QVector<float> empty;
    EXPECT_FALSE(a.step(0.016, true, nullptr));
    EXPECT_FALSE(a.step(0.016, true, &empty));
    for (double v : a.level()) EXPECT_EQ(v, 0.0);
}

TEST(MeterPainterTest, BarsShowTheBandsMirroredAboutTheCentre) {
    auto bandsOf = [](int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(MeterPainter::bandOf(i, count));
        return out;
    };
    EXPECT_EQ(bandsOf(8), (std::vector<int>{3, 2, 1, 0, 0, 1, 2, 3}));
    EXPECT_EQ(bandsOf(9), (std::vector<int>{4, 3, 2, 1, 0, 1, 2, 3, 4}));
}

TEST(MeterPainterTest, BarHeightsRunFromRestToFullAndTaperTowardTheEnds) {
    const int count = 21;
    const QSizeF area(147, 24);
    MeterPainter rest{count, std::vector<double>(11, 0.0), true, std::nullopt};
    MeterPainter full{count, std::vector<double>(11, 1.0), true, std::nullopt};
    for (int i = 0; i < count; ++i) {
        const double g = MeterPainter::shapeOf(i, count);
        EXPECT_NEAR(rest.barRect(i, area).height(), std::max(0.35 * g * 24, 4.0), 1e-9) << i;
        EXPECT_NEAR(full.barRect(i, area).height(), (0.6 + 0.4 * g) * 24, 1e-9) << i;
        const QRectF r = rest.barRect(i, area);
        EXPECT_NEAR(r.center().x(), 147.0 / count * (i + 0.5), 1e-9);
        EXPECT_NEAR(r.center().y(), 12, 1e-9);
        EXPECT_EQ(r.width(), 3);
    }
    const double lo = 0.18 + 0.82 * std::exp(-2.2) * 0.55, hi = 0.18 + 0.82 * std::exp(-2.2);
    for (int end : {0, count - 1}) {
        EXPECT_GE(MeterPainter::shapeOf(end, count), lo - 1e-12);
        EXPECT_LE(MeterPainter::shapeOf(end, count), hi + 1e-12);
    }
}

// The meter's bars in `color` on a transparent layer reaching 10 px past the area, as the
// meter lays them out.
constexpr int pad = 10;
QImage barsLayer(const MeterPainter& meter, double dpr, QSizeF area, QRgb color) {
    QImage layer(int(std::ceil((area.width() + 2 * pad) * dpr)), int(std::ceil((area.height() + 2 * pad) * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.setPen(Qt::NoPen);
    lp.setBrush(QColor::fromRgba(color));
    lp.translate(pad, pad);
    for (int i = 0; i < meter.count; ++i) lp.drawRoundedRect(meter.barRect(i, area), 1.5, 1.5);
    return layer;
}

// The meter's dark picture drawn the long way: the bars drawn in the glow's colour, every
// channel blurred with a sigma of 3 px, then the bars drawn solid over it.
QImage meterTheLongWay(const MeterPainter& meter, double dpr, QSizeF area, QRgb glow, QRgb bar) {
    return test::renderAt(dpr, area, [&](QPainter& p) {
        const QImage layer = barsLayer(meter, dpr, area, glow);
        QImage blurred = gaussianBlurFast(layer, 3.0 * dpr);
        blurred.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(-pad, -pad), blurred);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(bar));
        for (int i = 0; i < meter.count; ++i) p.drawRoundedRect(meter.barRect(i, area), 1.5, 1.5);
    });
}

TEST(MeterPainterTest, TheGlowMatchesTheFullSizeBlurOfTheBars) {
    // The glow is the bars' layer blurred with a sigma of 3 px: drawn the long way and the
    // way the meter draws it, for the palette's colours and a chosen one.
    const int count = 40;
    const QSizeF area(280, 24);
    std::vector<double> levels;
    for (int i = 0; i < 20; ++i) levels.push_back(std::fmod(i * 0.37, 1.0));
    // A translucent colour is rounded once more (the bars' layer is laid at its alpha).
    struct Case { std::optional<QColor> color; QRgb glow, bar; int within; };
    for (const Case& c : {Case{std::nullopt, 0xB35FD0FF, 0xFF5FD0FF, 1}, Case{QColor(0xFFE05090), 0xB3E05090, 0xFFE05090, 1},
                          Case{QColor::fromRgba(0xCC40E070), 0xB340E070, 0xCC40E070, 2}}) {
        const MeterPainter meter{count, levels, true, c.color};
        for (double dpr : {1.0, 2.0}) {
            const QImage shown = test::renderPainter(meter, dpr, area);
            const QImage reference = meterTheLongWay(meter, dpr, area, c.glow, c.bar);
            EXPECT_LE(test::largestDifference(shown, reference), c.within) << "at ratio " << dpr << " for " << std::hex << c.bar;
            // Between two bars, above them, the glow is there.
            EXPECT_GT(test::probe(shown, {7, 4}).alpha(), 0) << dpr;
        }
    }
}

// The meter's dark picture as it was drawn before its glow was kept: the bars opaque in a
// layer, the glow the colour at the alpha of the layer's full blur, laid under the layer.
QImage meterFromTheFullBlur(const MeterPainter& meter, double dpr, QSizeF area, QRgb glow, QRgb bar) {
    return test::renderAt(dpr, area, [&](QPainter& p) {
        const QImage layer = barsLayer(meter, dpr, area, qRgb(qRed(bar), qGreen(bar), qBlue(bar)));
        const QImage blurred = gaussianBlurFast(layer, 3.0 * dpr);
        QImage shade(layer.size(), QImage::Format_ARGB32_Premultiplied);
        shade.setDevicePixelRatio(dpr);
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                const int a = int(std::lround(qAlpha(blurred.pixel(x, y)) * qAlpha(glow) / 255.0));
                shade.setPixel(x, y, qPremultiply(qRgba(qRed(glow), qGreen(glow), qBlue(glow), a)));
            }
        }
        p.drawImage(QPointF(-pad, -pad), shade);
        p.setOpacity(qAlpha(bar) / 255.0);
        p.drawImage(QPointF(-pad, -pad), layer);
    });
}

TEST(MeterPainterTest, AViewsKeptGlowPaintsEveryStateAsTheFullBlurDoes) {
    // One kept layer and glow through a run of meter states, as a view paints frame after
    // frame: each picture is within one level of the one the layer's full blur gives, so
    // the faster alpha blur changes nothing and nothing of an earlier frame (taller bars, a
    // larger strip, another ratio) is left in a later one.
    std::vector<double> mixed, peak(20, 0.0);
    for (int i = 0; i < 20; ++i) mixed.push_back(std::fmod(i * 0.37, 1.0));
    peak[0] = 1.0;
    struct State { int count; QSizeF area; std::vector<double> levels; std::optional<QColor> color; double dpr; };
    const std::optional<QColor> none, rose = QColor(0xFFE05090);
    const State states[] = {
        {40, {280, 24}, std::vector<double>(20, 1.0), none, 2},  // every band full
        {40, {280, 24}, std::vector<double>(20, 0.0), none, 2},  // at rest, right after
        {40, {280, 24}, peak, none, 2},                          // one peak in the middle
        {57, {400, 40}, mixed, rose, 2},                         // the large view's strip
        {8, {60, 24}, std::vector<double>(4, 1.0), none, 1},     // the fewest bars, smaller
        {9, {63, 24}, mixed, rose, 1},                           // an odd count
        {40, {280, 24}, mixed, none, 1},
        {207, {1450, 24}, mixed, none, 2},                       // the wide band's strip
        {207, {1450, 24}, std::vector<double>(104, 0.0), rose, 2},
    };
    MeterGlow kept;
    for (const State& s : states) {
        const MeterPainter meter{s.count, s.levels, true, s.color};
        const QImage shown = test::renderAt(s.dpr, s.area, [&](QPainter& p) { meter.paint(p, s.area, kept); });
        const QRgb bar = s.color ? s.color->rgba() : 0xFF5FD0FF;
        const QRgb glow = (bar & 0x00FFFFFF) | 0xB3000000;
        EXPECT_LE(test::largestDifference(shown, meterFromTheFullBlur(meter, s.dpr, s.area, glow, bar)), 1)
            << s.count << " bars in " << s.area.width() << "x" << s.area.height() << " at ratio " << s.dpr;
    }
}

TEST(MeterGlowTest, TheAlphaBlurMatchesTheFullBlurAtAnySizeAndSigma) {
    // Shapes narrower and lower than the boxes, and a sigma of none.
    struct Case { int w, h; double sigma; int from = 0, to = 1 << 20; };  // rows [from, to) drawn on
    // Rows of any length against the eight-at-a-time running totals; the widest boxes the
    // full blur runs unreduced. Then blank rows around what is drawn, as in the meter's
    // layer (a strip in the middle, one row at either edge, a strip lower than the boxes,
    // nothing at all): the blur spreads into them exactly as into any other.
    for (const Case& c : {Case{1, 1, 3}, Case{5, 40, 6}, Case{40, 3, 6}, Case{64, 48, 2}, Case{64, 48, 6}, Case{30, 20, 0},
                          Case{203, 9, 6}, Case{37, 29, 1}, Case{50, 50, 7.9}, Case{70, 88, 6, 30, 58},
                          Case{70, 60, 6, 0, 1}, Case{70, 60, 6, 59, 60}, Case{70, 60, 3, 40, 42},
                          Case{33, 50, 7.9, 20, 24}, Case{40, 30, 6, 0, 0}, Case{40, 30, 0, 10, 12}}) {
        QImage layer(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        for (int y = std::max(c.from, 0); y < std::min(c.to, c.h); ++y) {
            for (int x = 0; x < c.w; ++x) {
                if ((x * 7 + y * 3) % 5 < 2) layer.setPixel(x, y, qPremultiply(qRgba(95, 208, 255, (x * 37 + y * 11) % 256)));
            }
        }
        const std::vector<uint8_t> alpha = blurredAlpha(layer, c.sigma);
        const QImage full = gaussianBlurFast(layer, c.sigma);
        ASSERT_EQ(alpha.size(), size_t(c.w * c.h));
        int most = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) most = std::max(most, std::abs(int(alpha[size_t(y * c.w + x)]) - qAlpha(full.pixel(x, y))));
        }
        EXPECT_EQ(most, 0) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

TEST(RadialBarsTest, SpokesMirrorTheBandsAndRestAtTheirShortLength) {
    EXPECT_EQ(RadialGeometry::bandOf(0), 0);
    EXPECT_EQ(RadialGeometry::bandOf(36), 35);
    const RadialGeometry rest = RadialGeometry::of({200, 160}, std::vector<double>(36, 0.0));
    const double outer = 160 / 2.0 - 6, inner = 0.55 * outer;
    EXPECT_DOUBLE_EQ(rest.inner, inner);
    EXPECT_DOUBLE_EQ(rest.stroke, M_PI * inner / 72);
    for (int k = 1; k < 72; ++k) {
        EXPECT_EQ(RadialGeometry::bandOf(k), RadialGeometry::bandOf(72 - k)) << k;
        const double j = RadialGeometry::jitterOf(k);
        EXPECT_NEAR(rest.lengths[size_t(k)], (0.06 + 0.094 * j) * (outer - inner), 1e-9);
        EXPECT_EQ(rest.opacities[size_t(k)], 0.5);
    }
    std::vector<double> levels(36, 0.0);
    levels[5] = 1.0;
    const RadialGeometry lit = RadialGeometry::of({200, 160}, levels);
    for (int k = 0; k < 72; ++k) {
        EXPECT_EQ(lit.opacities[size_t(k)], RadialGeometry::bandOf(k) == 5 ? 1.0 : 0.5) << k;
    }
}

TEST(RadialBarsTest, ATintMakesDarkerCentreAndLighterOuterColours) {
    const std::array<QColor, 3> pal{QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9)};
    const QColor glow = QColor::fromRgba(0x5938B6FF);
    const RadialColors none = RadialColors::of(pal, glow, std::nullopt);
    EXPECT_EQ(none.bars, (QList<QColor>{pal[0], pal[1], pal[2]}));
    const RadialColors tinted = RadialColors::of(pal, glow, QColor(200, 100, 40));
    EXPECT_EQ(tinted.bars[0], QColor(150, 75, 30));
    EXPECT_EQ(tinted.bars[1], QColor(200, 100, 40));
    EXPECT_EQ(tinted.bars[2], QColor(228, 178, 148));
    EXPECT_EQ(tinted.glow, QColor(200, 100, 40, 0x59));
}

}  // namespace
}  // namespace orlun
