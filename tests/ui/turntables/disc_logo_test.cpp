/*
 * Checks how the record and the logo are drawn, by rendering them off screen and probing single
 * pixels, and by reading the SVG text the logo is made from. The record tests cover the label's
 * size and place, the comparison that decides on a repaint, and the placeholder picture. The logo
 * tests go from geometry through the choice of colours to the finished marks of the players. Pixel
 * checks that matter for sharpness run at dpr 1 and 2, with probe points given in logical pixels.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>

#include "support/offscreen_render.h"
#include "ui/nowplaying/artwork_loader.h"
#include "ui/nowplaying/turntable_paint.h"
#include "ui/turntables/disc.h"
#include "ui/turntables/logo.h"
#include "ui/turntables/player_marks.h"
#include "ui/turntables/record_disc.h"
#include "ui/turntables/wood_base.h"

namespace orlun {
namespace {

using test::colorDistance;
using test::probe;
using test::renderAt;

// Each call makes an image with data of its own, so two calls with one colour are equal in pixels
// but are not the same image.
QImage solid(QColor c) {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

TEST(Disc, LabelCoversTheMiddleOverTheGrooves) {
    // Takes the record's radius and gives the label's diameter. Both values agree with 0.74 of the
    // radius: 116.92 rounds to 117 and 139.12 to 139.
    EXPECT_EQ(Disc::labelDiameter(158), 117);
    EXPECT_EQ(Disc::labelDiameter(188), 139);
    for (double dpr : {1.0, 2.0}) {
        // The canvas is twice the radius wide, so the record touches its edges, and the corner
        // probe (2, 2) lies about 221 from the centre, well beyond 158.
        const Disc disc{158, solid(QColor(255, 0, 0))};
        const QImage img = renderAt(dpr, QSizeF(316, 316), [&](QPainter& p) {
            disc.paint(p, QSizeF(316, 316));
        });
        // Inside the label: the picture; just outside it (radius 58.5 + 4): vinyl.
        EXPECT_LE(colorDistance(probe(img, QPointF(158 + 40, 158)), QColor(255, 0, 0)), 40);
        // Only an upper limit for red is checked, since the grooves make the vinyl's exact colour
        // vary; full alpha shows that the record itself is opaque here.
        const QColor vinyl = probe(img, QPointF(158 + 63, 158));
        EXPECT_LT(vinyl.red(), 60);
        EXPECT_EQ(vinyl.alpha(), 255);
        // Outside the record: nothing.
        EXPECT_EQ(probe(img, QPointF(2, 2)).alpha(), 0);
    }
}

TEST(Disc, RepaintsOnlyForANewPictureOrRadius) {
    const QImage a = solid(Qt::red);
    EXPECT_EQ((Disc{158, a}), (Disc{158, a}));
    EXPECT_NE((Disc{158, a}), (Disc{188, a}));
    // Equal pixels in another image still count as a new picture, so the comparison goes by the
    // image's identity and not by its contents. Copies of one QImage share their data and stay
    // equal, as the first check shows.
    EXPECT_NE((Disc{158, a}), (Disc{158, solid(Qt::red)}));
}

TEST(RecordDisc, ShowsThePlaceholderWithoutATrack) {
    RecordDisc disc(nullptr, std::nullopt, 110);
    EXPECT_EQ(disc.size(), QSize(110, 110));
    EXPECT_TRUE(disc.loader().isPlaceholder());
    const QImage img = renderAt(2, QSizeF(110, 110), [&](QPainter& p) { disc.render(&p); });
    // The label's centre shows the placeholder, not the vinyl.
    const QColor centre = probe(img, QPointF(55, 55));
    const QImage& art = ArtworkLoader::placeholder();
    const QColor artCentre = art.pixelColor(art.width() / 2, art.height() / 2);
    EXPECT_LE(colorDistance(centre, artCentre), 60);
}

TEST(Logo, GeometryAndSvgFormsOfColours) {
    Logo logo;
    logo.x = 378;
    logo.y = 300;
    logo.length = 76;
    logo.vertical = true;
    // The view box is 188 x 28, so a length of 76 gives 76 * 28 / 188 = 11.32. A vertical mark is
    // centred on x, half of that height to each side, and runs down from y.
    EXPECT_NEAR(logo.height(), 11.32, 0.005);
    const QRectF box = logo.bounds();
    EXPECT_NEAR(box.left(), 378 - 5.66, 0.005);
    EXPECT_NEAR(box.right(), 378 + 5.66, 0.005);
    EXPECT_DOUBLE_EQ(box.top(), 300);
    EXPECT_DOUBLE_EQ(box.bottom(), 376);

    // The hex form has no place for alpha, so the opacity is written as a separate attribute with
    // three decimals.
    EXPECT_EQ(Logo::fillOf(QColor(0, 0, 0)), "fill=\"#000000\" fill-opacity=\"1.000\"");
    QColor c(0x12, 0x03, 0xAB);
    c.setAlphaF(0.8f);
    EXPECT_EQ(Logo::fillOf(c), "fill=\"#1203ab\" fill-opacity=\"0.800\"");

    // The emboss copies move down the screen: along the view's x axis when turned.
    EXPECT_EQ(logo.shift(0.8), "translate(1.979 0)");
    logo.vertical = false;
    // Shifts are given in logical pixels and written in view units: -0.7 * 188 / 76 = -1.732.
    EXPECT_EQ(logo.shift(-0.7), "translate(0 -1.732)");

    // The word mark is what follows the two half discs in the whole mark.
    EXPECT_EQ(Logo::wholePath(), Logo::rightHalfPath() + Logo::leftHalfPath() + Logo::wordPath());
    // Needed because the sum above would also hold with an empty word path.
    EXPECT_FALSE(Logo::wordPath().isEmpty());
}

TEST(Logo, ColouringRules) {
    // Matches only paths whose d stands directly before a lower-case six-digit fill; a change in
    // the order of the attributes would make the lists below come out empty.
    const QRegularExpression pathRe(QStringLiteral("<path [^>]*d=\"([^\"]*)\" fill=\"(#[0-9a-f]{6})\""));
    // Lists the paths in the order of the SVG, which is also the order of painting, so the
    // comparisons check what lies on top as well as the colours. A "?" marks a path that is none
    // of the four known ones.
    auto fills = [&](const Logo& logo) {
        QList<std::pair<QString, QString>> out;  // (which path, colour)
        auto it = pathRe.globalMatch(logo.svg());
        while (it.hasNext()) {
            const auto m = it.next();
            const QString d = m.captured(1);
            const QString which = d == Logo::wholePath()       ? "whole"
                                  : d == Logo::rightHalfPath() ? "right"
                                  : d == Logo::leftHalfPath()  ? "left"
                                  : d == Logo::wordPath()      ? "word"
                                                               : "?";
            out.append({which, m.captured(2)});
        }
        return out;
    };
    Logo base;
    // The second and third colours are the two emboss copies, painted first under every variant.
    // The first is the face colour, used only when no other colour is set.
    base.emboss = {QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3)};
    using Fills = QList<std::pair<QString, QString>>;
    const Fills emboss = {{"whole", "#020202"}, {"whole", "#030303"}};

    // With a right colour the mark is split in three; the left half and the word take the main
    // colour until the left gets its own.
    Logo halves = base;
    halves.main = QColor(0x10, 0, 0);
    halves.right = QColor(0x20, 0, 0);
    EXPECT_EQ(fills(halves), (emboss + Fills{{"right", "#200000"}, {"left", "#100000"}, {"word", "#100000"}}));
    halves.left = QColor(0x30, 0, 0);
    EXPECT_EQ(fills(halves), (emboss + Fills{{"right", "#200000"}, {"left", "#300000"}, {"word", "#100000"}}));

    // A main colour alone needs no split, so the whole mark is one path.
    Logo single = base;
    single.main = QColor(0x10, 0, 0);
    EXPECT_EQ(fills(single), (emboss + Fills{{"whole", "#100000"}}));

    // With only a word colour, the halves take their own fixed orange and green.
    Logo word = base;
    word.word = QColor(0x40, 0, 0);
    EXPECT_EQ(fills(word), (emboss + Fills{{"right", "#ff9500"}, {"left", "#22c55e"}, {"word", "#400000"}}));

    EXPECT_EQ(fills(base), (emboss + Fills{{"whole", "#010101"}}));
    EXPECT_TRUE(base.svg().startsWith(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"16 18 188 28\">"));
}

TEST(Logo, PlayerMarksStandWhereTheBodiesShowThem) {
    // The glow colour is process-wide, so one left by another test could change the colours
    // expected here.
    setCurrentGlowColor(std::nullopt);
    const Logo dark = PlayerMarks::standard(true);
    EXPECT_EQ(dark.right->rgba(), 0xFF7FD6FFu);
    EXPECT_EQ(dark.left->rgba(), 0xFF38B6FFu);
    EXPECT_EQ(dark.main->rgba(), 0xFF7FD6FFu);
    EXPECT_EQ(PlayerMarks::standard(false).main->rgba(), 0xFF38B6FFu);
    EXPECT_EQ(PlayerMarks::dj(DjFinish::black).word->rgba(), 0xFFE6EBF2u);
    EXPECT_EQ(PlayerMarks::dj(DjFinish::white).word->rgba(), 0xFF2A2F36u);
    EXPECT_EQ(PlayerMarks::modern(ModernBody::black).word->rgba(), 0xFFE6EBF2u);
    EXPECT_EQ(PlayerMarks::modern(ModernBody::mint).word->rgba(), 0xFF1D2B4Fu);
    EXPECT_FALSE(PlayerMarks::modern(ModernBody::mint).vertical);
    // With neither a main nor a word colour, the wooden base's mark falls under the last rule
    // above and shows in its emboss face colour.
    EXPECT_FALSE(WoodBase::mark().main.has_value());
    EXPECT_FALSE(WoodBase::mark().word.has_value());

    // Drawn: the emblem's halves show in their colours at dpr 1 and 2. Horizontal modern
    // mark at (268, 252), length 84: the emblem's right half lies near (276.5, 259).
    for (double dpr : {1.0, 2.0}) {
        const Logo mark = PlayerMarks::modern(ModernBody::mint);
        // Logical pixels per view unit, 84 / 188 = 0.447. The view box starts at (16, 18), so a
        // view point is taken from there first: the left half's (26, 32) lands at about (272.5,
        // 258.3).
        const double k = mark.length / Logo::viewWidth;
        const QPointF right(268 + (34 - 16) * k, 252 + (32 - 18) * k);
        const QPointF left(268 + (26 - 16) * k, 252 + (32 - 18) * k);
        const QImage img = renderAt(dpr, QSizeF(400, 400), [&](QPainter& p) { mark.paint(p); });
        // The mint body sets only the word's colour, so the halves must show the fixed orange and
        // green.
        EXPECT_LE(colorDistance(probe(img, right), QColor(0xFF, 0x95, 0x00)), 30) << dpr;
        EXPECT_LE(colorDistance(probe(img, left), QColor(0x22, 0xC5, 0x5E)), 30) << dpr;
        EXPECT_EQ(probe(img, QPointF(262, 258)).alpha(), 0);

        // Turned a quarter clockwise: the emblem comes first at the top of the strip.
        const Logo std = PlayerMarks::standard(true);
        const QImage v = renderAt(dpr, QSizeF(400, 400), [&](QPainter& p) { std.paint(p); });
        const double kv = std.length / Logo::viewWidth;
        // The view's x axis now runs down the screen, so the same view point of the right half is
        // looked for below y 300 on the centre line x 378.
        EXPECT_GT(probe(v, QPointF(378, 300 + (34 - 16) * kv)).alpha(), 200);
        EXPECT_EQ(probe(v, QPointF(378 + 8, 320)).alpha(), 0);
    }
}

}  // namespace
}  // namespace orlun
