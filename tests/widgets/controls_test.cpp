/*
 * Checks the small controls of the main window: ink chosen for an accent colour, button looks and
 * sizes, menu points, the head's title row, and the frame clock with the ripple it drives. Colours
 * are mostly asked from the controls directly, while clicks and layout need the shown window of
 * the fixture. Time is moved by hand in the clock test, so its ticks are exact. That test also
 * changes the shared frame clock and the animation gate, which outlive it, and puts both back.
 */
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "widgets/accent_colors.h"
#include "widgets/animation_gate.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/elided_label.h"
#include "widgets/frame_clock.h"
#include "widgets/main_head.h"
#include "widgets/small_button.h"
#include "widgets/small_button_like.h"
#include "support/themed_window.h"

namespace orlun {
namespace {

TEST(Accent, OnAccentPicksInkByLuminance) {
    const struct {
        quint32 colour;
        quint32 ink;
    } cases[] = {
        {0xFFFFFFFF, 0xFF0B1A2A}, {0xFF7CC2E6, 0xFF0B1A2A}, {0xFFFFEB3B, 0xFF0B1A2A},
        {0xFF000000, 0xFFFFFFFF}, {0xFF1D6A99, 0xFFFFFFFF}, {0xFFC42B1C, 0xFFFFFFFF},
    };
    // The change of ink lies somewhere between 0xFF1D6A99 and 0xFF7CC2E6, with luminances of
    // roughly 0.13 and 0.49; the cases do not fix the exact point.
    for (const auto& c : cases) {
        EXPECT_EQ(onAccent(argb(c.colour)).rgba(), c.ink) << std::hex << c.colour;
    }
    EXPECT_NEAR(relativeLuminance(Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(relativeLuminance(Qt::black), 0.0, 1e-9);
}

// Each test gets a fixture of its own, and so a new window. Widgets parented to it go when it
// does.
struct ControlsFixture : ::testing::Test {
    test::ThemedWindow w{{600, 200}};
    QImage grab(QWidget* widget) { return widget->grab().toImage(); }
};

TEST_F(ControlsFixture, DeskButtonWithoutActionIsTranslucentAndInert) {
    auto* off = new DeskButton("Play", {}, {}, true, false, std::nullopt, w.window.get());
    int taps = 0;
    auto* on = new DeskButton("Play", [&] { ++taps; }, {}, true, false, std::nullopt,
                              w.window.get());
    off->setGeometry(QRect(QPoint(10, 10), off->sizeHint()));
    on->setGeometry(QRect(QPoint(10, 60), on->sizeHint()));
    w.show();
    EXPECT_EQ(on->sizeHint().height(), 30);
    // Four pixels below the top edge, above the label, so the probe meets the fill and not the
    // ink.
    const QPoint inside(off->width() / 2, 4);
    const QColor solid = grab(on).pixelColor(inside);
    const QColor faded = grab(off).pixelColor(inside);
    // Only the second button counts taps. This click checks that an empty action is never called,
    // which would throw.
    QTest::mouseClick(off, Qt::LeftButton);
    QTest::mouseClick(on, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(solid.rgb(), OrPalette::light().accent.rgb());
    EXPECT_NE(faded.rgb(), solid.rgb());  // 40 % over the window background
}

TEST_F(ControlsFixture, PrimaryInkFollowsTheAccent) {
    const OrPalette& p = OrPalette::light();
    DeskButton light("Play", [] {}, {}, true, false, argb(0xFFFFEB3B));
    DeskButton dark("Play", [] {}, {}, true, false, argb(0xFF102040));
    DeskButton plain("Play", [] {}, {}, true);
    DeskButton quiet("More", [] {});
    // look() answers from a palette alone, so these buttons need no window. A given accent has its
    // ink worked out from its lightness; without one, the palette's own accent and ink are used.
    EXPECT_EQ(light.look(p).ink.rgba(), 0xFF0B1A2Au);
    EXPECT_EQ(dark.look(p).ink, QColor(Qt::white));
    EXPECT_EQ(light.look(p).fill.rgba(), 0xFFFFEB3Bu);
    EXPECT_EQ(plain.look(p).fill, p.accent);
    EXPECT_EQ(plain.look(p).ink, p.accentInk);
    EXPECT_EQ(quiet.look(p).fill, p.surface);
    EXPECT_EQ(quiet.look(p).outline, p.border);
    EXPECT_EQ(quiet.look(p).ink, p.text);
    // The last flag picks the small size, 26 high instead of 30.
    DeskButton small("Play", [] {}, DeskIcons::play(), false, true);
    EXPECT_EQ(small.sizeHint().height(), 26);
}

TEST_F(ControlsFixture, SmallButtonsHandTheirMenuPoint) {
    QPointF got(-1, -1);
    auto* iconOnly = new SmallButton({}, DeskIcons::more(), {}, [&](QPointF pt) { got = pt; },
                                     w.window.get());
    auto* labelled = new SmallButton("Sort", DeskIcons::more(), {}, {}, w.window.get());
    auto* like = new SmallButtonLike("Off", {}, w.window.get());
    // 31 by 26: the icon-only button has no label gap, which the labelled one below must add to
    // its width.
    EXPECT_EQ(iconOnly->sizeHint(), QSize(8 + 15 + 8, 26));
    EXPECT_GT(labelled->sizeHint().width(), iconOnly->sizeHint().width() + 11);
    EXPECT_GT(like->sizeHint().width(), 17);
    EXPECT_EQ(menuPointBelow(iconOnly), QPointF(0, 0));  // not laid out yet
    iconOnly->setGeometry(QRect(QPoint(40, 30), iconOnly->sizeHint()));
    w.show();
    QTest::mouseClick(iconOnly, Qt::LeftButton);
    // The menu opens at the button's left edge, 4 below its bottom: (40, 60). Since got starts at
    // (-1, -1), a callback that never ran would fail too.
    EXPECT_EQ(got, QPointF(40, 30 + 26 + 4));
}

TEST_F(ControlsFixture, LongTitleIsCutAndKeepsTheRightActionsInTheRow) {
    auto* right = new DeskButton("Play all", [] {});
    // 200 wide letters cannot fit in 600 pixels, so something in the row has to give way.
    auto* head = new MainHead(QString(200, QChar('W')), "Subtitle", {}, {right}, w.window.get());
    head->setGeometry(0, 0, 600, 70);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_LE(right->geometry().right(), 600 - 20);
    // The button must keep its full wished width; the title alone is cut, as the next check shows.
    EXPECT_GE(right->width(), right->sizeHint().width());
    EXPECT_LT(head->titleLabel()->width(), head->titleLabel()->sizeHint().width());
    EXPECT_EQ(head->titleLabel()->x(), 20);
}

TEST_F(ControlsFixture, ASubtitleSetLaterKeepsItsGapAfterTheTitle) {
    auto* head = new MainHead("Albums", QString(), {}, {}, w.window.get());
    head->setGeometry(0, 0, 600, 70);
    w.show();
    head->setSubtitle("7 albums");
    QCoreApplication::processEvents();
    // QRect::right() is x + width - 1, hence the extra 1. A title at 20 that is 50 wide has its
    // right at 69, so a subtitle at 78 gives 78 - 69 - 1 = 8.
    const int gap = head->subtitleLabel()->x() - head->titleLabel()->geometry().right() - 1;
    EXPECT_EQ(gap, 8);
    head->setSubtitle(QString());
    QCoreApplication::processEvents();
    // An emptied subtitle is hidden, not left as a blank label. isVisible() says this only because
    // the window is shown.
    EXPECT_FALSE(head->subtitleLabel()->isVisible());
}

TEST(FrameClockTest, TicksOnlyWhileSubscribedAndRippleHonoursTheGate) {
    ManualClock clock;
    FrameClock frames(clock);
    // The ripple is not handed a clock, so this one is made the shared one before the ripple
    // starts.
    FrameClock::setShared(&frames);
    QObject owner;
    int ticks = 0;
    const auto id = frames.subscribe(&owner, [&](qint64) { ++ticks; });
    clock.advance(48);
    // 48 ms make three frames of 16 ms.
    EXPECT_EQ(ticks, 3);
    frames.unsubscribe(id);
    EXPECT_FALSE(frames.running());
    clock.advance(48);
    EXPECT_EQ(ticks, 3);

    QWidget widget;
    InkRipple ripple(&widget);
    // The gate is one object for the whole process, so reduced motion is switched off again below;
    // left on, it would stop animations in later tests.
    AnimationGate::instance().setReducedMotion(true);
    ripple.start({1, 1});
    EXPECT_FALSE(ripple.active());
    AnimationGate::instance().setReducedMotion(false);
    ripple.start({1, 1});
    EXPECT_TRUE(ripple.active());
    // One frame beyond the duration, so that a tick falls after the end and the ripple can finish
    // and let go of the clock.
    clock.advance(InkRipple::durationMs + 16);
    EXPECT_FALSE(ripple.active());
    EXPECT_FALSE(frames.running());
    // frames is a local: left as the shared clock, it would be a dangling pointer after this test.
    FrameClock::setShared(nullptr);
}

}  // namespace
}  // namespace orlun
