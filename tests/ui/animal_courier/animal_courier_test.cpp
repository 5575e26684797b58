// The animal courier as a widget: its layout (ends, lanes, text lines), the accessible
// label, the end label size, and the animals it shows on the manual frame clock, with
// motion and with motion turned off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>

#include "support/manual_frames.h"
#include "ui/animal_courier/animal_courier.h"
#include "ui/animal_courier/courier_lane_view.h"
#include "ui/animal_view/animal_view.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_icons.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

constexpr double kA = 0.56 * 72;

CourierLook lookOf(CourierDirection direction, CourierState state, QString title = QStringLiteral("Blue Train"),
                   QString detail = QStringLiteral("Coltrane · Received 3 / 10 songs")) {
    CourierLook l;
    l.color = QColor::fromRgba(0xFF7FD6FF);
    l.direction = direction;
    l.state = state;
    l.first = {DeskIcons::pc(), QStringLiteral("This PC")};
    l.second = {DeskIcons::phone(), QStringLiteral("<b>Kim's phone</b>")};
    l.title = std::move(title);
    l.detail = std::move(detail);
    l.height = 72;
    l.textColor = QColor::fromRgba(0xFFE8F2F8);
    l.spokenLabel = QStringLiteral("Sending to Kim's phone");
    return l;
}

class AnimalCourierTest : public ::testing::Test {
protected:
    void TearDown() override { AnimationGate::instance().setReducedMotion(false); }
    // A courier 636 px wide: its lanes are 500 px.
    AnimalCourier* make(const CourierLook& look) {
        host.resize(636, 300);
        auto* courier = new AnimalCourier(&host, 5);
        courier->setLook(look);
        courier->setGeometry(0, 40, 636, courier->height());
        host.show();
        return courier;
    }
    test::ManualFrames frames;
    QWidget host;
};

TEST_F(AnimalCourierTest, LanesAndTextLinesStackUpToTheCourierHeight) {
    struct Case {
        CourierDirection direction;
        QString title, detail;
        std::vector<double> heights;
        QString spoken;
    } cases[] = {
        {CourierDirection::send, QStringLiteral("Blue Train"), QStringLiteral("Coltrane"), {108},
         QStringLiteral("Sending to Kim's phone、Blue Train、Coltrane")},
        {CourierDirection::send, QString(), QStringLiteral(" "), {88}, QStringLiteral("Sending to Kim's phone、 ")},
        {CourierDirection::receive, QString(), QString(), {72}, QStringLiteral("Sending to Kim's phone")},
        // Two ways: the texts stand under the forward lane only.
        {CourierDirection::both, QStringLiteral("Sync complete"), QStringLiteral("x"), {108, 72},
         QStringLiteral("Sending to Kim's phone、Sync complete、x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken.toStdString());
        AnimalCourier courier(nullptr, 1);
        courier.setLook(lookOf(c.direction, CourierState::running, c.title, c.detail));
        std::vector<double> heights;
        for (int i = 0; i < int(courier.motion().lanes().size()); ++i) heights.push_back(courier.laneHeight(i));
        EXPECT_EQ(heights, c.heights);
        double sum = 0;
        for (double h : c.heights) sum += h;
        EXPECT_EQ(courier.height(), int(sum));
        EXPECT_EQ(courier.accessibleName(), c.spoken);
    }
}

TEST_F(AnimalCourierTest, EndLabelsShrinkToFitTheirColumnButNotBelowNine) {
    EXPECT_EQ(AnimalCourier::endFontSize(QString()), 11);
    EXPECT_EQ(AnimalCourier::endFontSize(QStringLiteral("PC")), 11);
    const QString longer = QStringLiteral("Living room computer");
    const double size = AnimalCourier::endFontSize(longer);
    const double atEleven = textWidth(longer, ds(11).withHeight(1.2));
    ASSERT_GT(atEleven, 68);
    EXPECT_NEAR(size, std::max(9.0, 748 / atEleven), 1e-9);
    EXPECT_LT(size, 11);
    EXPECT_EQ(AnimalCourier::endFontSize(QStringLiteral("A very long name of somebody's second phone")), 9);
    // A larger text scale measures wider.
    EXPECT_LT(AnimalCourier::endFontSize(QStringLiteral("Studio Mac"), 1.6),
              AnimalCourier::endFontSize(QStringLiteral("Studio Mac"), 1.0));
}

TEST_F(AnimalCourierTest, RunnersCrossTheLaneFacingTheirWayAndFadeAtTheEnds) {
    AnimalCourier* courier = make(lookOf(CourierDirection::receive, CourierState::running));
    ASSERT_TRUE(courier->ticking());
    EXPECT_EQ(courier->motion().lanes()[0].width, 500);
    CourierLaneView* lane = courier->laneView(0);
    // The lane view reaches 3a above and below the road area.
    EXPECT_EQ(lane->geometry(), QRectF(68, -3 * kA, 500, 72 + 6 * kA).toAlignedRect());

    frames.frame(2);  // the first frame puts the animal at the near end, the next moves it
    const CourierRunner& runner = courier->motion().lanes()[0].runners.at(0);
    AnimalView* view = lane->animal(runner.id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->options().controller, runner.ctl.get());
    EXPECT_EQ(view->options().kindId, runner.kind->id);
    EXPECT_TRUE(view->options().running);
    EXPECT_TRUE(view->mirrored());  // a backward lane runs right to left
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->opacity(), runner.x / (0.7 * kA), 1e-6);

    frames.frame(100);  // 1.6 s: about 194 px in
    const double x = courier->motion().lanes()[0].runners.at(0).x;
    EXPECT_NEAR(x, 3 * kA * 0.016 * 101, 1e-6);
    const QRectF box = view->box().translated(view->pos());
    EXPECT_NEAR(box.center().x(), 500 - x, 1.0);
    EXPECT_NEAR(box.width(), 2 * kA, 1.0);
    EXPECT_NEAR(box.bottom(), 3 * kA + 72 - 9, 1.0);
    EXPECT_EQ(view->graphicsEffect(), nullptr);  // fully shown in the middle

    // It leaves past the far end; its view goes with it and the next runner has its own.
    const int first = runner.id;
    frames.frame(200);
    EXPECT_EQ(lane->animal(first), nullptr);
    EXPECT_EQ(lane->animalCount(), 1);

    // Hidden, neither the courier nor its animals ask for frames; shown again, both go on.
    const CourierRunner& next = courier->motion().lanes()[0].runners.at(0);
    const double at = next.x;
    host.hide();
    EXPECT_FALSE(courier->ticking());
    EXPECT_FALSE(frames.frames().running());
    frames.frame(10);
    EXPECT_EQ(courier->motion().lanes()[0].runners.at(0).x, at);
    host.show();
    EXPECT_TRUE(courier->ticking());
    EXPECT_TRUE(lane->animal(next.id)->ticking());
    frames.frame(2);
    EXPECT_GT(courier->motion().lanes()[0].runners.at(0).x, at);
}

TEST_F(AnimalCourierTest, PausedRunnerParksInTheMiddleOfTheLane) {
    AnimalCourier* courier = make(lookOf(CourierDirection::send, CourierState::paused));
    frames.frame(60 * 6);  // 250 px at 60.48 px/s
    const auto& runners = courier->motion().lanes()[0].runners;
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_DOUBLE_EQ(runners[0].x, 250);
    EXPECT_EQ(runners[0].ctl->gait, QStringLiteral("sit"));
    AnimalView* view = courier->laneView(0)->animal(runners[0].id);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->mirrored());
    EXPECT_NEAR(view->box().translated(view->pos()).center().x(), 250, 1.0);

    // A new look with another state keeps the runner; another direction drops it.
    CourierLook running = courier->look();
    running.state = CourierState::running;
    courier->setLook(running);
    frames.frame();
    EXPECT_EQ(courier->motion().lanes()[0].runners.size(), 1u);
    EXPECT_GT(courier->motion().lanes()[0].runners[0].x, 250);
    running.direction = CourierDirection::both;
    courier->setLook(running);
    EXPECT_TRUE(courier->motion().lanes()[0].runners.empty());
    EXPECT_EQ(courier->motion().lanes()[1].width, 500);
}

TEST_F(AnimalCourierTest, WithoutMotionEachLaneShowsOneStillCatInItsMiddle) {
    AnimalCourier* courier = make(lookOf(CourierDirection::both, CourierState::running));
    frames.frame(30);
    AnimationGate::instance().setReducedMotion(true);
    EXPECT_FALSE(courier->ticking());
    EXPECT_FALSE(frames.frames().running());
    for (int i = 0; i < 2; ++i) {
        CourierLaneView* lane = courier->laneView(i);
        ASSERT_EQ(lane->animalCount(), 1);
        AnimalView* cat = lane->animal(-1);
        ASSERT_NE(cat, nullptr);
        EXPECT_TRUE(cat->options().still);
        EXPECT_EQ(cat->options().kindId, QStringLiteral("cat"));
        EXPECT_EQ(cat->mirrored(), i == 1);
        EXPECT_NEAR(cat->box().translated(cat->pos()).center().x(), 250, 1.0);
        EXPECT_EQ(lane->road().chevrons(500).at(1).tip, i == 0 ? 20 : 480);  // standing still
    }
    // The runners kept their places and come back when motion is allowed again.
    const double x = courier->motion().lanes()[0].runners.at(0).x;
    AnimationGate::instance().setReducedMotion(false);
    EXPECT_TRUE(courier->ticking());
    EXPECT_EQ(courier->laneView(0)->animal(-1), nullptr);
    EXPECT_NE(courier->laneView(0)->animal(courier->motion().lanes()[0].runners.at(0).id), nullptr);
    frames.frame();  // the first frame after the restart moves nothing
    EXPECT_EQ(courier->motion().lanes()[0].runners.at(0).x, x);
}

}  // namespace
}  // namespace orlun
