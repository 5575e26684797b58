/*
 * Fits an animal's box inside a ring and checks that the picture shown there matches the one drawn
 * for the record. The ring shows its runner's view as a child widget, while the record has a
 * runner paint into a given box; both pictures are made at one size and compared by alpha. The
 * last test changes a runner's inputs and expects the same rules and view objects to carry on,
 * since callers hold references to them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "support/offscreen_render.h"
#include "ui/turntables/animal_runner.h"
#include "support/manual_frames.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/turntables/ring_animal.h"

namespace orlun {
namespace {

TEST(RingAnimal, RunnerBoxCornersLieOnTheRing) {
    // The box is twice as wide as high and its diagonal is the ring's diameter: 110 / sqrt(5)
    // gives the height 49.19, and twice that the width 98.39.
    const QSizeF box = RingAnimal::runnerBox(55);
    EXPECT_NEAR(box.width(), 98.39, 0.005);
    EXPECT_NEAR(box.height(), 49.19, 0.005);
    // A corner of the centred box lies on the circle.
    EXPECT_NEAR(std::hypot(box.width() / 2, box.height() / 2), 55, 1e-9);

    // The ring is not handed this clock, so it is created first to be in place before the ring's
    // view starts ticking.
    test::ManualFrames frames;
    RingAnimal ring("cat", true, Qt::cyan, 55, nullptr);
    ring.resize(130, 130);
    ring.show();
    const AnimalView& view = ring.runner().view();
    // box() is in the view's own coordinates; adding the view's position gives the ring's, where
    // the middle of 130 is 65.
    const QRectF placed = view.box().translated(view.pos());
    EXPECT_NEAR(placed.center().x(), 65, 1);
    EXPECT_NEAR(placed.center().y(), 65, 1);
    EXPECT_NEAR(placed.width(), 98, 1);
    EXPECT_TRUE(ring.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The ring shows the runner's own view, which runs while the music plays.
    EXPECT_TRUE(ring.runner().view().isVisible());
    EXPECT_TRUE(ring.runner().view().ticking());
    EXPECT_TRUE(ring.runner().rules().engine().onRecord());
    ring.setInputs("cat", false, Qt::cyan, 55, nullptr);
    frames.frame(int(AnimalView::stopMaxMs / FrameClock::frameMs) + 2);
    EXPECT_FALSE(ring.runner().view().ticking());
}

// The drawn pixels' bounds and the largest alpha difference of two pictures of one size.
QRect drawnBounds(const QImage& img) {
    // Alpha of 8 or less is ignored, so faint smoothing at an edge does not widen the bounds.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 8) r |= QRect(x, y, 1, 1);
    return r;
}

TEST(RingAnimal, DrawsTheRecordsAnimalAtTheSamePoseAndScale) {
    // Seated (the animal of a silent or paused song), the pose is the same in both places.
    test::ManualFrames frames;
    for (const char* kind : {"hamster", "shiba", "duck"}) {
        for (double radius : {70.95, 40.0}) {
            SCOPED_TRACE(testing::Message() << kind << " radius " << radius);
            RingAnimal ring(kind, false, Qt::cyan, radius, nullptr);
            // Leaves about 40 pixels around the circle on each side: radius 40 gives 160, and
            // 70.95 gives 221 after the cast.
            ring.resize(int(2 * radius + 80), int(2 * radius + 80));
            ring.show();
            AnimalView& view = ring.runner().view();
            QImage inRing(view.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and DrawChildren alone paints no background, so
            // the fill is what makes undrawn pixels transparent.
            inRing.fill(Qt::transparent);
            view.render(&inRing, QPoint(), QRegion(), QWidget::DrawChildren);

            // The record draws its runner into a box of 120 x 60 design units: at the
            // ring's box height, the same box.
            const QSizeF box = RingAnimal::runnerBox(radius);
            ASSERT_NEAR(box.width() / box.height(), 120.0 / 60.0, 1e-9);
            QWidget host;
            AnimalRunner onRecord(kind, false, Qt::cyan, nullptr, &host);
            const QImage record = test::renderAt(1, QSizeF(view.size()), [&](QPainter& p) {
                // Painting into the view's own box on a canvas of the view's size puts both
                // pictures in the same coordinates, so they can be compared pixel by pixel.
                onRecord.paint(p, view.box(), 1);
            });
            const QRect drawn = drawnBounds(inRing);
            ASSERT_FALSE(drawn.isEmpty());
            EXPECT_EQ(drawn, drawnBounds(record));
            EXPECT_GT(drawn.left(), 0) << "nothing cut off at the view's edges";
            EXPECT_GT(drawn.top(), 0);
            // QRect::right() is the last column inside the box, so this keeps at least one empty
            // column at the edge.
            EXPECT_LT(drawn.right(), inRing.width() - 1);
            EXPECT_LT(drawn.bottom(), inRing.height() - 1);
            int worst = 0;
            for (int y = 0; y < record.height(); ++y)
                for (int x = 0; x < record.width(); ++x)
                    worst = std::max(worst, std::abs(qAlpha(inRing.pixel(x, y)) - qAlpha(record.pixel(x, y))));
            EXPECT_LE(worst, 2) << "the same silhouette";
        }
    }
}

TEST(AnimalRunner, ANewKindKeepsTheSameRulesAndView) {
    test::ManualFrames frames;
    QWidget host;
    AnimalRunner runner("cat", false, Qt::white, nullptr, &host);
    // The addresses are taken before the change, so the checks below tell an updated object from a
    // rebuilt one.
    AnimalRules* rules = &runner.rules();
    AnimalView* view = &runner.view();
    EXPECT_EQ(rules->kindId(), "cat");
    runner.setInputs("shiba", true, Qt::red, nullptr);
    EXPECT_EQ(&runner.rules(), rules);
    EXPECT_EQ(&runner.view(), view);
    EXPECT_EQ(rules->kindId(), "shiba");
    EXPECT_EQ(view->options().kindId, "shiba");
    EXPECT_TRUE(view->options().running);
    EXPECT_EQ(view->options().color, QColor(Qt::red));
    EXPECT_EQ(view->options().controller, &rules->controller());
    EXPECT_EQ(view->parent(), &host);
}

}  // namespace
}  // namespace orlun
