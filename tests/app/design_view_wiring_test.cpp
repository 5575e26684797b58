// The design page on the services the composition root builds: the design section shows it
// inside the desk shell, the settings page's "Player design" entry leads there, and a click
// on a player kind writes the setting to the preferences store and the page shows the kind.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/dual_text.h"
#include "core/pref_store.h"
#include "settings/app_settings.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "support/wait_for.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/design/design_view.h"
#include "ui/design/player_thumb.h"
#include "ui/turntables/turntable.h"

namespace orlun {
namespace {

class DesignViewWiring : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.setBool(QStringLiteral("win.welcomeDone"), true);
        prefs.setString(QStringLiteral("npKind"), QStringLiteral("standard"));
        window = new QMainWindow();
        window->resize(1200, 800);
        AppStart::Options options;
        options.prefs = &prefs;
        options.sink = [] { return std::make_unique<audio::ManualSink>(); };
        options.sync.port = 0;
        options.sync.dataDir = syncDir.path();
        start = new AppStart(options);
        test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        start->quit();
        if (start->sync()->started()) test::waitFor(start->sync()->stop());
        QDeadlineTimer settle(5000);
        while (start->sync()->indexer().passRunning() && !settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        delete window;
        delete start;
    }

    QTemporaryDir syncDir;
    MemoryPrefStore prefs;
    ChannelHub hub;
    QMainWindow* window = nullptr;
    AppStart* start = nullptr;
};

TEST_F(DesignViewWiring, DesignSectionShowsThePageAndAKindClickIsStored) {
    setEnglish(true);
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    shell->nav().go(DeskPlace(DeskSection::design));
    QApplication::processEvents();
    auto* page = qobject_cast<DesignView*>(shell->mainView());
    ASSERT_NE(page, nullptr) << "the design section shows the design page";

    PlayerThumb* dj = page->kindTiles().value(3);
    ASSERT_NE(dj, nullptr);
    EXPECT_EQ(dj->label(), QStringLiteral("DJ"));
    QTest::mouseClick(dj, Qt::LeftButton, {}, dj->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(start->settings()->npKind(), PlayerKind::dj);
    EXPECT_EQ(prefs.getString(QStringLiteral("npKind")), QStringLiteral("dj"));
    ASSERT_EQ(page, shell->mainView()) << "the page stays and follows the settings";
    EXPECT_TRUE(page->kindTiles().value(3)->selected());
    EXPECT_FALSE(page->kindTiles().value(0)->selected());
    EXPECT_EQ(page->preview()->turntable().config().look.kind, PlayerKind::dj);
}

}  // namespace
}  // namespace orlun
