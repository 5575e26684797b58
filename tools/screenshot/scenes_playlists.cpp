// Scenes of the playlist screens: the Playlists grid (covers from one and from several
// albums, an empty playlist, one kept on this device only, the import card) and one
// playlist's page, both in the shell's main area over the demo library.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "core/pref_store.h"
#include "demo_player.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "screenshot_scene.h"
#include "settings/app_settings.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "widgets/desk_scope.h"
#include "shell/desk_shell.h"
#include "ui/playlists/playlist_actions.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/playlists/sync_playlist_changes.h"

namespace orlun::shot {
namespace {

// Builds the two playlist scenes over one shared set of services that lives in memory and is
// filled once. The first build stores the preferences, loads the services from them, scans the
// library and then creates the playlists from the tracks found; later builds reuse the result.
// Each scene makes its own shell on top of these services and then navigates either to the grid or
// to one playlist's page.
struct DemoPlaylists {
    MemoryPrefStore store;
    AppSettings settings;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    DesktopPrefs prefs{nullptr};
    // The lookups go through `this`, so the struct must keep its address for as long as the
    // playlist store lives.
    PlaylistStore playlists{PlaylistLibrary{[this](const QString& path) { return media.byPath(path); },
                                            [this] { return media.allTracks(); }}};
    SyncPlaylistChanges changes{nullptr};
    std::unique_ptr<PlaylistActions> actions;
    DemoPlayer player;
    AppServices services;
    bool started = false;

    void start(const QString& library) {
        if (started) return;
        // Set before the event loop runs below, so that a nested or later call cannot create the
        // playlists twice.
        started = true;
        // These values have to be in the store before the loads that follow, which read from it.
        store.setStringList(QStringLiteral("win.musicDirs"), {library});
        store.setBool(QStringLiteral("win.welcomeDone"), true);
        store.setBool(QStringLiteral("win.autoExportM3u"), true);
        settings.load(store);
        folders.load();
        prefs.load(store);
        services.library = &media;
        services.settings = &settings;
        services.playlists = &playlists;
        player.fill(services);
        PlaylistActions::Options o;
        o.playlists = &playlists;
        o.prefs = &store;
        o.desktopPrefs = &prefs;
        o.exportDir = [library] { return library + QStringLiteral("/Playlists"); };
        // Answers as if no file had been picked, without opening a dialog.
        o.pickFile = []() -> QCoro::Task<std::optional<PickedPlaylistFile>> { co_return std::nullopt; };
        o.changes = &changes;
        actions = std::make_unique<PlaylistActions>(std::move(o));
        media.start();
        QElapsedTimer t;
        t.start();
        // The scan needs a running event loop to finish. After five seconds the wait ends anyway,
        // and the playlists are made from the tracks known by then.
        while (media.status() != LibraryStatus::ready && t.elapsed() < 5000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // `mid` clips to the end of the list, so a small library only gives shorter playlists:
        // with four tracks, `mid(1, 5)` yields the last three.
        const QList<Track> all = media.allTracks();
        playlists.create(QStringLiteral("Empty for now"));
        const PlaylistPtr kept = playlists.create(QStringLiteral("Kept here"), all.mid(0, 1));
        playlists.markLocalOnly(kept->id, QStringLiteral("demo-sync"));
        playlists.create(QStringLiteral("One album"), all.mid(0, 3));
        playlists.create(QStringLiteral("夜のドライブ"), all.mid(1, 5));
        playlists.create(QStringLiteral("Everything I play on long evenings"), all);
    }
};

DemoPlaylists& demo() {
    // Kept on the heap and not deleted, because the views and callbacks hold plain pointers into
    // it.
    static auto* d = new DemoPlaylists();
    return *d;
}

QWidget* playlistsScene(QWidget* window, const SceneContext& c, bool page) {
    DemoPlaylists& d = demo();
    // Only the first call's folder counts; the second scene gets the library already loaded.
    d.start(c.libraryDir);
    PlaylistActions* actions = d.actions.get();
    MediaLibrary* media = &d.media;
    DeskFrameOptions frame;
    frame.views[DeskSection::playlists] = [actions, media](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new PlaylistsView(*actions, media, a.mainWidth, p);
    };
    frame.views[DeskSection::playlist] = [actions, media](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new PlaylistView(*actions, media, a.place.id.value_or(QString()), a.mainWidth, a.windowWidth, p);
    };
    // The scene opens no dialogs: the side menu's playlist entries do nothing.
    frame.newPlaylist = [](QWidget*) {};
    frame.importPlaylist = [](QWidget*) {};
    new AppScope(window, &d.services);
    new DeskScope(window, nullptr, &d.folders, &d.prefs, nullptr);
    auto* shell = new DeskShell(&d.services, d.player.desktopFor(d.services, window), &d.folders, &d.prefs, frame, window);
    if (page) {
        // Shows whichever playlist the store lists first, so the store's order decides the
        // picture, not a name.
        shell->nav().go(DeskPlace(DeskSection::playlist, d.playlists.playlists().first()->id));
    } else {
        shell->nav().go(DeskSection::playlists);
    }
    return shell;
}

// Initialising this constant registers the scenes at program start, with no call from elsewhere.
const bool registered = [] {
    addScene({"desk-playlists", 140, [](QWidget* w, const SceneContext& c) { return playlistsScene(w, c, false); },
              {}});
    addScene({"desk-playlist", 141, [](QWidget* w, const SceneContext& c) { return playlistsScene(w, c, true); },
              {}});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
