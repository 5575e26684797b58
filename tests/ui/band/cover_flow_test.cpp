// The cover flow: slot layout from the numbers of the design, the glide that follows the
// current song (a long jump glides over the last two places), clicks on side covers, and
// the central cover offered to the disc intro.

#include <QTest>

#include "band_fixture.h"
#include "support/offscreen_render.h"
#include "ui/band/cover_flow.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

const CoverSlot* slotOf(const std::vector<CoverSlot>& laid, int index) {
    for (const CoverSlot& s : laid) {
        if (s.index == index) return &s;
    }
    return nullptr;
}

TEST(CoverFlowLayoutTest, CoversPerSideAndTheSlotsAroundTheMiddle) {
    EXPECT_EQ(CoverFlowLayout::perSide(600, 138), 3);  // floor(231 / 71.76)
    EXPECT_EQ(CoverFlowLayout::perSide(2000, 100), 4);
    EXPECT_EQ(CoverFlowLayout::perSide(120, 138), 1);

    const double d = 138, w = 600, h = 180;
    const auto laid = CoverFlowLayout::place(w, h, d, 5, 20, 5);
    // n = 3: indices 2..8 shown (t <= 3.6 visible, up to 4.6 laid out hidden).
    std::vector<int> order;
    for (const CoverSlot& s : laid) order.push_back(s.index);
    EXPECT_EQ(order, (std::vector<int>{1, 9, 2, 8, 3, 7, 4, 6, 5}));
    EXPECT_TRUE(slotOf(laid, 1)->hidden);
    EXPECT_EQ(slotOf(laid, 1)->opacity, 0.0);
    EXPECT_FALSE(slotOf(laid, 1)->clickable);

    const CoverSlot& mid = *slotOf(laid, 5);
    EXPECT_TRUE(mid.front);
    EXPECT_FALSE(mid.clickable);
    EXPECT_EQ(mid.box, QRectF((w - d) / 2, (h - d) / 2, d, d));
    EXPECT_EQ(mid.radius, 11);  // round(0.08 x 138)

    // A side cover at distance 1: 0.76 d, 0.62 d from the middle, 78 % opaque, 80 % bright,
    // turned 30 degrees away from the middle.
    const CoverSlot& right = *slotOf(laid, 6);
    EXPECT_DOUBLE_EQ(right.size, 0.76 * d);
    EXPECT_DOUBLE_EQ(right.shift, 0.62 * d);
    EXPECT_DOUBLE_EQ(right.opacity, 0.78);
    EXPECT_DOUBLE_EQ(right.shade, 0.8);
    EXPECT_DOUBLE_EQ(right.turn, -30);
    EXPECT_DOUBLE_EQ(slotOf(laid, 4)->turn, 30);
    EXPECT_DOUBLE_EQ(right.box.center().x(), w / 2 + 0.62 * d);
    EXPECT_TRUE(right.clickable);
    // Its outer edge is drawn smaller than the edge nearer the middle.
    const QTransform t = CoverFlowLayout::transformOf(right, d);
    const double inner = t.map(QLineF(0, 0, 0, d)).length();
    const double outer = t.map(QLineF(d, 0, d, d)).length();
    EXPECT_GT(inner, outer);
    // Fading past n: distance 3.3 keeps half of its opacity.
    const auto between = CoverFlowLayout::place(w, h, d, 5.3, 20, 5);
    EXPECT_NEAR(slotOf(between, 2)->opacity, std::max(1 - 0.22 * 3.3, 0.3) * 0.5, 1e-9);
}

TEST(CoverFlowLayoutTest, TheQueuesEndsLeaveEmptySpaceAndSmallCoversShowNothing) {
    const auto first = CoverFlowLayout::place(600, 180, 138, 0, 3, 0);
    for (const CoverSlot& s : first) EXPECT_GE(s.index, 0);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(CoverFlowLayout::place(600, 180, 20, 0, 3, 0).empty());
}

TEST(CoverGlideTest, ALongJumpGlidesOverTheLastTwoPlaces) {
    CoverGlide g;
    EXPECT_FALSE(g.follow(3, 1));
    EXPECT_EQ(g.pos(0), 3);
    EXPECT_FALSE(g.follow(3, 1));
    EXPECT_TRUE(g.follow(40, 1));
    EXPECT_EQ(g.from, 38);
    EXPECT_EQ(g.pos(0), 38);
    EXPECT_EQ(g.pos(1), 40);
    EXPECT_NEAR(g.pos(0.5), 38 + 2 * (1 - 0.125), 1e-12);  // ease-out cubic
    // Backwards, and a change mid-glide starts from the present place.
    EXPECT_TRUE(g.follow(30, 0.5));
    EXPECT_EQ(g.from, 32);
    EXPECT_TRUE(g.follow(31, 0));
    EXPECT_EQ(g.from, 32);
}

class CoverFlowTest : public test::BandFixture {};

QImage renderedAt(QWidget& widget, double dpr) {
    return test::renderAt(dpr, QSizeF(widget.size()), [&](QPainter& p) {
        widget.render(&p, {}, {}, QWidget::DrawChildren);  // without the window's background
    });
}

TEST_F(CoverFlowTest, AtRestTheRowIsDrawnFromItsPictureUntilAnInputChanges) {
    run(player.playList(songs(8), 3));
    window.show();
    CoverFlow flow(player, nullptr, 138, false, &window);
    flow.setGeometry(0, 0, 600, 182);
    flow.show();
    const auto uncached = [&](double dpr) {
        return test::renderAt(dpr, QSizeF(flow.size()), [&](QPainter& p) { flow.paintCovers(p); });
    };
    const QImage first = renderedAt(flow, 2);
    EXPECT_EQ(renderedAt(flow, 2), first);
    EXPECT_EQ(flow.restPicture().paints(), 1);
    EXPECT_LE(test::largestDifference(first, uncached(2)), 1);
    // The centre cover and a turned side cover are there, not an empty picture.
    EXPECT_GT(test::probe(first, {300, 91}).alpha(), 200);
    EXPECT_GT(test::probe(first, slotOf(flow.covers(), 4)->box.center()).alpha(), 100);

    // While the row glides every frame is drawn afresh; at rest on the new song the picture
    // is painted once more.
    run(player.playAt(4));
    ASSERT_TRUE(flow.gliding());
    frames.frame(5);
    const QImage midway = renderedAt(flow, 2);
    EXPECT_EQ(flow.restPicture().paints(), 1);
    EXPECT_LE(test::largestDifference(midway, uncached(2)), 1);
    frames.frame(30);
    ASSERT_FALSE(flow.gliding());
    const QImage moved = renderedAt(flow, 2);
    EXPECT_EQ(flow.restPicture().paints(), 2);
    EXPECT_LE(test::largestDifference(moved, uncached(2)), 1);

    // The theme (the shadow's colour) and the pixel ratio are inputs too.
    theme->setDark(false);
    EXPECT_LE(test::largestDifference(renderedAt(flow, 2), uncached(2)), 1);
    EXPECT_EQ(flow.restPicture().paints(), 3);
    EXPECT_LE(test::largestDifference(renderedAt(flow, 1), uncached(1)), 1);
    EXPECT_EQ(flow.restPicture().paints(), 4);
}

TEST_F(CoverFlowTest, FollowsTheCurrentSongAndPlaysAClickedSideCover) {
    run(player.playList(songs(8), 2));
    window.show();
    CoverFlow flow(player, nullptr, 138, false, &window);
    flow.setGeometry(0, 0, 600, 182);
    EXPECT_EQ(flow.position(), 2);
    EXPECT_FALSE(flow.gliding());

    // The central cover takes no click; the cover to its right plays its entry.
    QTest::mouseClick(&flow, Qt::LeftButton, {}, QPoint(300, 91));
    pump();
    EXPECT_EQ(player.index(), 2);
    const QPoint right = slotOf(flow.covers(), 3)->box.center().toPoint() + QPoint(10, 0);
    ASSERT_EQ(flow.indexAt(right), 3);
    QTest::mouseClick(&flow, Qt::LeftButton, {}, right);
    pump();
    EXPECT_EQ(player.index(), 3);

    // The row glides there in 420 ms on the frame clock, then the ticker stops.
    EXPECT_TRUE(flow.gliding());
    EXPECT_EQ(flow.position(), 2);
    frames.frame(13);
    EXPECT_GT(flow.position(), 2.85);  // eased: most of the way at half the time
    EXPECT_TRUE(flow.gliding());
    frames.frame(14);
    EXPECT_FALSE(flow.gliding());
    EXPECT_EQ(flow.position(), 3);
}

TEST_F(CoverFlowTest, GlidesAtOnceWhileAnimationsAreHeldBack) {
    run(player.playList(songs(8), 0));
    CoverFlow flow(player, nullptr, 100, false, &window);
    flow.setGeometry(0, 0, 500, 150);
    AnimationGate::instance().setReducedMotion(true);
    run(player.playAt(5));
    AnimationGate::instance().setReducedMotion(false);
    EXPECT_FALSE(flow.gliding());
    EXPECT_EQ(flow.position(), 5);
}

TEST_F(CoverFlowTest, TheSourceOffersItsCentralCoverOnTheWindow) {
    run(player.playList(songs(3), 0));
    window.show();
    auto* band = new QWidget(&window);
    band->setGeometry(0, 32, 1200, 300);
    band->show();
    {
        CoverFlow flow(player, nullptr, 242, true, band);
        flow.setGeometry(700, 8, 480, 256);
        flow.show();
        const auto c = CoverFlow::sourceCenter();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->rect, QRectF(700 + (480 - 242) / 2.0, 32 + 8 + (256 - 242) / 2.0, 242, 242));
        EXPECT_FALSE(c->image.isNull());  // the placeholder without a library
        // A large view's cover flow is no source.
        CoverFlow large(player, nullptr, 200, false, &window);
        EXPECT_EQ(CoverFlow::sourceCenter()->rect, c->rect);
        flow.setCoverSize(20);
        EXPECT_FALSE(flow.center());
        EXPECT_TRUE(flow.covers().empty());
    }
    EXPECT_FALSE(CoverFlow::sourceCenter());
}

}  // namespace
}  // namespace orlun
