/*
 * Checks the timing and geometry of an animal's trip between two spots. A plan holds the kind, the
 * direction and, for a reversed trip, the place where it starts; both spots are passed in with
 * each call. From them lay() works out named segments with their lengths, duration() adds these
 * up, and at() answers the position, size, angle and poses for any time. Expected numbers are
 * worked out by hand from the sizes and speeds, and sweeps over every kind check that paths are
 * smooth and end at rest.
 */
#include "ui/animal_escape/escape_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlun {
namespace {

struct Seg {
    const char* name;
    double seconds;
};

AnimalSpot spot(double x, double y, double size, double angle = 0) {
    return {QPointF(x, y), size, angle};
}

// An empty start means a fresh trip from the resting spot. A start that is set means a trip
// reversed on its way, which may skip the preparation or the crouch.
struct TripCase {
    const char* title;
    const char* kind;
    std::optional<AnimalSpot> from;
    bool toBand;
    AnimalSpot record, band;
    std::vector<Seg> segments;
};

// Each trip laid out: which segments, how long, in which order.
TEST(EscapePlan, SegmentsOfTrips) {
    const AnimalSpot band = spot(600, 280, 56);
    // Lengths scale with the band spot's size. The first cat runs 254.4 px at 5.6 sizes a second,
    // 5.6 * 56 = 313.6 px/s, which takes 0.8112 s. Settling takes 0.44 s after a landing, but 0.3
    // s when the trip ends with a run or starts at its target.
    const std::vector<TripCase> cases = {
        {"cat from the band floor to the record", "cat", std::nullopt, false, spot(200, 240, 50, 0.3),
         band,
         {{"prep", 0.22}, {"travel", 0.8112245}, {"crouch", 0.2}, {"leap", 0.5214286}, {"settle", 0.44}}},
        {"rabbit leaps off the record and hops 3.4 units", "rabbit", std::nullopt, true,
         spot(510, 200, 40), spot(800, 300, 50),
         {{"crouch", 0.16}, {"leap", 0.5}, {"travel", 0.72}, {"settle", 0.3}}},
        {"start within 3 px of the target", "cat", std::nullopt, true, spot(601, 281, 56), band,
         {{"settle", 0.3}}},
        {"the leap covers all when under 0.6 units would be left", "cat", std::nullopt, true,
         spot(450, 200, 40), band,
         {{"crouch", 0.2}, {"leap", 0.5428571}, {"settle", 0.44}}},
        {"a run of 2 s takes 1.35 s", "cat", std::nullopt, false, spot(-172.8, 240, 50), band,
         {{"prep", 0.22}, {"travel", 1.35}, {"crouch", 0.2}, {"leap", 0.5214286}, {"settle", 0.44}}},
        {"hamster's run of 0.5 s gets its pause", "hamster", std::nullopt, false, spot(540, 250, 30),
         spot(700, 300, 40),
         {{"prep", 0.22}, {"travel", 0.84}, {"crouch", 0.1}, {"leap", 0.3975}, {"settle", 0.44}}},
        {"reversed towards the band in the air", "cat", spot(400, 200, 50, 0.1), true,
         spot(200, 240, 50), band,
         {{"leap", 0.5428571}, {"travel", 0.1734694}, {"settle", 0.3}}},
        {"reversed towards the record on the floor", "cat", spot(500, 280, 56), false,
         spot(200, 240, 50), band,
         {{"prep", 0.22}, {"travel", 0.4923469}, {"crouch", 0.2}, {"leap", 0.5214286}, {"settle", 0.44}}},
        {"reversed towards the band on the floor", "shiba", spot(400, 280, 56), true,
         spot(200, 240, 50), band,
         {{"prep", 0.14}, {"travel", 0.5760369}, {"settle", 0.3}}},
        {"reversed towards the record in the air: straight onto it", "cat", spot(300, 200, 52, 0.2),
         false, spot(200, 240, 50), band,
         {{"leap", 0.5214286}, {"settle", 0.44}}},
        {"duck flies most of the way", "duck", std::nullopt, false, spot(200, 240, 50), band,
         {{"prep", 0.22}, {"travel", 0.5882353}, {"crouch", 0.22}, {"leap", 0.8714286}, {"settle", 0.44}}},
        {"hedgehog rolls off the record", "hedgehog", std::nullopt, true, spot(300, 200, 40), band,
         {{"crouch", 0.26}, {"leap", 0.4628571}, {"travel", 0.8538961}, {"settle", 0.3}}},
        {"an unknown kind travels as a cat", "zebra", std::nullopt, false, spot(200, 240, 50, 0.3),
         band,
         {{"prep", 0.22}, {"travel", 0.8112245}, {"crouch", 0.2}, {"leap", 0.5214286}, {"settle", 0.44}}},
    };
    for (const TripCase& c : cases) {
        SCOPED_TRACE(c.title);
        const EscapePlan plan(animalKindOf(QString::fromLatin1(c.kind)), c.from, c.toBand);
        const EscapeLayout l = plan.lay(c.record, c.band);
        // Has to stop the case on a mismatch, as the loop below indexes both lists.
        ASSERT_EQ(l.segments.size(), c.segments.size());
        double total = 0;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(l.segments[i].name, QLatin1String(c.segments[i].name)) << i;
            EXPECT_NEAR(l.segments[i].seconds, c.segments[i].seconds, 1e-6) << i;
            total += c.segments[i].seconds;
        }
        // Compared with the sum of the table's own numbers, so an error in the layout can't cancel
        // out.
        EXPECT_NEAR(plan.duration(c.record, c.band), total, 1e-6);
    }
}

TEST(EscapePlan, CatTripLayoutAndPath) {
    const AnimalSpot record = spot(200, 240, 50, 0.3), band = spot(600, 280, 56);
    const EscapePlan plan(animalKindOf(QStringLiteral("cat")), std::nullopt, false);
    const EscapeLayout l = plan.lay(record, band);
    EXPECT_EQ(l.direction, -1);
    EXPECT_NEAR(l.distance, 400, 1e-9);
    // The leap covers 2.6 sizes, 2.6 * 56 = 145.6 px, and the run gets the rest: 400 - 145.6 =
    // 254.4. The leap therefore starts at x = 200 + 145.6 = 345.6.
    EXPECT_NEAR(l.run, 254.4, 1e-9);
    EXPECT_TRUE(l.leaps);
    EXPECT_NEAR(l.leapStart.x(), 345.6, 1e-9);
    EXPECT_EQ(l.leapStart.y(), 280);
    EXPECT_EQ(l.leapEnd, QPointF(200, 240));
    EXPECT_NEAR(plan.duration(record, band), 2.1926531, 1e-6);  // about 2.1927 s

    // Opens with a glitch burst on the band spot, still facing its own way.
    const EscapeFrame f0 = plan.at(record, band, 0);
    EXPECT_EQ(f0.position, QPointF(600, 280));
    EXPECT_EQ(f0.glitch, 0.45);
    EXPECT_EQ(f0.scaleX, 1);
    ASSERT_EQ(f0.poses.size(), 1u);
    EXPECT_EQ(f0.poses[0].clip, plan.kind().sitClip);
    // Times before 0 are held at the start.
    EXPECT_EQ(plan.at(record, band, -1).position, f0.position);
    EXPECT_EQ(plan.at(record, band, 0.1).glitch, 0);

    // Runs left along the floor, turned round.
    const double travel = 254.4 / (5.6 * 56), leap = 0.5 + 0.03 * 40 / 56;
    const EscapeFrame run = plan.at(record, band, 0.22 + travel / 2);
    EXPECT_NEAR(run.position.x(), 600 - 254.4 / 2, 1e-6);
    EXPECT_EQ(run.position.y(), 280);
    EXPECT_EQ(run.size, 56);
    EXPECT_EQ(run.scaleX, -1);

    // Mid-leap: on the arc above the straight line, half grown to the record's size.
    const double leapAt = 0.22 + travel + 0.2;
    const EscapeFrame mid = plan.at(record, band, leapAt + leap / 2);
    // Half-way between 345.6 and 200. The straight line is at y = 260 there, and the arc lifts the
    // animal by 12 + 53.2 = 65.2 px to y = 194.8.
    EXPECT_NEAR(mid.position.x(), 272.8, 1e-6);
    EXPECT_NEAR(mid.position.y(), 260 - (0.3 * 40 + 0.95 * 56), 1e-6);
    EXPECT_NEAR(mid.size, 53, 1e-6);
    // Half-way through the leap less than a tenth of the record's angle is reached; most of the
    // turn comes shortly before landing.
    EXPECT_GT(mid.angle, 0);
    EXPECT_LT(mid.angle, 0.3 * 0.1);
    ASSERT_EQ(mid.poses.size(), 1u);
    EXPECT_EQ(mid.poses[0].clip, "GALLOP");
    // The leap plays a 0.33 s stretch of the clip from 0.84 s on, so its middle is at 1.005 s.
    EXPECT_NEAR(mid.poses[0].time, 0.84 + 0.33 / 2, 1e-6);

    // Lands on the record turned by its angle, and faces its own way again at the end.
    const EscapeFrame landed = plan.at(record, band, leapAt + leap + 0.05);
    // Compared exactly: once landed, the spot is the target itself, with no rounding left over.
    EXPECT_EQ(landed.spot(), record);
    EXPECT_EQ(plan.at(record, band, leapAt + leap + 0.44 - 0.05).scaleX, 1);
}

// At any time past its end a trip shows the animal resting on its target.
TEST(EscapePlan, PastTheEndRestsOnTheTarget) {
    const AnimalSpot record = spot(180, 230, 48, -0.4), band = spot(620, 280, 56);
    for (const AnimalKind& kind : animalKinds()) {
        for (bool toBand : {false, true}) {
            SCOPED_TRACE(kind.id.toStdString() + (toBand ? " to band" : " to record"));
            const EscapePlan plan(kind, std::nullopt, toBand);
            const double total = plan.duration(record, band);
            // The end itself counts as past it, so a caller that stops exactly there shows no
            // leftover pose or glitch.
            for (double t : {total, total + 0.001, total + 10}) {
                const EscapeFrame f = plan.at(record, band, t);
                EXPECT_EQ(f.spot(), toBand ? band : record);
                ASSERT_EQ(f.poses.size(), 1u);
                EXPECT_EQ(f.poses[0].clip, kind.sitClip);
                EXPECT_EQ(f.poses[0].time, 0);
                EXPECT_EQ(f.poses[0].weight, 1);
                EXPECT_EQ(f.scaleX, 1);
                EXPECT_EQ(f.glitch, 0);
            }
        }
    }
}

// The animal never jumps: between two instants 1 ms apart it moves a few pixels at most,
// its size and turn change smoothly, for every kind, both ways, fresh and reversed.
TEST(EscapePlan, PathIsContinuous) {
    const AnimalSpot record = spot(190, 236, 50, 0.35), band = spot(640, 280, 56);
    // Two fresh trips, two reversed in the air at y = 190, one each way, and one reversed on the
    // floor towards the record.
    const std::vector<std::pair<std::optional<AnimalSpot>, bool>> trips = {
        {std::nullopt, true}, {std::nullopt, false}, {spot(420, 190, 54, 0.1), true},
        {spot(420, 190, 54, 0.1), false}, {spot(480, 280, 56), false}};
    for (const AnimalKind& kind : animalKinds()) {
        for (const auto& [from, toBand] : trips) {
            SCOPED_TRACE(kind.id.toStdString() + (toBand ? " to band" : " to record") +
                         (from ? " reversed" : ""));
            const EscapePlan plan(kind, from, toBand);
            const double total = plan.duration(record, band);
            EscapeFrame last = plan.at(record, band, 0);
            EXPECT_EQ(last.position, (from ? *from : toBand ? record : band).position);
            // Runs 10 ms past the end, so the step from the last segment to rest is checked for
            // jumps too.
            for (double t = 0.001; t <= total + 0.01; t += 0.001) {
                const EscapeFrame f = plan.at(record, band, t);
                const QPointF d = f.position - last.position;
                ASSERT_LT(std::hypot(d.x(), d.y()), 4.0) << "t " << t;
                ASSERT_LT(std::abs(f.size - last.size), 0.5) << "t " << t;
                ASSERT_LT(std::abs(f.angle - last.angle), 0.05) << "t " << t;
                // At under 0.05 per millisecond, turning round from 1 to -1 has to take more than
                // 40 ms.
                ASSERT_LT(std::abs(f.scaleX - last.scaleX), 0.05) << "t " << t;
                double weight = 0;
                for (const AnimalPoseAt& p : f.poses) weight += p.weight;
                // The weights of mixed poses have to add up to 1 in each frame, also while one
                // clip fades into another.
                ASSERT_NEAR(weight, 1, 1e-9) << "t " << t;
                last = f;
            }
        }
    }
}

TEST(EscapePlan, RabbitHopsAlongTheFloor) {
    const AnimalSpot record = spot(510, 200, 40), band = spot(800, 300, 50);
    const EscapePlan plan(animalKindOf(QStringLiteral("rabbit")), std::nullopt, true);
    // The crouch and the leap come first. The leap lands at x = 630, which leaves 170 px for two
    // hops of 85 px and 0.36 s each.
    const double travelAt = 0.16 + 0.5;
    // In the middle of the first hop's flight: 0.62 units up, 53 % of the hop done.
    const EscapeFrame air = plan.at(record, band, travelAt + 0.32 * 0.72);
    // A hop spends its first 28 % on the ground, covering 6 % of its length, and flies the other
    // 94 %. The middle of the flight is at 64 % of the hop, 0.2304 s, where 6 + 47 = 53 % is done:
    // x = 675.05.
    EXPECT_NEAR(air.position.y(), 300 - 0.62 * 50, 1e-6);
    EXPECT_NEAR(air.position.x(), 630 + 170 * (0.06 + 0.47) / 2, 1e-6);
    EXPECT_EQ(air.poses.back().clip, "GALLOP");
    // On the ground between the two hops.
    const EscapeFrame ground = plan.at(record, band, travelAt + 0.36 + 0.05);
    EXPECT_EQ(ground.position.y(), 300);
    // 0.05 s into the second hop is about half of its 0.1008 s on the ground, so it has gone only
    // about 2.5 px beyond 715.
    EXPECT_NEAR(ground.position.x(), 630 + 85 + 170 * 0.06 * (0.05 / (0.28 * 0.36)) / 2, 1e-6);
}

TEST(EscapePlan, HamsterPausesToLookAbout) {
    const AnimalSpot record = spot(540, 250, 30), band = spot(700, 300, 40);
    const EscapePlan plan(animalKindOf(QStringLiteral("hamster")), std::nullopt, false);
    const AnimalKind& k = plan.kind();
    const double travelAt = 0.22;
    // The pause begins 0.21 s into the run, 42 % of the way, and lasts 0.34 s.
    for (double local : {0.22, 0.38, 0.54})
        EXPECT_NEAR(plan.at(record, band, travelAt + local).position.x(), 700 - 100 * 0.42, 1e-6);
    // Before the pause it runs on, after it it goes on from where it stopped.
    EXPECT_NEAR(plan.at(record, band, travelAt + 0.19).position.x(), 700 - 100 * 0.38, 1e-6);
    // The pause is taken off the clock: 0.65 - 0.34 = 0.31 s of a 0.5 s run is 62 %, so x = 638.
    EXPECT_NEAR(plan.at(record, band, travelAt + 0.65).position.x(), 700 - 100 * 0.62, 1e-6);
    // It turns to look about, fading in and out over 0.09 s.
    const EscapeFrame looking = plan.at(record, band, travelAt + 0.38);
    ASSERT_EQ(looking.poses.size(), 2u);
    EXPECT_EQ(looking.poses[0].clip, k.gallopClip);
    // The running pose stays in the list with weight 0, so both poses can be expected throughout
    // the pause.
    EXPECT_EQ(looking.poses[0].weight, 0);
    EXPECT_EQ(looking.poses[1].clip, k.lookClip);
    EXPECT_EQ(looking.poses[1].weight, 1);
    // This is 0.04 s into the 0.09 s fade, so neither pose has full weight.
    const EscapeFrame turning = plan.at(record, band, travelAt + 0.25);
    ASSERT_EQ(turning.poses.size(), 2u);
    EXPECT_GT(turning.poses[1].weight, 0.1);
    EXPECT_LT(turning.poses[1].weight, 0.9);
    EXPECT_EQ(plan.at(record, band, travelAt + 0.65).poses.size(), 1u);
}

TEST(EscapePlan, Helpers) {
    EXPECT_EQ(EscapePlan::sm(-1), 0);
    EXPECT_EQ(EscapePlan::sm(0.5), 0.5);
    EXPECT_EQ(EscapePlan::sm(2), 1);
    EXPECT_NEAR(EscapePlan::rollT(0), 0.14, 1e-12);
    // rollT goes up and back: 0.14 at 0, 0.5 at 1 and 0.14 again at 2, so rolls that follow each
    // other join without a jump.
    EXPECT_NEAR(EscapePlan::rollT(1), 0.5, 1e-12);
    EXPECT_NEAR(EscapePlan::rollT(2), 0.14, 1e-12);
    // A hop is about 1.7 sizes long, 85 px here. 170 px make exactly 2 hops, 127.5 px make 1.5 and
    // round up to 2, and 1 px would round to 0 but is raised to 1.
    EXPECT_EQ(EscapePlan::hops(3.4 * 50, 50), 2);
    EXPECT_EQ(EscapePlan::hops(127.5, 50), 2);       // halves away from zero
    EXPECT_EQ(EscapePlan::hops(1, 50), 1);          // at least one

    const EscapePlan::Poses a = {AnimalPoseAt("A", 0.1, 0.2, 0.3, 2), AnimalPoseAt("B", 0, 0, 0, 2)};
    const EscapePlan::Poses b = {AnimalPoseAt("C", 0.5)};
    const EscapePlan::Poses start = EscapePlan::blend(a, b, 0);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0].weight, 2);  // unchanged, not normalised
    const EscapePlan::Poses q = EscapePlan::blend(a, b, 0.25);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].clip, "A");
    EXPECT_EQ(q[0].dy, 0.2);
    EXPECT_EQ(q[0].pitch, 0.3);
    // Each side is first brought to a sum of 1, then weighted: 2 of 4 is 0.5, times 0.75 gives
    // 0.375 for A and B, and C gets 0.25. At 0 and 1 the blend holds just the poses of one side.
    EXPECT_NEAR(q[0].weight, 0.375, 1e-12);
    EXPECT_NEAR(q[1].weight, 0.375, 1e-12);
    EXPECT_EQ(q[2].clip, "C");
    EXPECT_NEAR(q[2].weight, 0.25, 1e-12);
    EXPECT_EQ(EscapePlan::blend(a, b, 1).size(), 1u);
}

TEST(EscapeStyle, TableAndFallback) {
    EXPECT_EQ(EscapeStyle::of(QStringLiteral("duck")).go, EscapeGo::fly);
    EXPECT_EQ(EscapeStyle::of(QStringLiteral("fatcat")).bob, 0.17);
    // Compares addresses: an unknown kind gets the cat's own table entry, not a copy of it.
    EXPECT_EQ(&EscapeStyle::of(QStringLiteral("zebra")), &EscapeStyle::of(QStringLiteral("cat")));
    EXPECT_EQ(toString(EscapeGo::scurry), QStringLiteral("_Go.scurry"));
    // A run's time is its length divided by the speed, so a speed of 0 would give no finite
    // duration.
    for (const AnimalKind& kind : animalKinds())
        EXPECT_GT(EscapeStyle::of(kind.id).speed, 0) << kind.id.toStdString();
}

}  // namespace
}  // namespace orlun
