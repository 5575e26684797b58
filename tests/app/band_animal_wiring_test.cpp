// The band animal on the services the composition root builds: inside the desk shell it
// finds the window's menu layer and navigation, its menu writes the "animal" setting to the
// preferences store, and "Change design…" leads to the design view.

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
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_music/band_animal.h"
#include "ui/animal_view/animal_view.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/menu_panel.h"
#include "widgets/overlay_layer.h"

namespace orlun {
namespace {

class BandAnimalWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override {
        prefs.setString(QStringLiteral("animal"), QStringLiteral("dog"));
    }
};

TEST_F(BandAnimalWiring, MenuChoosesTheAnimalAndLeadsToTheDesignView) {
    setEnglish(true);
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    AppSettings& settings = *start->settings();
    EXPECT_EQ(settings.animal(), QStringLiteral("shiba"));  // a stored "dog" loads as the shiba
    ASSERT_TRUE(bandHasAnimal(settings, 320));

    // As the play band builds it: the shown animal in its spot.
    auto* animal = new BandAnimal(AppScope::of(shell), *settings.shownAnimal(),
                                  QColor::fromRgba(0xFF7FD6FF), shell);
    animal->setGeometry(QRect(QPoint(40, 200), BandAnimal::spotSize));
    animal->show();
    ASSERT_NE(animal->view(), nullptr);
    EXPECT_EQ(animal->view()->options().controller, &animal->rules().controller());
    EXPECT_TRUE(animal->view()->options().spectrum.has_value());

    QTest::mouseClick(animal, Qt::RightButton, {}, QPoint(30, 20));
    auto* menu = qobject_cast<DeskMenu*>(OverlayLayer::of(window).top());
    ASSERT_NE(menu, nullptr);
    MenuPanel* panel = menu->mainPanel();
    ASSERT_EQ(panel->items().size(), 12);
    EXPECT_EQ(panel->items()[4].icon, DeskIcons::check());  // the shiba
    auto rowCentre = [panel](int row) { return QPoint(60, int(5 + panel->shownRowOffset(row) + 15)); };
    QTest::mouseClick(panel, Qt::LeftButton, {}, rowCentre(5));  // the dachshund
    EXPECT_TRUE(menu->isClosed());
    EXPECT_EQ(settings.animal(), QStringLiteral("dachs"));
    EXPECT_EQ(prefs.getString(QStringLiteral("animal")), QStringLiteral("dachs"));

    animal->setConfig(*settings.shownAnimal(), QColor::fromRgba(0xFF7FD6FF));
    DeskMenu* again = animal->showMenu(animal->mapToGlobal(QPoint(30, 20)));
    ASSERT_NE(again, nullptr);
    MenuPanel* second = again->mainPanel();
    QTest::mouseClick(second, Qt::LeftButton, {},
                      QPoint(60, int(5 + second->shownRowOffset(11) + 15)));
    EXPECT_EQ(shell->nav().place(), DeskPlace(DeskSection::design));
    delete animal;
}

}  // namespace
}  // namespace orlun
