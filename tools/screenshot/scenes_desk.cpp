// Scenes of the desktop window: the shell's layout with the demo library (wide and narrow
// forms), the sound page and the settings page in the shell's main area.

#include <QWidget>

#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "settings/win_prefs.h"
#include "shell/app_scope.h"
#include "shell/desk_scope.h"
#include "shell/desk_shell.h"
#include "ui/library/settings_view.h"
#include "ui/library/sound_view.h"

namespace orlun::shot {
namespace {

// Services over the demo library, made once for all desk scenes.
struct DemoServices {
    MemoryPrefStore store;
    AppSettings settings;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    WinPrefs prefs{nullptr};
    PlaylistStore playlists{PlaylistLibrary{[](const QString&) { return std::optional<Track>(); },
                                            [] { return QList<Track>{}; }}};
    AppServices services;
    bool started = false;

    void start(const QString& library) {
        if (started) return;
        started = true;
        store.setStringList(QStringLiteral("win.musicDirs"), {library});
        store.setBool(QStringLiteral("win.welcomeDone"), true);
        settings.load(store);
        folders.load();
        prefs.load(store);
        playlists.create(QStringLiteral("Road trip"));
        playlists.create(QStringLiteral("Evening"));
        services.library = &media;
        services.settings = &settings;
        services.playlists = &playlists;
        media.start();
    }
};

DemoServices& demo() {
    static auto* d = new DemoServices();
    return *d;
}

QWidget* shellScene(QWidget* window, const SceneContext& c, std::optional<DeskSection> section) {
    DemoServices& d = demo();
    d.start(c.libraryDir);
    DeskShell::setViewFactory(DeskSection::sound, [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SoundView(a.mainWidth, p);
    });
    DeskShell::setViewFactory(DeskSection::settings, [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SettingsView(a.mainWidth, p);
    });
    auto* shell = new DeskShell(&d.services, nullptr, &d.folders, &d.prefs, window);
    new AppScope(shell, &d.services);
    new DeskScope(shell, nullptr, &d.folders, &d.prefs, nullptr);
    if (section) shell->nav().go(*section);
    return shell;
}

const bool registered = [] {
    addScene({"desk-shell", 110,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); }, {}});
    addScene({"desk-shell-narrow", 111,
              [](QWidget* w, const SceneContext& c) {
                  w->setFixedSize(960, 640);
                  return shellScene(w, c, std::nullopt);
              },
              {}});
    addScene({"desk-sound", 120,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, DeskSection::sound); }, {}});
    addScene({"desk-settings", 130,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, DeskSection::settings); }, {}});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
