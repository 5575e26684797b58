// Mini mode in the root view: the home screen goes offstage with its animations stopped and
// the mini view fills the window; leaving brings the home screen back as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "core/clock.h"
#include "core/dual_text.h"
#include "core/pref_store.h"
#include "desktop/pip_controller.h"
#include "library/media_library.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "shell/desk_app.h"
#include "support/manual_frames.h"
#include "support/themed_window.h"
#include "support/wait_for.h"
#include "ui/mini_view/mini_pip_view.h"
#include "ui/turntables/turntable.h"
#include "widgets/animation_gate.h"
#include "widgets/app_scope.h"

namespace orlun {
namespace {

TEST(MiniModeTest, TheRootViewSwapsItsHomeForTheMiniViewAndBack) {
    setEnglish(true);
    test::ManualFrames frames;
    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    Player player{engine, clock};
    MemoryPrefStore store;
    AppSettings settings{clock};
    settings.load(store);
    MediaLibrary library;
    int resends = 0;
    PipController pip(&player, &settings, nullptr, [&] { ++resends; });
    AppServices services;
    services.library = &library;
    services.player = &player;
    services.settings = &settings;
    services.pip = &pip;

    test::ThemedWindow w({1100, 720});
    new AppScope(w.window.get(), &services);
    auto* app = new DeskApp(&services, nullptr, nullptr, nullptr, nullptr, {}, {}, w.window.get());
    app->resize(1100, 720);
    w.show();
    // Showing the window posts events, and running them here lets the first layout settle before
    // visibility is read.
    QApplication::processEvents();
    // The pointer is held for the whole test. Comparing home() with it later proves that the same
    // widget was hidden and shown again, which a newly built screen would fail.
    QWidget* home = app->home();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(app->miniView(), nullptr);

    // No events are processed between this call and the checks below, so the swap has to finish
    // inside setInPip(). If the app reacted through a queued call, miniView() would still be null
    // on the next line.
    pip.setInPip(true);
    MiniPipView* mini = app->miniView();
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->isVisible());
    EXPECT_EQ(mini->geometry(), app->rect());
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(app->home(), home);  // kept, not rebuilt
    EXPECT_TRUE(AnimationGate::instance().mini());
    // The gate decides per widget: while mini() is true it refuses the home screen and still
    // allows the turntable inside the mini view. A single on/off switch would fail one of the two
    // checks.
    EXPECT_FALSE(AnimationGate::instance().allowedIn(home));
    ASSERT_NE(mini->turntable(), nullptr);
    EXPECT_TRUE(AnimationGate::instance().allowedIn(mini->turntable()));

    // The window shrinks to the mini window: the view follows it.
    app->resize(300, 300);
    EXPECT_EQ(mini->geometry(), QRect(0, 0, 300, 300));

    // miniView() answers null from here on, so the mini pointer taken above must not be used
    // again.
    pip.setInPip(false);
    EXPECT_EQ(app->miniView(), nullptr);
    EXPECT_EQ(app->home(), home);
    EXPECT_TRUE(home->isVisible());
    EXPECT_FALSE(AnimationGate::instance().mini());
    EXPECT_TRUE(AnimationGate::instance().allowedIn(home));
    // Deleted while the player, settings and controller it was given are still alive. A deleted
    // QWidget also takes itself out of its parent, so the window does not delete it a second time.
    delete app;
    engine.openGates();
    setEnglish(false);
}

}  // namespace
}  // namespace orlun
