// The animation gate's mini stage: mini mode stops everything but what sits on the stage,
// while a hidden window or reduced motion stops the stage too.

#include <QWidget>
#include <gtest/gtest.h>

#include "widgets/animation_gate.h"

namespace orlun {
namespace {

TEST(AnimationGateTest, MiniModeSparesTheMiniStageOnly) {
    QWidget window;
    auto* stage = new QWidget(&window);
    auto* onStage = new QWidget(new QWidget(stage));
    auto* offStage = new QWidget(&window);
    AnimationGate::markMiniStage(stage);
    AnimationGate& gate = AnimationGate::instance();

    struct Case {
        bool visible, mini, reduced;
        bool stageMoves, othersMove;
    };
    const Case cases[] = {
        {true, false, false, true, true},
        {true, true, false, true, false},
        {false, true, false, false, false},
        {true, true, true, false, false},
        {true, false, true, false, false},
    };
    for (const Case& c : cases) {
        gate.setWindowVisible(c.visible);
        gate.setMini(c.mini);
        gate.setReducedMotion(c.reduced);
        EXPECT_EQ(gate.allowedIn(onStage), c.stageMoves) << c.visible << c.mini << c.reduced;
        EXPECT_EQ(gate.allowedIn(stage), c.stageMoves) << c.visible << c.mini << c.reduced;
        EXPECT_EQ(gate.allowedIn(offStage), c.othersMove) << c.visible << c.mini << c.reduced;
        EXPECT_EQ(gate.allowedIn(nullptr), c.othersMove);
        EXPECT_EQ(gate.allowed(), c.othersMove);
    }
    gate.setWindowVisible(true);
    gate.setMini(false);
    gate.setReducedMotion(false);
}

}  // namespace
}  // namespace orlun
