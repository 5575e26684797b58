/*
 * Steps an animal overlay frame by frame and checks how it hands the animal between the record and
 * the band. The options say where the animal belongs. The overlay acts on them in the next frame:
 * it sets the shared link to moving while a plan supplies the frames of the trip, then sets the
 * link to the destination and drops plan, frame and view. The fixture owns the frames, the link,
 * the parent widget and a log of link values, so a test changes options, runs frames and compares
 * the log.
 */
#include "ui/animal_escape/animal_escape.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <functional>

#include "support/manual_frames.h"
#include "ui/animal_view/animal_view.h"
#include "widgets/animation_gate.h"

namespace orlun {
namespace {

// Positions are the bottom centre of the animal's box. The two spots differ in x, y, size and
// angle, so a trip between them has to change all four.
const AnimalSpot kRecord{QPointF(200, 240), 50, 0.3};
const AnimalSpot kBand{QPointF(600, 280), 56, 0};

struct AnimalEscapeTest : ::testing::Test {
    // These members outlive the overlay, which each test makes as a local with the band as parent.
    // The overlay is therefore gone before the band is destroyed.
    test::ManualFrames frames;
    AnimalEscapeLink link{AnimalPlace::record};
    QWidget band;
    std::vector<AnimalPlace> seen;  // every value the link took

    AnimalEscapeTest() {
        band.resize(1000, 300);
        // The log starts empty although the link already says record, because only changes are
        // reported.
        QObject::connect(&link, &Observable::changed, [this] { seen.push_back(link.value()); });
    }
    // The gate is one object for the whole process, so reduced motion left on here would stop the
    // trips of later tests.
    ~AnimalEscapeTest() override { AnimationGate::instance().setReducedMotion(false); }

    AnimalEscapeOptions options(bool inBand) {
        AnimalEscapeOptions o;
        o.link = &link;
        o.animalInBand = inBand;
        o.recordSpot = kRecord;
        o.bandSpot = kBand;
        o.kindId = QStringLiteral("cat");
        return o;
    }
    // Frames until `done` holds, at most `limit`; answers how many it took.
    int until(const std::function<bool()>& done, int limit = 1000) {
        // The condition is tested before the first frame, so one that already holds costs 0
        // frames. Reaching the limit is no failure by itself; callers have to check the state
        // afterwards.
        int n = 0;
        while (!done() && n < limit) {
            frames.frame();
            ++n;
        }
        return n;
    }
    int liveViews() {
        // No event loop runs here, so a view released with deleteLater would still be found as a
        // child until these events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(band.findChildren<AnimalView*>().size());
    }
};

TEST_F(AnimalEscapeTest, GrowingBandFliesTheAnimalFromTheRecordIntoTheBand) {
    AnimalEscape escape(options(false), &band);
    EXPECT_EQ(escape.geometry(), band.rect());
    frames.frame();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(escape.frame());
    EXPECT_FALSE(frames.frames().running());  // idle: no frames asked for

    escape.setOptions(options(true));
    EXPECT_EQ(link.value(), AnimalPlace::record);  // the change waits for the next frame
    frames.frame();
    EXPECT_EQ(seen, std::vector<AnimalPlace>{AnimalPlace::moving});
    ASSERT_TRUE(escape.frame());
    ASSERT_TRUE(escape.view());
    EXPECT_EQ(escape.frame()->position, kRecord.position);
    EXPECT_TRUE(escape.controller().overridePoses());
    // This is the glitch burst a plan gives at time 0, so the trip has begun but not advanced.
    EXPECT_EQ(escape.controller().glitch, 0.45);

    // Read now, because the overlay drops its plan when the trip ends.
    const double duration = escape.plan()->duration(kRecord, kBand);
    double lastX = kRecord.position.x();
    const int n = until([&] {
        // The frame is already gone in the step that ends the trip, so it is checked before use.
        if (escape.frame()) {
            EXPECT_GE(escape.frame()->position.x(), lastX - 1e-9);  // always towards the band
            lastX = escape.frame()->position.x();
        }
        return link.value() != AnimalPlace::moving;
    });
    EXPECT_EQ(seen, (std::vector<AnimalPlace>{AnimalPlace::moving, AnimalPlace::band}));
    // The view's first frame counts 0 s, each later one 16 ms.
    EXPECT_NEAR(n, duration / 0.016 + 1, 1.5);
    EXPECT_FALSE(escape.frame());
    EXPECT_FALSE(escape.plan());
    EXPECT_FALSE(escape.view());
    EXPECT_FALSE(frames.frames().running());
    EXPECT_EQ(liveViews(), 0);
}

TEST_F(AnimalEscapeTest, ShrinkingBandInMidAirReversesFromWhereTheAnimalIs) {
    AnimalEscape escape(options(false), &band);
    escape.setOptions(options(true));
    frames.frame();
    ASSERT_EQ(link.value(), AnimalPlace::moving);
    // Up in the air, half-way through the leap off the record.
    until([&] { return escape.frame()->position.y() < 200; });
    // y grows downwards and the record stands at 240, so a y under 200 is more than 40 px above
    // it: past the crouch and well off the ground.
    ASSERT_TRUE(escape.frame());
    escape.setOptions(options(false));
    std::optional<EscapeFrame> before;
    // The old plan still advances once in the frame that carries out the reversal. Keeping the
    // last frame of the plan towards the band gives the exact point where the new plan has to take
    // over; a frame read before that step would be one behind.
    QObject::connect(&escape, &AnimalEscape::frameChanged, [&] {
        if (escape.plan() && escape.plan()->toBand()) before = escape.frame();
    });
    frames.frame();
    ASSERT_TRUE(escape.plan());
    // This reference points into the overlay and must not be used once the trip has ended and the
    // plan is dropped.
    const EscapePlan& plan = *escape.plan();
    EXPECT_FALSE(plan.toBand());
    ASSERT_TRUE(plan.from());
    ASSERT_TRUE(before);
    EXPECT_EQ(*plan.from(), before->spot());
    EXPECT_EQ(plan.startScaleX(), before->scaleX);
    // No preparation and no crouch: the leap goes on from where the animal is.
    const EscapeLayout l = plan.lay(kRecord, kBand);
    ASSERT_FALSE(l.segments.empty());
    EXPECT_EQ(l.segments.front().name, QStringLiteral("leap"));
    // The new plan shows its time 0 in the same frame, so the turn-round causes no jump.
    EXPECT_EQ(escape.frame()->position, before->position);

    until([&] { return link.value() != AnimalPlace::moving; });
    EXPECT_EQ(seen, (std::vector<AnimalPlace>{AnimalPlace::moving, AnimalPlace::record}));
    EXPECT_FALSE(frames.frames().running());
}

TEST_F(AnimalEscapeTest, OnlyTheNewestDeferredActionRuns) {
    AnimalEscape escape(options(false), &band);
    const quint64 g = escape.generation();
    // Band grows and shrinks back within one frame: the start to the band never runs, and
    // the one to the record finds the animal there already.
    escape.setOptions(options(true));
    escape.setOptions(options(false));
    // Both changes count, even though the second one restores the first options.
    EXPECT_EQ(escape.generation(), g + 2);
    frames.frame(3);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(escape.frame());
    EXPECT_FALSE(frames.frames().running());
}

TEST_F(AnimalEscapeTest, ClosedOverlayDropsItsPendingAction) {
    {
        AnimalEscape escape(options(false), &band);
        escape.setOptions(options(true));
    }
    // The overlay is destroyed by now. These frames would run an action that had outlived it.
    frames.frame(5);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(link.value(), AnimalPlace::record);
    EXPECT_FALSE(frames.frames().running());

    // The same while a trip runs: the link is the shell's and is left alone.
    {
        AnimalEscape escape(options(false), &band);
        escape.setOptions(options(true));
        frames.frame(10);
        // Leaves a reversal pending on top of the running trip, so the overlay closes with both
        // unfinished.
        escape.setOptions(options(false));
    }
    frames.frame(5);
    EXPECT_EQ(seen, std::vector<AnimalPlace>{AnimalPlace::moving});
    EXPECT_FALSE(frames.frames().running());
    EXPECT_EQ(liveViews(), 0);
}

TEST_F(AnimalEscapeTest, NewOverlayPutsTheAnimalInItsPlaceWithoutATrip) {
    int shown = 0;
    AnimalEscape escape(options(true), &band);
    // Counts only the signals sent while there is a frame to show; a change to no frame adds 0.
    QObject::connect(&escape, &AnimalEscape::frameChanged, [&] { shown += escape.frame() ? 1 : 0; });
    EXPECT_EQ(link.value(), AnimalPlace::record);
    frames.frame();
    // The options disagree with the link from the start, but only a change after construction
    // starts a trip, so moving never appears.
    EXPECT_EQ(seen, std::vector<AnimalPlace>{AnimalPlace::band});
    frames.frame(5);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(escape.view());
}

// Whatever cuts a trip short hands the animal straight to its destination.
TEST_F(AnimalEscapeTest, TripsCutShortEndInTheTargetPlace) {
    // Each cut happens in mid-trip, and the place is the one value the link may take afterwards.
    struct Case {
        const char* title;
        std::function<void(AnimalEscape&, AnimalEscapeOptions&)> cut;
        AnimalPlace place;
    };
    const std::vector<Case> cases = {
        {"band spot gone", [](AnimalEscape& e, AnimalEscapeOptions& o) { o.bandSpot.reset(); e.setOptions(o); },
         AnimalPlace::band},
        {"record spot gone", [](AnimalEscape& e, AnimalEscapeOptions& o) { o.recordSpot.reset(); e.setOptions(o); },
         AnimalPlace::band},
        {"another animal", [](AnimalEscape& e, AnimalEscapeOptions& o) {
             o.kindId = QStringLiteral("duck");
             e.setOptions(o);
         },
         AnimalPlace::band},
        {"animations turned off", [](AnimalEscape&, AnimalEscapeOptions&) {
             // No options are set here, so the overlay has to notice the gate by itself.
             AnimationGate::instance().setReducedMotion(true);
         },
         AnimalPlace::band},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AnimationGate::instance().setReducedMotion(false);
        // The case before left the link at band. Without this the animal would already be at its
        // destination and no trip would start.
        link.setValue(AnimalPlace::record);
        AnimalEscape escape(options(false), &band);
        AnimalEscapeOptions o = options(true);
        escape.setOptions(o);
        // Ten frames are at most 160 ms, less than the cat's 0.2 s crouch, so the trip is surely
        // still under way.
        frames.frame(10);
        ASSERT_EQ(link.value(), AnimalPlace::moving);
        seen.clear();
        c.cut(escape, o);
        frames.frame();
        EXPECT_EQ(seen, std::vector<AnimalPlace>{c.place});
        EXPECT_FALSE(escape.frame());
        EXPECT_FALSE(escape.plan());
        frames.frame(3);
        EXPECT_FALSE(frames.frames().running());
    }
}

TEST_F(AnimalEscapeTest, TripThatCannotStartTakesThePlaceAtOnce) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "animations off" : "no record spot");
        AnimationGate::instance().setReducedMotion(reduced);
        link.setValue(AnimalPlace::record);
        // Cleared after the link is put back, since that change is logged as well in the second
        // round.
        seen.clear();
        AnimalEscapeOptions o = options(false);
        if (!reduced) o.recordSpot.reset();
        AnimalEscape escape(o, &band);
        o.animalInBand = true;
        escape.setOptions(o);
        frames.frame();
        EXPECT_EQ(seen, std::vector<AnimalPlace>{AnimalPlace::band});  // never moving
        EXPECT_FALSE(escape.frame());
    }
}

// The animal is drawn in its frame's box, turned by the frame's angle and mirrored by its
// scaleX about the box's bottom centre: crouched on the tilted record, then running right.
TEST_F(AnimalEscapeTest, DrawsTheTravellingAnimalWhereItsFrameIs) {
    band.resize(800, 300);
    AnimalEscape escape(options(false), &band);
    escape.setOptions(options(true));
    frames.frame(3);
    // Listed in the order they occur, because frames only run forwards. The angle nears the
    // record's 0.3 in the crouch; y close to 280 with x above 450 means running on the band floor.
    const std::vector<std::pair<const char*, std::function<bool()>>> moments = {
        {"crouch", [&] { return escape.frame() && escape.frame()->angle > 0.29; }},
        {"run", [&] { return escape.frame() && escape.frame()->position.y() > 279.5 &&
                             escape.frame()->position.x() > 450; }},
    };
    for (const auto& [name, when] : moments) {
        SCOPED_TRACE(name);
        until(when);
        ASSERT_TRUE(escape.frame());
        const EscapeFrame f = *escape.frame();
        QImage image(band.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x10, 0x18, 0x28));
        // With DrawChildren alone the widget's own background is not painted, so the dark fill
        // stays behind the animal.
        escape.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(QStringLiteral("/tmp/animal_escape_%1.png").arg(QLatin1String(name)));
        // Qt applies the last call first: a point is mirrored, then turned, then moved. The
        // inverse takes a pixel back into the upright box and exists only while scaleX is not 0.
        QTransform toBox;
        toBox.translate(f.position.x(), f.position.y());
        toBox.rotateRadians(f.angle);
        toBox.scale(f.scaleX, 1);
        const QTransform fromScreen = toBox.inverted();
        // The origin is the bottom centre, so a size of 50 gives a box 100 wide and 50 high that
        // lies above it.
        const QRectF box(-f.size, -f.size, 2 * f.size, f.size);
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The fill has a blue of 0x28, so pixels from 0x80 up are taken as the animal.
                if (c.blue() < 0x80) continue;  // background
                // Pixels beyond the box but within paintRect count as neither, which leaves room
                // for drawing that spills over the box.
                if (box.contains(fromScreen.map(QPointF(x, y)))) ++inside;
                else if (!AnimalEscape::paintRect(f).contains(QPointF(x, y))) ++outside;
            }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);
    }
}

}  // namespace
}  // namespace orlun
