// The window shell and the mini controls: they appear with mini mode, fade in
// on hover over 160 ms of frame time, follow the player and lead back to the
// full window.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "desktop_fixture.h"
#include "widgets/desk_icons.h"
#include "desktop/desk_window.h"
#include "widgets/frame_clock.h"
#include "desktop/mini_controls.h"
#include "desktop/window_root.h"

using namespace orlun;
using namespace orlun::testing;

TEST_F(DesktopFixture, MiniControlsOverTheMiniWindow) {
    ManualClock frames;
    FrameClock frameClock(frames);
    FrameClock::setShared(&frameClock);
    auto* root = new QWidget();
    auto* shell = new WindowRoot(desk.get(), root);
    window.setCentralWidget(shell);
    startDesk();
    test::waitFor(desk->showAfterFirstFrame());
    const QRect full = window.geometry();
    EXPECT_EQ(shell->miniControls(), nullptr);

    ASSERT_TRUE(test::waitFor(pip.enter()));
    pumpEvents();
    MiniControls* controls = shell->miniControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->size(), shell->size());
    EXPECT_EQ(controls->opacity(), 0);
    EXPECT_EQ(controls->hideButton()->geometry(), QRect(shell->width() - 24, 4, 20, 20));
    EXPECT_EQ(controls->hideButton()->toolTip(), QStringLiteral("Hide (stays in the system tray)"));
    EXPECT_EQ(controls->expandButton()->toolTip(), QStringLiteral("Back to full window"));
    EXPECT_EQ(controls->toggleButton()->size(), QSize(46, 46));
    EXPECT_EQ(controls->previousButton()->size(), QSize(34, 34));
    EXPECT_EQ(controls->toggleButton()->toolTip(), QStringLiteral("Play"));

    // Hover: fully shown after 160 ms of frames, halfway at about 80 ms.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(controls, &enter);
    EXPECT_TRUE(controls->hovered());
    frames.advance(16);
    frames.advance(80);
    EXPECT_GT(controls->opacity(), 0.3);
    EXPECT_LT(controls->opacity(), 0.8);
    frames.advance(200);
    EXPECT_EQ(controls->opacity(), 1.0);
    EXPECT_FALSE(frameClock.running());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(controls, &leave);
    frames.advance(16);
    frames.advance(300);
    EXPECT_EQ(controls->opacity(), 0.0);

    // The centre buttons follow the player.
    play({song(7, QStringLiteral("Blue"))});
    EXPECT_EQ(controls->toggleButton()->toolTip(), QStringLiteral("Pause"));
    QTest::mouseClick(controls->toggleButton(), Qt::LeftButton);
    pumpEvents();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(controls->toggleButton()->toolTip(), QStringLiteral("Play"));

    // Hide keeps mini mode; showing brings back the small window.
    QTest::mouseClick(controls->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(pip.inPip());
    desk->showWindow();
    EXPECT_EQ(window.geometry().size(), QSize(300, 300));

    // Back to the full window.
    QTest::mouseClick(controls->expandButton(), Qt::LeftButton);
    pumpEvents();
    EXPECT_FALSE(pip.inPip());
    EXPECT_EQ(shell->miniControls(), nullptr);
    EXPECT_EQ(window.geometry(), full);
    EXPECT_TRUE(desk->window()->buttonsVisible());
    FrameClock::setShared(nullptr);
}
