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
#include "desktop_program_test.h"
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

class DesignViewWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override {
        prefs.setString(QStringLiteral("npKind"), QStringLiteral("standard"));
        window->resize(1200, 800);
    }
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
