// Mini mode in the program as the composition root builds it: entering through the
// controller turns the window into the small always-on-top mini window showing the mini
// view under the mini controls, and leaving restores the window and its screens.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "desktop_program_test.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "desktop/desk_window.h"
#include "desktop/desktop_adapter.h"
#include "desktop/mini_controls.h"
#include "desktop/pip_controller.h"
#include "shell/desk_app.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/mini_view/mini_pip_view.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"

namespace orlun {
namespace {

class MiniModeWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override {
        window->setGeometry(120, 90, 1100, 720);
    }
    void TearDown() override {
        DesktopProgramTest::TearDown();
        AnimationGate::instance().setMini(false);
    }
};

TEST_F(MiniModeWiring, EnteringShowsTheMiniWindowAndLeavingRestoresIt) {
    PipController* pip = start->services()->pip;
    ASSERT_NE(pip, nullptr);
    ASSERT_TRUE(pip->hasEntryHook());  // the desktop's own window, not a host's
    DeskApp* root = start->root();
    QWidget* home = root->home();
    ASSERT_NE(home, nullptr);
    const QRect full = window->geometry();

    ASSERT_TRUE(test::waitFor(pip->enter()));
    QApplication::processEvents();
    EXPECT_TRUE(pip->inPip());
    EXPECT_EQ(window->geometry(), QRect(full.right() + 1 - 300, full.top(), 300, 300));
    EXPECT_TRUE(start->desktop()->window()->alwaysOnTop());
    MiniPipView* mini = root->miniView();
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(mini->size(), QSize(300, 300));
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(AnimationGate::instance().mini());
    auto* controls = window->findChild<MiniControls*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->size(), QSize(300, 300));

    // The expand button leads back to the full window.
    controls->expandButton()->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pip->inPip());
    EXPECT_EQ(window->geometry(), full);
    EXPECT_FALSE(start->desktop()->window()->alwaysOnTop());
    EXPECT_EQ(root->miniView(), nullptr);
    EXPECT_EQ(root->home(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(AnimationGate::instance().mini());
    EXPECT_EQ(window->findChild<MiniControls*>(), nullptr);
}

}  // namespace
}  // namespace orlun
