// The walking progress bar: its sizes, the walker's position with and without a progress
// value, the animal it shows for each setting, the sprite frames and the paw prints, and
// the widget on a manual frame clock.

#include <gtest/gtest.h>

#include <QPainter>

#include "core/clock.h"
#include "core/pref_store.h"
#include "settings/app_settings.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"
#include "shell/walk_progress.h"
#include "ui/animals/animal_kind.h"
#include "support/themed_window.h"

namespace orlun {
namespace {

TEST(WalkProgressMaths, SizesAtTheTwoCallers) {
    struct Case {
        double w, h, s, k, travel, step, unit, y0, even, odd;
    } cases[] = {
        {320, 56, 43.68, 89.72, 230.28, 30.8, 3.92, 52.64, 41.44, 48.16},
        {170, 20, 15.6, 32.04, 137.96, 11, 1.4, 18.8, 14.8, 17.2},
        {100, 20, 15.6, 32.04, 67.96, 11, 1.4, 18.8, 14.8, 17.2},
        {20, 20, 15.6, 32.04, 1, 11, 1.4, 18.8, 14.8, 17.2},  // narrower than the sprite
    };
    for (const Case& c : cases) {
        const WalkLayout l = walkLayout(c.w, c.h, QStringLiteral("cat"));
        SCOPED_TRACE(c.w);
        EXPECT_NEAR(l.spriteHeight, c.s, 0.01);
        EXPECT_NEAR(l.spriteWidth, c.k, 0.01);
        EXPECT_NEAR(l.travel, c.travel, 0.01);
        EXPECT_NEAR(l.step, c.step, 0.001);
        EXPECT_NEAR(l.unit, c.unit, 0.001);
        EXPECT_NEAR(l.baseline, c.y0, 0.001);
        EXPECT_NEAR(l.rowEven, c.even, 0.001);
        EXPECT_NEAR(l.rowOdd, c.odd, 0.001);
    }
    EXPECT_EQ(walkSpriteOf(QStringLiteral("hamster")).frames, 11);
    EXPECT_DOUBLE_EQ(walkSpriteOf(QStringLiteral("dog")).aspect, 1.794);
    EXPECT_DOUBLE_EQ(walkSpriteOf(QStringLiteral("random")).aspect, 1.9);
    EXPECT_DOUBLE_EQ(walkSpriteOf(QStringLiteral("shiba")).aspect, 1.794);
    EXPECT_EQ(walkFramePath(QStringLiteral("cat"), 3), QStringLiteral("assets/animals/cat/run_3.png"));
}

TEST(WalkProgressAnimal, TheSettingResolvesToAKindOfTheTable) {
    struct Case {
        QString stored;    // as the store holds it before loading
        QString afterSet;  // set afterwards through the setter; empty: not set
        QString shown;
    } cases[] = {
        {QString(), QString(), QStringLiteral("cat")},                    // no animal chosen
        {QStringLiteral("cat"), QString(), QStringLiteral("cat")},
        {QStringLiteral("hamster"), QString(), QStringLiteral("hamster")},
        {QStringLiteral("dog"), QString(), QStringLiteral("shiba")},      // read as the shiba on load
        {QStringLiteral("cat"), QStringLiteral("dog"), QStringLiteral("shiba")},
        {QStringLiteral("random"), QString(), QStringLiteral("cat")},     // no song picked yet
        {QStringLiteral("../../../tmp/x"), QString(), QStringLiteral("cat")},
        {QStringLiteral("Duck"), QString(), QStringLiteral("cat")},       // ids are exact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " / " + c.afterSet.toStdString());
        MemoryPrefStore store;
        store.setString(QStringLiteral("animal"), c.stored);
        AppSettings settings;
        settings.load(store);
        if (!c.afterSet.isEmpty()) settings.setAnimal(c.afterSet);
        EXPECT_EQ(walkAnimalOf(&settings), c.shown);
    }
    EXPECT_EQ(walkAnimalOf(nullptr), QStringLiteral("cat"));

    // "random" shows the song's pick, whichever kind it is.
    MemoryPrefStore store;
    AppSettings settings;
    settings.load(store);
    settings.setAnimal(QStringLiteral("random"));
    ASSERT_TRUE(settings.trackAnimal());
    EXPECT_EQ(walkAnimalOf(&settings), *settings.trackAnimal());
    EXPECT_NE(walkAnimalOf(&settings), QStringLiteral("random"));
}

TEST(WalkProgressAnimal, EveryKindHasItsOwnRunningFrames) {
    for (const AnimalKind& kind : animalKinds()) {
        SCOPED_TRACE(kind.id.toStdString());
        const WalkSprite sprite = walkSpriteOf(kind.id);
        const QImage first = walkRunFrame(kind.id, 0, 60);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.height(), 60);
        EXPECT_NEAR(first.width(), sprite.aspect * 60, 0.5);
        // Something is drawn, in white, and it moves from frame to frame.
        EXPECT_GT(test::countNear(first, Qt::white, 30), 200);
        EXPECT_NE(walkRunFrame(kind.id, sprite.frames / 2, 60), first);
        EXPECT_TRUE(walkRunFrame(kind.id, sprite.frames, 60).isNull());
    }
}

TEST(WalkProgressMaths, PositionFramesAndPrints) {
    // Without a value the walker crosses in five seconds, again and again.
    EXPECT_DOUBLE_EQ(walkPosition(std::nullopt, 0.9, 2.5), 0.5);
    EXPECT_DOUBLE_EQ(walkPosition(std::nullopt, 0.5, 5.0), 0.0);
    // A higher value is approached by 12 % of the gap, a lower (or clamped) one at once.
    const double first = walkPosition(1.0, 0.0, 0);
    EXPECT_DOUBLE_EQ(first, 0.12);
    EXPECT_NEAR(walkPosition(1.0, first, 0), 0.2256, 1e-12);
    EXPECT_NEAR(walkPosition(1.5, 0.9, 0), 0.912, 1e-12);
    EXPECT_DOUBLE_EQ(walkPosition(-0.2, 0.6, 0), 0.0);
    EXPECT_DOUBLE_EQ(walkPosition(0.3, 0.6, 0), 0.3);
    // Twelve frames a second, looping over the animal's frames.
    EXPECT_EQ(walkFrame(0.0, 11), 0);
    EXPECT_EQ(walkFrame(10.0 / 12 + 0.001, 11), 10);
    EXPECT_EQ(walkFrame(11.0 / 12 + 0.001, 11), 0);
    EXPECT_EQ(walkFrame(11.0 / 12 + 0.001, 12), 11);
    EXPECT_NEAR(walkBob(1.0 / 12), 1.0, 1e-9);  // one frame in: the top of the bob

    // A 170 × 20 bar with the walker at the left: the trail ends at a quarter of the sprite.
    const QList<WalkPrint> prints = walkPrints(0.25 * 32.04 + 0.5 * 137.96, 170, 20);
    ASSERT_EQ(prints.size(), 7);  // x = 5.5, 16.5 … 71.5 below 76.99
    EXPECT_DOUBLE_EQ(prints[0].at.x(), 5.5);
    EXPECT_NEAR(prints[0].at.y(), 14.8, 1e-9);
    EXPECT_NEAR(prints[1].at.y(), 17.2, 1e-9);
    EXPECT_LT(prints[0].alpha, prints[6].alpha);  // fainter farther behind
    EXPECT_LE(prints[6].alpha, 0.55);
    EXPECT_TRUE(walkPrints(5.5, 170, 20).isEmpty());
}

class WalkProgressWidget : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::setShared(&frames);
        WalkProgress::frameSource() = [this](const QString& kindId, int frame) {
            asked << walkFramePath(kindId, frame);
            if (kindId != QLatin1String("cat")) return QImage();
            QImage image(40, 20, QImage::Format_ARGB32);
            image.fill(Qt::black);
            return image;
        };
    }
    void TearDown() override {
        FrameClock::setShared(nullptr);
        WalkProgress::frameSource() = [](const QString& kindId, int frame) { return walkRunFrame(kindId, frame); };
        AnimationGate::instance().setReducedMotion(false);
    }
    ManualClock clock;
    FrameClock frames{clock};
    QStringList asked;
};

TEST_F(WalkProgressWidget, WalksOnTheFrameClockAndEasesTowardItsValue) {
    test::ThemedWindow win({300, 100});
    auto* bar = new WalkProgress(170, 20, std::nullopt, win.window.get());
    win.show();
    ASSERT_TRUE(bar->ticking());
    clock.advance(2496);  // 156 frames; the time counts from the first one
    EXPECT_EQ(bar->elapsedMs(), 2480);
    EXPECT_NEAR(bar->shownPosition(), 2.48 / 5, 1e-9);
    EXPECT_EQ(bar->frame(), 29 % 12);

    // A value picks up from where the endless walk stands and eases toward it.
    bar->setProgress(1.0);
    const double from = bar->shownPosition();
    clock.advance(16);
    EXPECT_NEAR(bar->shownPosition(), from + (1 - from) * 0.12, 1e-9);
    bar->setProgress(0.1);
    clock.advance(16);
    EXPECT_DOUBLE_EQ(bar->shownPosition(), 0.1);

    // The gate stops the frames; hiding the bar too.
    AnimationGate::instance().setReducedMotion(true);
    EXPECT_FALSE(bar->ticking());
    AnimationGate::instance().setReducedMotion(false);
    EXPECT_TRUE(bar->ticking());
    bar->hide();
    EXPECT_FALSE(frames.running());
}

TEST_F(WalkProgressWidget, DrawsTheSpriteAsASilhouetteInTheGlowColourOrLeavesItEmpty) {
    MemoryPrefStore store;
    AppSettings settings;
    settings.load(store);
    AppServices services;
    services.settings = &settings;
    test::ThemedWindow win({300, 100});
    new AppScope(win.window.get(), &services);
    auto* bar = new WalkProgress(170, 20, 0.0, win.window.get());
    win.show();
    EXPECT_EQ(bar->animal(), QStringLiteral("cat"));  // an empty setting shows the cat
    EXPECT_EQ(bar->color(), OrPalette::of(bar).accent);
    // The walker stands at the left: its sprite box is 32 × 15.6 px above the baseline.
    const QImage shot = bar->grab().toImage();
    EXPECT_GT(test::countNear(shot.copy(2, 4, 28, 12), OrPalette::of(bar).accent, 30), 150);
    EXPECT_TRUE(asked.contains(QStringLiteral("assets/animals/cat/run_0.png")));

    // A frame that cannot be made: baseline and prints only.
    settings.setAnimal(QStringLiteral("hamster"));
    bar->update();
    const QImage empty = bar->grab().toImage();
    EXPECT_LT(test::countNear(empty.copy(10, 3, 20, 8), OrPalette::of(bar).accent, 30), 5);
    EXPECT_TRUE(asked.contains(QStringLiteral("assets/animals/hamster/run_0.png")));

    // A "dog" asks for the shiba's frames; "random" for the song's pick, never "random".
    settings.setAnimal(QStringLiteral("dog"));
    bar->grab();
    EXPECT_TRUE(asked.contains(QStringLiteral("assets/animals/shiba/run_0.png")));
    settings.setAnimal(QStringLiteral("random"));
    bar->grab();
    EXPECT_TRUE(asked.contains(walkFramePath(*settings.trackAnimal(), 0)));
    EXPECT_FALSE(asked.contains(QStringLiteral("assets/animals/random/run_0.png")));
}

TEST_F(WalkProgressWidget, ShowsOurOwnRunningFramesInTheGlowColour) {
    WalkProgress::frameSource() = [](const QString& kindId, int frame) { return walkRunFrame(kindId, frame); };
    MemoryPrefStore store;
    store.setString(QStringLiteral("animal"), QStringLiteral("dog"));
    store.setInt(QStringLiteral("glowColor"), qint64(0xFFFF3366));
    AppSettings settings;
    settings.load(store);
    AppServices services;
    services.settings = &settings;
    test::ThemedWindow win({400, 100});
    new AppScope(win.window.get(), &services);
    auto* bar = new WalkProgress(320, 56, 0.0, win.window.get());
    win.show();
    EXPECT_EQ(bar->animal(), QStringLiteral("shiba"));
    // The sprite box at the left end: 43.68 high, 78.36 wide, over the baseline.
    const QImage shot = bar->grab().toImage();
    EXPECT_GT(test::countNear(shot.copy(0, 0, 80, 50), QColor::fromRgba(0xFFFF3366), 40), 300);
    EXPECT_EQ(test::countNear(shot.copy(120, 0, 200, 40), QColor::fromRgba(0xFFFF3366), 40), 0);
}

}  // namespace
}  // namespace orlun
