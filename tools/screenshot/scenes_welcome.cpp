// Scenes of the first-run welcome flow: each of its five steps in the desktop window, after
// the start splash, with the demo library's folder as the music folder; and the splash itself.

#include <QApplication>
#include <QElapsedTimer>

#include "core/async.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "shell/desk_app.h"
#include "shell/welcome_view.h"
#include "ui/animal_view/running_animal_row.h"

namespace orlun::shot {
namespace {

// Services of a first run: nothing chosen yet but the music folder.
struct FirstRun {
    MemoryPrefStore store;
    AppSettings settings;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    DesktopPrefs prefs{nullptr};
    AppServices services;

    explicit FirstRun(const QString& library) {
        store.setStringList(QStringLiteral("win.musicDirs"), {library});
        settings.load(store);
        folders.load();
        prefs.load(store);
        services.settings = &settings;
        services.library = &media;
    }
};

void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

AnimalRow* runningAnimals(QWidget* parent, AnimalRowGait gait) { return new RunningAnimalRow(parent, gait); }

Scene welcomeStep(int step) {
    Scene scene;
    scene.name = QStringLiteral("welcome-%1").arg(step);
    scene.order = 150 + step;
    scene.build = [](QWidget* window, const SceneContext& c) -> QWidget* {
        auto* run = new FirstRun(c.libraryDir);
        new AppScope(window, &run->services);
        auto* app = new DeskApp(&run->services, nullptr, &run->folders, &run->prefs, nullptr,
                                runningAnimals, {}, window);
        QObject::connect(app, &QObject::destroyed, [run] { delete run; });
        return app;
    };
    scene.afterShow = [step](QWidget* window, const SceneContext&) {
        wait(1400);  // the start splash ends
        auto* view = window->findChild<WelcomeView*>();
        if (view == nullptr) return;
        // Walk forward the way the user does, one step after the other, so that what each
        // step leaves behind shows.
        for (int i = 1; i < step; ++i) {
            startDetached(view->next());
            wait(120);
        }
    };
    return scene;
}

// The start splash half a second in: the logo over the row of eight running animals.
Scene splash() {
    Scene scene;
    scene.name = QStringLiteral("splash");
    scene.order = 150;
    scene.build = [](QWidget* window, const SceneContext& c) -> QWidget* {
        DeskSplash::resetForTests();
        auto* run = new FirstRun(c.libraryDir);
        new AppScope(window, &run->services);
        auto* app = new DeskApp(&run->services, nullptr, &run->folders, &run->prefs, nullptr,
                                runningAnimals, {}, window);
        QObject::connect(app, &QObject::destroyed, [run] { delete run; });
        return app;
    };
    scene.afterShow = [](QWidget*, const SceneContext&) { wait(500); };
    return scene;
}

const bool registered = [] {
    addScene(splash());
    for (int step = 1; step <= 5; ++step) addScene(welcomeStep(step));
    return true;
}();

}  // namespace
}  // namespace orlun::shot
