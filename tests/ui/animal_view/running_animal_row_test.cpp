#include "ui/animal_view/running_animal_row.h"

#include <gtest/gtest.h>

#include "support/manual_frames.h"

namespace orlun {
namespace {

TEST(RunningAnimalRowTest, EightKindsGallopSideBySide) {
    test::ManualFrames frames;
    QWidget splash;
    splash.resize(1100, 720);
    RunningAnimalRow row(&splash);
    row.placeCells(QPointF(78, 500), 118, 64);
    ASSERT_EQ(row.views().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const AnimalView* v = row.views()[i];
        EXPECT_EQ(v->options().kindId, animalKinds()[i].id);
        EXPECT_TRUE(v->ticking());
        const QRectF box = v->box().translated(v->pos() + row.pos());
        EXPECT_EQ(box, QRectF(78 + 118.0 * double(i), 500, 118, 64));
    }
    frames.frame(60);  // the gait eases in over 0.6 s
    for (const AnimalView* v : row.views()) EXPECT_EQ(v->motion().gallopWeight, 1);

    row.setAnimalColor(Qt::white);
    row.setStill(true);
    for (const AnimalView* v : row.views()) {
        EXPECT_EQ(v->options().color, QColor(Qt::white));
        EXPECT_FALSE(v->ticking());
    }
    EXPECT_FALSE(frames.frames().running());
}

TEST(RunningAnimalRowTest, AHiddenRowAsksForNoFrames) {
    test::ManualFrames frames;
    QWidget page;
    page.resize(1100, 720);
    RunningAnimalRow row(&page, AnimalRowGait::walk);
    row.placeCells(QPointF(134, 644), 104, 56);
    page.show();
    EXPECT_TRUE(frames.frames().running());
    row.setVisible(false);
    for (const AnimalView* v : row.views()) EXPECT_FALSE(v->ticking());
    EXPECT_FALSE(frames.frames().running());
    row.setVisible(true);
    for (const AnimalView* v : row.views()) EXPECT_TRUE(v->ticking());
    // Reduced motion still holds while the row shows.
    row.setStill(true);
    row.setVisible(false);
    row.setVisible(true);
    for (const AnimalView* v : row.views()) EXPECT_FALSE(v->ticking());
}

}  // namespace
}  // namespace orlun
