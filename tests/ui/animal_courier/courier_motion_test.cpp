// The courier's lanes on their own: how long a lane takes to cross, where paused runners
// park, what done and a direction change do, the jump point and the kind picks.

#include <gtest/gtest.h>

#include <set>

#include "ui/animal_courier/courier_motion.h"
#include "ui/animal_courier/courier_road.h"

namespace orlun {
namespace {

constexpr double kA = 0.56 * 72;  // the animal size at height 72: 40.32 px
constexpr double kDt = 0.016;

CourierMotion laidOut(CourierDirection direction, CourierState state, double width) {
    CourierMotion m(7);
    m.setDirection(direction);
    m.setState(state);
    for (CourierLaneState& lane : m.lanes()) lane.width = width;
    return m;
}

TEST(CourierMotion, LanesOfEachDirection) {
    struct Case {
        CourierDirection direction;
        std::vector<bool> forward;
    } cases[] = {
        {CourierDirection::send, {true}},
        {CourierDirection::receive, {false}},
        {CourierDirection::both, {true, false}},
    };
    for (const Case& c : cases) {
        std::vector<bool> got;
        for (const CourierLaneState& lane : CourierMotion::makeLanes(c.direction)) {
            got.push_back(lane.forward);
            EXPECT_EQ(lane.width, 0);
            EXPECT_TRUE(lane.runners.empty());
        }
        EXPECT_EQ(got, c.forward);
    }
}

TEST(CourierMotion, ARunningLaneCarriesOneAnimalAtATimeAcrossInWidthPlusAOver3a) {
    CourierMotion m = laidOut(CourierDirection::send, CourierState::running, 500);
    CourierLaneState& lane = m.lanes()[0];
    // The first frame after the start moves nothing but puts an animal at the near end.
    m.frame(16);
    ASSERT_EQ(lane.runners.size(), 1u);
    EXPECT_EQ(lane.runners[0].x, 0);
    EXPECT_EQ(lane.phase, 0);
    EXPECT_EQ(lane.runners[0].ctl->gait, QStringLiteral("gallop"));
    EXPECT_TRUE(lane.runners[0].ctl->startInGait);
    EXPECT_TRUE(lane.runners[0].ctl->driven);

    // 540.32 px at 120.96 px/s: gone on the step that takes x past width + a.
    int steps = 0;
    double last = 0;
    qint64 t = 16;
    while (!lane.runners.empty() && lane.runners[0].id == 0) {
        last = lane.runners[0].x;
        t += 16;
        m.frame(t);
        ++steps;
        ASSERT_LE(lane.runners.size(), 1u);
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(steps, int(std::ceil((500 + kA) / (3 * kA * kDt))));
    EXPECT_LE(last, 500 + kA);
    EXPECT_GT(last + 3 * kA * kDt, 500 + kA);
    EXPECT_NEAR(steps * kDt, 540.32 / 120.96, kDt);
    // The next one starts on the following frame.
    EXPECT_TRUE(lane.runners.empty());
    t += 16;
    m.frame(t);
    ASSERT_EQ(lane.runners.size(), 1u);
    EXPECT_EQ(lane.runners[0].id, 1);
    EXPECT_NEAR(lane.phase, (steps + 1) * kDt, 1e-9);
}

TEST(CourierMotion, FrameStepIsClampedAndLanesNotLaidOutStayUntouched) {
    CourierMotion m(3);
    m.setState(CourierState::running);
    m.frame(0);
    m.frame(5000);
    EXPECT_TRUE(m.lanes()[0].runners.empty());  // width 0: nothing happens
    m.lanes()[0].width = 500;
    m.frame(6000);
    ASSERT_EQ(m.lanes()[0].runners.size(), 1u);
    EXPECT_NEAR(m.lanes()[0].runners[0].x, 3 * kA * 0.05, 1e-9);  // a stalled second counts 0.05 s
    m.restart();
    m.frame(9000);
    EXPECT_NEAR(m.lanes()[0].runners[0].x, 3 * kA * 0.05, 1e-9);  // first frame after a restart
}

// Places runners at `xs` in a lane of `width` and steps it paused for `seconds`.
std::vector<CourierRunner>& pausedAfter(CourierMotion& m, const std::vector<double>& xs, double seconds) {
    CourierLaneState& lane = m.lanes()[0];
    for (double x : xs) m.spawn(lane).x = x;
    for (double t = 0; t < seconds; t += kDt) m.step(kDt);
    return lane.runners;
}

TEST(CourierMotion, PausedRunnersWalkToTheirParkPointAndSitOrGallopOff) {
    const double m13 = 1.3 * kA;  // 52.416
    {
        // A wide lane: behind the park point they walk to it, past it they sit where they
        // are, beyond the exit point they gallop off.
        CourierMotion m = laidOut(CourierDirection::send, CourierState::paused, 500);
        auto& runners = pausedAfter(m, {30, 200, 460}, 0.2);
        ASSERT_EQ(runners.size(), 3u);
        EXPECT_NEAR(runners[0].x, 30 + 1.5 * kA * 0.2, 0.05 * kA);
        EXPECT_EQ(runners[0].ctl->gait, QStringLiteral("walk"));
        EXPECT_EQ(runners[1].x, 200);
        EXPECT_EQ(runners[1].ctl->gait, QStringLiteral("sit"));
        EXPECT_GT(runners[2].x, 460 + 3 * kA * 0.18);
        EXPECT_EQ(runners[2].ctl->gait, QStringLiteral("gallop"));
        for (double t = 0; t < 1.5; t += kDt) m.step(kDt);
        ASSERT_EQ(runners.size(), 2u);  // the third ran off past 540.32
        EXPECT_DOUBLE_EQ(runners[0].x, m13);
        EXPECT_EQ(runners[0].ctl->gait, QStringLiteral("sit"));
        EXPECT_EQ(runners[1].x, 200);
    }
    {
        // Once the lane is empty, a new runner walks to the middle and sits; it never jumps.
        CourierMotion m = laidOut(CourierDirection::send, CourierState::paused, 500);
        auto& runners = pausedAfter(m, {480}, 0.6);
        ASSERT_EQ(runners.size(), 1u);
        EXPECT_EQ(runners[0].parkAt, 250.0);
        EXPECT_FALSE(runners[0].jumpAt);
        for (double t = 0; t < 6; t += kDt) m.step(kDt);
        EXPECT_DOUBLE_EQ(runners[0].x, 250);
        EXPECT_EQ(runners[0].ctl->gait, QStringLiteral("sit"));
    }
    {
        // A lane of 2 × 1.3a or less: nobody gallops off, the default park point is the middle.
        CourierMotion m = laidOut(CourierDirection::send, CourierState::paused, 2 * m13);
        auto& runners = pausedAfter(m, {10, 100}, 3);
        ASSERT_EQ(runners.size(), 2u);
        EXPECT_DOUBLE_EQ(runners[0].x, m13);
        EXPECT_EQ(runners[1].x, 100);
        EXPECT_EQ(runners[1].ctl->gait, QStringLiteral("sit"));
    }
}

TEST(CourierMotion, ResumingClearsParkPointsAndDoneEmptiesTheLaneForGood) {
    CourierMotion m = laidOut(CourierDirection::send, CourierState::paused, 500);
    CourierLaneState& lane = m.lanes()[0];
    m.step(kDt);  // an empty paused lane gets one runner heading for the middle
    ASSERT_EQ(lane.runners.size(), 1u);
    lane.runners[0].x = 250;
    m.step(kDt);
    EXPECT_EQ(lane.runners[0].ctl->gait, QStringLiteral("sit"));
    EXPECT_EQ(lane.phase, 0);  // the chevrons stand still while paused

    m.setState(CourierState::running);
    m.step(kDt);
    EXPECT_FALSE(lane.runners[0].parkAt);
    EXPECT_NEAR(lane.runners[0].x, 250 + 3 * kA * kDt, 1e-9);  // gallops on from its seat
    EXPECT_EQ(lane.runners[0].ctl->gait, QStringLiteral("gallop"));

    m.setState(CourierState::done);
    const int spawned = m.nextId();
    const double phase = lane.phase;
    for (double t = 0; t < 5; t += kDt) m.step(kDt);
    EXPECT_TRUE(lane.runners.empty());
    EXPECT_EQ(m.nextId(), spawned);
    EXPECT_EQ(lane.phase, phase);
}

TEST(CourierMotion, DirectionChangeReplacesTheLanesAndStateChangeKeepsThem) {
    CourierMotion m = laidOut(CourierDirection::send, CourierState::running, 400);
    m.step(kDt);
    ASSERT_EQ(m.lanes()[0].runners.size(), 1u);
    m.setState(CourierState::paused);
    m.setDirection(CourierDirection::send);
    EXPECT_EQ(m.lanes()[0].runners.size(), 1u);
    m.setDirection(CourierDirection::both);
    ASSERT_EQ(m.lanes().size(), 2u);
    EXPECT_TRUE(m.lanes()[0].runners.empty());
    EXPECT_EQ(m.lanes()[0].width, 0);  // waits for its first layout
}

TEST(CourierMotion, EachKindJumpsOnceAtItsJumpPointOrHopsWithoutAJump) {
    for (const AnimalKind& kind : animalKinds()) {
        SCOPED_TRACE(kind.id.toStdString());
        CourierMotion m = laidOut(CourierDirection::receive, CourierState::running, 400);
        CourierRunner& r = m.spawn(m.lanes()[0]);
        r.kind = &kind;
        r.jumpAt = 0.3;
        r.x = 117;
        m.step(kDt);
        EXPECT_FALSE(r.ctl->requestedAct);  // 117 + 1.94 < 120
        r.ctl->requestedAct.reset();
        m.step(kDt);
        ASSERT_TRUE(r.ctl->requestedAct);
        EXPECT_EQ(*r.ctl->requestedAct, kind.id == QLatin1String("duck") ? QStringLiteral("hop") : QStringLiteral("jump"));
        EXPECT_FALSE(r.jumpAt);
        r.ctl->requestedAct.reset();
        m.step(kDt);
        EXPECT_FALSE(r.ctl->requestedAct);  // once only
    }
}

TEST(CourierMotion, PicksNeverRepeatAKindAndSpreadJumpPoints) {
    CourierMotion m(11);
    std::set<QString> seen;
    QString last;
    int jumpers = 0;
    CourierLaneState lane;
    lane.width = 500;
    for (int i = 0; i < 400; ++i) {
        CourierRunner& r = m.spawn(lane);
        EXPECT_EQ(r.id, i);
        EXPECT_NE(r.kind->id, last);
        last = r.kind->id;
        EXPECT_EQ(m.lastKind(), last);
        seen.insert(last);
        if (r.jumpAt) {
            ++jumpers;
            EXPECT_GE(*r.jumpAt, 0.25);
            EXPECT_LE(*r.jumpAt, 0.6);
        }
        lane.runners.clear();
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_GT(jumpers, 400 * 0.5);
    EXPECT_LT(jumpers, 400 * 0.7);
}

TEST(CourierRoad, ChevronsDriftWithTheRunningTimeAndFadeAtTheEnds) {
    const QColor c = QColor::fromRgba(0xFF7FD6FF);
    struct Case {
        bool forward;
        std::optional<double> phase;
        std::vector<double> tips;
        std::vector<double> alphas;
    } cases[] = {
        // Motion off: chevrons at 0, 20, 40 … from the start end, the one at 0 invisible.
        {true, std::nullopt, {0, 20, 40, 60, 80}, {0, 0.5, 0.5, 0.5, 0.5}},
        {false, std::nullopt, {100, 80, 60, 40, 20}, {0, 0.5, 0.5, 0.5, 0.5}},
        // Half a second of running: 13 px on (26 px/s modulo 20).
        {true, 0.5, {13, 33, 53, 73, 93}, {0.5 * 13 / 16, 0.5, 0.5, 0.5, 0.5 * 7 / 16}},
        {false, 0.5, {87, 67, 47, 27, 7}, {0.5 * 13 / 16, 0.5, 0.5, 0.5, 0.5 * 7 / 16}},
    };
    for (const Case& k : cases) {
        const auto chevrons = CourierRoad(k.forward, c, c, k.phase).chevrons(100);
        ASSERT_EQ(chevrons.size(), k.tips.size());
        for (std::size_t i = 0; i < chevrons.size(); ++i) {
            EXPECT_NEAR(chevrons[i].tip, k.tips[i], 1e-9);
            EXPECT_NEAR(chevrons[i].alpha, k.alphas[i], 1e-9);
        }
    }
    EXPECT_FALSE(CourierRoad(true, c, c, 1.0).shouldRepaint(CourierRoad(true, c, c, 1.0)));
    EXPECT_TRUE(CourierRoad(true, c, c, 1.0).shouldRepaint(CourierRoad(false, c, c, 1.0)));
    EXPECT_TRUE(CourierRoad(true, c, c, 1.0).shouldRepaint(CourierRoad(true, c, c, 1.5)));
}

}  // namespace
}  // namespace orlun
