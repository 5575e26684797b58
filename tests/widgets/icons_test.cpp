/*
 * Renders icons and the logo into images and inspects their pixels, so no reference pictures are
 * needed. The checks count pixels near an expected colour, or read alpha values at chosen points.
 * Glow is tested both as a widget setting that follows the theme and as paint that reaches past
 * the icon's square.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "widgets/desk_icons.h"
#include "widgets/logo_view.h"
#include "widgets/or_icon.h"
#include "support/themed_window.h"

namespace orlun {
namespace {

TEST(Icons, EveryIconDrawsInItsColourOnBothPalettes) {
    const auto all = DeskIcons::all();
    ASSERT_EQ(all.size(), 40);
    // Collects the SVG sources themselves, so one drawing used under two names would bring the
    // count below 40.
    QSet<QString> distinct;
    for (const auto& [name, svg] : all) {
        distinct.insert(*svg);
        for (const OrPalette* pal : {&OrPalette::light(), &OrPalette::dark()}) {
            const QImage img = renderIcon(*svg, 24, pal->text);
            EXPECT_GT(test::countNear(img, pal->text, 30), 8) << name.toStdString();
        }
    }
    EXPECT_EQ(distinct.size(), 40);
    EXPECT_EQ(DeskIcons::gear(), OrIcons::gear());
    for (const QString* svg : {&OrIcons::play(), &OrIcons::pause(), &OrIcons::close()}) {
        EXPECT_GT(test::countNear(renderIcon(*svg, 24, Qt::red), Qt::red, 30), 8);
    }
}

TEST(Icons, VectorDrawingStaysSharpAtEachSize) {
    // At 40 px a stroke of width 2 on the 24 grid is over 3 px wide: its core pixels are fully
    // opaque, which an upscaled 12 px picture would not give.
    for (int px : {12, 40}) {
        const QImage img = renderIcon(DeskIcons::x(), px, Qt::black);
        int opaque = 0, inked = 0;
        for (int y = 0; y < px; ++y) {
            for (int x = 0; x < px; ++x) {
                opaque += qAlpha(img.pixel(x, y)) == 255;
                inked += qAlpha(img.pixel(x, y)) > 0;
            }
        }
        // At 12 px the same stroke is just 1 px wide (2 * 12 / 24), and antialiasing can leave it
        // without fully opaque pixels, so the opaque count is checked at 40 px alone.
        if (px == 40) {
            EXPECT_GT(opaque, 60);
        }
        EXPECT_GT(inked, px);
    }
}

TEST(Icons, GlowFollowsThePaletteWhenUnset) {
    test::ThemedWindow w({100, 100}, true);
    auto* unset = new OrIcon(DeskIcons::note(), 24, Qt::white, std::nullopt, w.window.get());
    auto* off = new OrIcon(DeskIcons::note(), 24, Qt::white, false, w.window.get());
    EXPECT_TRUE(unset->glowing());
    EXPECT_FALSE(off->glowing());
    // The icon with no glow setting must read the theme again after it was built; an answer stored
    // in the constructor would still be true here.
    w.theme->setDark(false);
    EXPECT_FALSE(unset->glowing());

    // The glow spreads a blue halo past the icon's strokes.
    auto halo = [](bool glow) {
        QImage img = test::transparentImage({64, 64});
        QPainter p(&img);
        p.translate(20, 20);
        IconPainter{DeskIcons::x(), 24, Qt::white, glow}.paint(p);
        p.end();
        // The icon covers x from 20 to 44, so x = 17 lies 3 px to its left and can get ink from
        // the glow alone.
        return qAlpha(img.pixel(17, 24));  // outside the 24 px square
    };
    EXPECT_EQ(halo(false), 0);
    EXPECT_GT(halo(true), 0);
}

TEST(Icons, LogoAndAppIcon) {
    EXPECT_NEAR(LogoView::widthFor(1351), 1024, 1e-9);
    // 210 is 0.42 of 500. At that rate 100 would give 42 and 2000 would give 840, so the outer
    // cases show the limits of 120 and 320.
    EXPECT_DOUBLE_EQ(LogoView::splashHeight(100), 120);
    EXPECT_DOUBLE_EQ(LogoView::splashHeight(500), 210);
    EXPECT_DOUBLE_EQ(LogoView::splashHeight(2000), 320);
    const QImage icon = appIconImage(32);
    EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
    LogoView logo(100);
    EXPECT_EQ(logo.accessibleName(), "Orlun Player");
}

}  // namespace
}  // namespace orlun
