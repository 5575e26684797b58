// Scenes of the desktop window: the shell's layout with the demo library (wide and narrow
// forms), the album and artist screens, the sound page and the settings page in the shell's
// main area.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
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
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "ui/library/album_view.h"
#include "ui/library/albums_view.h"
#include "ui/library/artist_view.h"
#include "ui/library/artists_view.h"
#include "ui/settings/settings_view.h"
#include "ui/library/songs_view.h"
#include "ui/sound/sound_view.h"

namespace orlun::shot {
namespace {

// Services over the demo library, made once for all desk scenes.
struct DemoServices {
    // The order of these members matters: `folders` takes references to `media` and `store`, so
    // both must be constructed before it.
    MemoryPrefStore store;
    AppSettings settings;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    DesktopPrefs prefs{nullptr};
    // The lookup finds no track and the track list is empty, so the demo playlists are there for
    // their names, not their songs.
    PlaylistStore playlists{PlaylistLibrary{[](const QString&) { return std::optional<Track>(); },
                                            [] { return QList<Track>{}; }}};
    DemoPlayer player;
    AppServices services;
    // The demo's sync status never changes; the frame listens to it all the same.
    Observable syncChanges;
    bool started = false;

    void start(const QString& library) {
        // Only the first call has an effect. Later scenes reuse the loaded library, and the folder
        // they pass is ignored; within one run it is the same folder anyway.
        if (started) return;
        started = true;
        // The values go into the store before the load calls below, which take their state from
        // it.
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
        player.fill(services);
        // Started last, once the folders are loaded and the services are filled in. The scan goes
        // on after this returns, so scenes that need songs wait for the ready status in
        // goWhenLoaded.
        media.start();
    }
};

DemoServices& demo() {
    // Created on first use, when QApplication exists, and never deleted, since shells of several
    // windows point into it one after another.
    static auto* d = new DemoServices();
    return *d;
}

// What the scenes show of a sync service: without one, sync has not started; the demo has
// two paired devices, one of them a computer whose songs this one keeps, and either reads
// its songs' audio (indexing) or waits for answers about lyrics.
enum class DemoSync { none, paired, indexing };

void installDemoSync(DemoSync mode, DeskFrameOptions& frame, Observable* changes) {
    // The hooks are shared by the whole process, so they are cleared first. Otherwise a scene
    // without sync that is rendered after one with it, such as desk-sound (120) after
    // desk-indexing (116), would still show the demo devices.
    SettingsView::syncHooks() = {};
    if (mode == DemoSync::none) return;
    SettingsView::SyncHooks& hooks = SettingsView::syncHooks();
    hooks.started = [] { return true; };
    hooks.receiveDir = [] { return QDir::homePath() + QStringLiteral("/Music/Orlun"); };
    hooks.pairedCount = [] { return 2; };
    hooks.deviceName = [] { return QStringLiteral("Studio desk"); };
    hooks.computers = [] {
        return QList<SettingsView::SyncComputer>{{QStringLiteral("demo-pc"), QStringLiteral("Living room PC"), true},
                                                 {QStringLiteral("demo-laptop"), QStringLiteral("Travel laptop"), false}};
    };
    // The same total as in the indexing text below, so the settings page and the status bar agree.
    hooks.wantedCount = [] { return 1204; };
    frame.syncNotifier = changes;
    frame.syncDot = [] { return false; };
    // `mode` is captured by value because the frame calls this later, after installDemoSync has
    // returned. The palette comes in with the call, so the text's dot follows the light or dark
    // picture.
    frame.syncPart = [mode](const OrPalette& palette) {
        DeskStatusBar::SyncPart part;
        if (mode == DemoSync::indexing) {
            part.text = dt(QStringLiteral("同期の準備中（曲を解析しています）"), QStringLiteral("Preparing to sync (reading audio)")) +
                        QStringLiteral(" 512 / 1,204");
            // The fraction matches the counts in the text: 512 of 1,204 is about 0.43.
            part.walk = 512.0 / 1204.0;
            return part;
        }
        // The paired state has no progress value; it shows a dot in the dim text colour and two
        // open lyrics questions instead.
        part.text = dt(QStringLiteral("Living room PC とペアリング済み · 最終同期 今日 9:05"),
                       QStringLiteral("Paired with Living room PC · last sync today 9:05"));
        part.dot = palette.textDim;
        part.lyricsQuestions = 2;
        return part;
    };
}

// Builds the shell for one picture over the shared services. With `section` empty the shell stays
// at the place it opens by itself; the scenes that do so move on later through goWhenLoaded. The
// sync hooks are set on every call, also for DemoSync::none, because that call is what clears
// them.
QWidget* shellScene(QWidget* window, const SceneContext& c, std::optional<DeskSection> section,
                    DemoSync sync = DemoSync::none) {
    DemoServices& d = demo();
    d.start(c.libraryDir);
    DeskFrameOptions frame;
    installDemoSync(sync, frame, &d.syncChanges);
    // These factories are stored in the frame and called by the shell when it needs the section's
    // view, with the widths of that moment. They capture nothing, so they do not depend on this
    // function's locals, and each view gets the parent the shell passes.
    frame.views[DeskSection::sound] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SoundView(a.mainWidth, p);
    };
    frame.views[DeskSection::settings] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SettingsView(a.mainWidth, p);
    };
    frame.views[DeskSection::songs] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new SongsView(a.windowWidth, p);
    };
    frame.views[DeskSection::albums] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new AlbumsView(a.mainWidth, p);
    };
    frame.views[DeskSection::album] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        // The place's id carries the album key as text; a place without one gives an empty string
        // rather than a failed access.
        return new AlbumView(a.place.id.value_or(QString()), a.mainWidth, a.windowWidth, p);
    };
    frame.views[DeskSection::artists] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new ArtistsView(a.mainWidth, p);
    };
    frame.views[DeskSection::artist] = [](const DeskMainArgs& a, QWidget* p) -> QWidget* {
        return new ArtistView(a.place.id.value_or(QString()), a.mainWidth, a.windowWidth, p);
    };
    // The scopes come first: the shell builds its first view while it is made.
    new AppScope(window, &d.services);
    new DeskScope(window, nullptr, &d.folders, &d.prefs, nullptr);
    // The options are complete by now: the shell may already ask for a view in its constructor, so
    // a factory added after this line would come too late.
    auto* shell = new DeskShell(&d.services, d.player.desktopFor(d.services, window), &d.folders, &d.prefs, frame, window);
    if (section) shell->nav().go(*section);
    return shell;
}

// Waits (at most 5 s) for the demo library, then opens a place made from it in the shell.
void goWhenLoaded(QWidget* window, const std::function<std::optional<DeskPlace>(const MediaLibrary&)>& place) {
    DemoServices& d = demo();
    QElapsedTimer t;
    t.start();
    // The scan can only report back while events are processed. If the time runs out, the code
    // goes on with whatever the library holds, and `place` must cope with an empty one.
    while (d.media.status() != LibraryStatus::ready && t.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    auto* shell = window->findChild<DeskShell*>();
    if (shell == nullptr) return;
    // An empty result leaves the shell where it is, so the scene is still rendered when the
    // library has nothing to open.
    if (const auto p = place(d.media)) shell->nav().go(*p);
    // This tool runs no event loop of its own: drop the replaced views now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Scrolls the settings screen so that its Sync section is near the top.
void scrollToSync(QWidget* window) {
    auto* view = window->findChild<SettingsView*>();
    auto* scroll = view ? view->findChild<QScrollArea*>() : nullptr;
    QWidget* paired = view ? view->findChild<QWidget*>(QStringLiteral("pairedRow")) : nullptr;
    // If the view, the row or the scroll content is not found, the page is left unscrolled and the
    // picture is still taken.
    if (!scroll || !paired || !scroll->widget()) return;
    // The row's position is taken relative to the scrolled content, so it does not depend on the
    // current scroll offset. The 60 pixels leave room above the row: a row at y 900 gives a scroll
    // value of 840. The scroll bar clamps values outside its range.
    scroll->verticalScrollBar()->setValue(paired->mapTo(scroll->widget(), QPoint(0, 0)).y() - 60);
}

// The songs view is opened only after the library is ready or the wait has run out, so the table
// is normally built with its songs in place.
void waitForSongs(QWidget* window, const SceneContext&) {
    goWhenLoaded(window, [](const MediaLibrary&) { return DeskPlace(DeskSection::songs); });
}

// The lambda registers everything before main and builds no widget. The numbers decide the
// rendering order, not the sequence here: desk-indexing (116) is added third but rendered after
// desk-artist (115).
const bool registered = [] {
    addScene({"desk-shell", 110,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); }, waitForSongs});
    addScene({"desk-shell-narrow", 111,
              [](QWidget* w, const SceneContext& c) {
                  // Fixed before the shell is built, so that it lays itself out for the narrow
                  // form from the start and main's later resize cannot widen it.
                  w->setFixedSize(960, 640);
                  return shellScene(w, c, std::nullopt);
              },
              waitForSongs});
    addScene({"desk-indexing", 116,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt, DemoSync::indexing); },
              waitForSongs});
    addScene({"desk-albums", 112,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); },
              [](QWidget* w, const SceneContext&) {
                  goWhenLoaded(w, [](const MediaLibrary&) { return DeskPlace(DeskSection::albums); });
              }});
    addScene({"desk-album", 113,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); },
              [](QWidget* w, const SceneContext&) {
                  goWhenLoaded(w, [](const MediaLibrary& m) -> std::optional<DeskPlace> {
                      // Guards the call to first() below, which needs a list with at least one
                      // album.
                      if (m.albums().isEmpty()) return std::nullopt;
                      // The numeric key is turned into decimal text because a place's id is a
                      // string.
                      return DeskPlace(DeskSection::album, QString::number(m.albums().first().key));
                  });
              }});
    addScene({"desk-artists", 114,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); },
              [](QWidget* w, const SceneContext&) {
                  goWhenLoaded(w, [](const MediaLibrary&) { return DeskPlace(DeskSection::artists); });
              }});
    addScene({"desk-artist", 115,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, std::nullopt); },
              [](QWidget* w, const SceneContext&) {
                  goWhenLoaded(w, [](const MediaLibrary& m) -> std::optional<DeskPlace> {
                      // As with albums, an empty library opens no place, and the search below can
                      // rely on a first entry.
                      if (m.artists().isEmpty()) return std::nullopt;
                      // The artist with the most songs shows the album strip when it has two.
                      const Artist* best = &m.artists().first();
                      for (const Artist& a : m.artists()) {
                          // The strict comparison keeps the earlier artist on a tie: with 3, 5 and
                          // 5 songs the second one is chosen.
                          if (a.tracks.size() > best->tracks.size()) best = &a;
                      }
                      // Artists are addressed by name, unlike albums, which use their key.
                      return DeskPlace(DeskSection::artist, best->name);
                  });
              }});
    // The section is opened during the build and does not wait for the library; the two settle
    // phases in main are all the time it gets.
    addScene({"desk-sound", 120,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, DeskSection::sound); }, {}});
    addScene({"desk-settings", 130,
              [](QWidget* w, const SceneContext& c) { return shellScene(w, c, DeskSection::settings); }, {}});
    addScene({"desk-settings-sync", 131,
              [](QWidget* w, const SceneContext& c) {
                  // The paired hooks have to be installed before the settings view is made;
                  // shellScene does so before it creates the shell.
                  return shellScene(w, c, DeskSection::settings, DemoSync::paired);
              },
              [](QWidget* w, const SceneContext&) { scrollToSync(w); }});
    return true;
}();

}  // namespace
}  // namespace orlun::shot
