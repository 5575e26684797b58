#include <gtest/gtest.h>

#include <QPainter>

#include "support/offscreen_render.h"
#include "ui/turntables/animal_runner.h"
#include "ui/turntables/animal_stand_in.h"
#include "ui/turntables/ring_animal.h"

namespace orlun {
namespace {

TEST(RingAnimal, RunnerBoxCornersLieOnTheRing) {
    const QSizeF box = RingAnimal::runnerBox(55);
    EXPECT_NEAR(box.width(), 98.39, 0.005);
    EXPECT_NEAR(box.height(), 49.19, 0.005);
    // A corner of the centred box lies on the circle.
    EXPECT_NEAR(std::hypot(box.width() / 2, box.height() / 2), 55, 1e-9);

    RingAnimal ring("cat", true, Qt::cyan, 55);
    ring.resize(130, 130);
    ring.show();
    const QRect placed = ring.runner()->geometry();
    EXPECT_NEAR(placed.center().x(), 65, 1);
    EXPECT_NEAR(placed.center().y(), 65, 1);
    EXPECT_NEAR(placed.width(), 98, 1);
    EXPECT_TRUE(ring.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(AnimalRunner, ANewKindKeepsTheSameBody) {
    AnimalRunner runner("cat", false, Qt::white);
    runner.resize(120, 60);
    runner.show();
    QWidget* body = runner.body();
    runner.setInputs("shiba", true, Qt::red);
    EXPECT_EQ(runner.body(), body);
    EXPECT_EQ(runner.kind(), "shiba");
    auto* standIn = qobject_cast<AnimalStandIn*>(body);
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->kind(), "shiba");
    EXPECT_EQ(standIn->color(), QColor(Qt::red));
    EXPECT_EQ(body->geometry(), runner.rect());

    // The still figure stands on the box's bottom edge in the runner's colour.
    const QImage img = test::renderAt(2, QSizeF(120, 60), [](QPainter& p) {
        AnimalStandIn::paintFigure(p, QSizeF(120, 60), Qt::red);
    });
    EXPECT_LE(test::colorDistance(test::probe(img, QPointF(60, 46)), QColor(Qt::red)), 10);
    EXPECT_EQ(test::probe(img, QPointF(5, 5)).alpha(), 0);
}

}  // namespace
}  // namespace orlun
