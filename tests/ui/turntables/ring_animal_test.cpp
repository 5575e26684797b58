#include <gtest/gtest.h>

#include <QPainter>

#include "support/offscreen_render.h"
#include "ui/turntables/animal_runner.h"
#include "support/manual_frames.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/turntables/ring_animal.h"

namespace orlun {
namespace {

TEST(RingAnimal, RunnerBoxCornersLieOnTheRing) {
    const QSizeF box = RingAnimal::runnerBox(55);
    EXPECT_NEAR(box.width(), 98.39, 0.005);
    EXPECT_NEAR(box.height(), 49.19, 0.005);
    // A corner of the centred box lies on the circle.
    EXPECT_NEAR(std::hypot(box.width() / 2, box.height() / 2), 55, 1e-9);

    test::ManualFrames frames;
    RingAnimal ring("cat", true, Qt::cyan, 55, nullptr);
    ring.resize(130, 130);
    ring.show();
    const AnimalView& view = ring.runner().view();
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

TEST(AnimalRunner, ANewKindKeepsTheSameRulesAndView) {
    test::ManualFrames frames;
    QWidget host;
    AnimalRunner runner("cat", false, Qt::white, nullptr, &host);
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
