/*
 * Builds the desktop program's long-lived services in dependency order, joins them through
 * callbacks and puts the root view in the host's window. The run coroutine drives it: preferences,
 * libraries, playlists and player come first, then the shared services, sync and desktop parts,
 * then the screen factories and the view. The services sit in pointer members that later steps
 * mostly use without a check, so a step moved ahead of the one that fills its pointers would meet
 * null. Many callbacks hold a QPointer and give an empty answer once their service is gone. The
 * quit method does its work once, whichever caller comes first.
 */
#include "app_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/contracts/win_channel.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/folder_watch.h"
#include "library/library_keys.h"
#include "library/media_library.h"
#include "library/receive_dir.h"
#include "lyrics/lyrics_service.h"
#include "playback/player.h"
#include "playback/soloud_engine.h"
#include "playlists/m3u_auto_export.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"
#include "settings/app_settings.h"
#include "settings/eq_names.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "desktop/app_icon.h"
#include "widgets/app_scope.h"
#include "shell/desk_app.h"
#include "shell/walk_progress.h"
#include "widgets/desk_font.h"
#include "widgets/desk_os.h"
#include "shell/desk_shell.h"
#include "widgets/desk_style.h"
#include "desktop/desktop_adapter.h"
#include "desktop/camera_qr_scanner.h"
#include "desktop/pip_controller.h"
#include "desktop/portal_color_scheme.h"
#include "shell/right_panel.h"
#include "desktop/mini_controls.h"
#include "ui/nowplaying/hdr_link.h"
#include "desktop/window_root.h"
#include "tags/file_replace.h"
#include "tags/file_tag_writer.h"
#include "tags/native_tag_library.h"
#include "tags/orlun_work_file.h"
#include "widgets/desk_confirm.h"
#include "widgets/desk_snack.h"
#include "sync/base/service_advertiser.h"
#include "playback/play_counter.h"
#include "sync/base/sync_tag_write_hooks.h"
#include "sync/base/playlist_mirror.h"
#include "ui/animal_courier/animal_courier.h"
#include "ui/library/album_view.h"
#include "ui/library/albums_view.h"
#include "ui/library/artist_view.h"
#include "ui/library/artists_view.h"
#include "ui/library/folders_view.h"
#include "ui/library/library_hooks.h"
#include "ui/settings/settings_view.h"
#include "ui/sync/sync_view.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_scope.h"
#include "widgets/scope_lookup.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/songs_view.h"
#include "ui/library/tag_edit_flow.h"
#include "ui/sound/sound_view.h"
#include "ui/design/design_view.h"
#include "ui/playlists/playlist_screens.h"
#include "ui/sync/desk_qr_scan.h"
#include "ui/sync/sync_selection_page.h"
#include "widgets/animation_gate.h"
#include "ui/animal_view/portal_reduce_motion.h"
#include "ui/animal_view/running_animal_row.h"

namespace orlun {

AppStart::AppStart() = default;
AppStart::AppStart(Options options) : _options(std::move(options)) {}
AppStart::~AppStart() {
    // The process never ends its services; tests do, the users of a service first.
    delete _desktop;
    // The play counter was built on a reference to the player and reports to the sync base, so it
    // goes before both.
    delete _counter;
    delete _sync;  // with the mirror and the reload timer
    // The sync base was built on a reference to the advertiser, so the advertiser goes after it.
    delete _bonjour;
    delete _m3u;
    delete _watch;
    // The shared struct points at the services deleted below, so it is dropped while they still
    // exist.
    _services.reset();
    delete _lyrics;
    // Player, engine and audio layer were each built on a reference to the next one, so they go in
    // the reverse of their creation order.
    delete _player;
    delete _engine;
    delete _audio;
    delete _playlists;
    delete _desktopPrefs;
    // The folder library was built on the media library and goes before it.
    delete _folders;
    delete _media;
    delete _settings;
}

// Gives the boot volume's name for exactly "/". Any other path yields nullopt, which means this
// rule has no label for it.
std::optional<QString> AppStart::volumeLabelFor(const QString& bootVolume, const QString& path) {
    if (path == QLatin1String("/")) return bootVolume;
    return std::nullopt;
}

// Splits a path below /Volumes/<bootVolume> into its folder names. With the boot volume "Disk",
// "/Volumes/Disk/Music/A" loses its first 13 characters and gives ["Music", "A"]. The volume
// folder itself gives an empty list, which differs from the nullopt of a path outside it.
std::optional<QStringList> AppStart::splitVolumeFor(const QString& bootVolume, const QString& path) {
    const QString root = QStringLiteral("/Volumes/") + bootVolume;
    // The slash belongs to the test: without it "/Volumes/Disk2/A" would pass as a path on "Disk".
    // The comparison is case-sensitive.
    if (path != root && !path.startsWith(root + QLatin1Char('/'))) return std::nullopt;
    return path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Compares only the last folder name. "C:\Music\Orlun\" becomes "C:/Music/Orlun/", loses the end
// slash, and "Orlun" in lower case matches. A name without any slash is compared whole, because
// lastIndexOf gives -1 and the cut then starts at 0. An empty path or "/" ends as an empty string
// and does not match.
bool AppStart::isOrlunNamed(const QString& folder) {
    QString p = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).toLower() == QLatin1String("orlun");
}

// Fills the frame's table of screen factories and the hooks the screens call. The lambdas copy the
// service pointers as they are now, so the libraries, shared services, sync base and desktop
// adapter must exist already. It also has to come before mount, which hands the frame to the root
// view.
void AppStart::registerViews() {
    _frame.views[DeskSection::songs] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new SongsView(args.windowWidth, parent);
    };
    _frame.views[DeskSection::albums] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new AlbumsView(args.mainWidth, parent);
    };
    _frame.views[DeskSection::album] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        // A place without an id opens the view with an empty id instead of failing.
        return new AlbumView(args.place.id.value_or(QString()), args.mainWidth, args.windowWidth, parent);
    };
    _frame.views[DeskSection::artists] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new ArtistsView(args.mainWidth, parent);
    };
    _frame.views[DeskSection::artist] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new ArtistView(args.place.id.value_or(QString()), args.mainWidth, args.windowWidth, parent);
    };
    _frame.views[DeskSection::folders] = [this](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        // The scan's walking bar is the shell's walking animal.
        const WalkBarMaker walkBar = [](double width, double height, QWidget* barParent) -> WalkBar* {
            return new WalkProgress(width, height, std::nullopt, barParent);
        };
        auto* view = new FoldersView(_media, _folders, walkBar, parent);
        view->setWidths(args.mainWidth, args.windowWidth);
        return view;
    };
    FoldersView::Hooks& folderHooks = FoldersView::hooks();
    folderHooks.createSongTable = [prefs = _desktopPrefs](QWidget* parent) -> QWidget* {
        SongTableParams params;
        params.controller = new SongTableController(prefs, QStringLiteral("folder"), SongCol::artist);
        params.playLabel = FoldersView::kPlayLabel;
        auto* table = new SongTable(params, parent);
        // The controller has to exist before the table that takes it, so it starts without a
        // parent. From here the table owns it and deletes it with itself.
        params.controller->setParent(table);
        return table;
    };
    folderHooks.showSongs = [](QWidget* table, const QList<Track>& tracks, const QString& playName,
                               double width) {
        // The hook gets a plain QWidget, so a widget that is not a SongTable is left untouched.
        auto* songs = qobject_cast<SongTable*>(table);
        if (!songs) return;
        songs->setPlaySource(FoldersView::kPlayLabel, playName);
        songs->setWindowWidth(width);
        songs->setTracks(tracks);
    };
    // The hooks below are reached through static accessors and can outlive the adapter. Each
    // copies this guarded pointer and answers as if nothing was picked, moved or dragged once the
    // adapter is gone.
    QPointer<DesktopAdapter> desktop = _desktop;
    folderHooks.pickFolder = [desktop](QString title) -> QCoro::Task<std::optional<QString>> {
        if (!desktop) co_return std::nullopt;
        auto picking = desktop->pickFolder(std::move(title));
        co_return co_await std::move(picking);
    };
    folderHooks.confirmBroadMusicDir = [](QWidget* context, QString folder) -> QCoro::Task<bool> {
        auto asking = confirmBroadMusicDir(context, std::move(folder));
        co_return co_await std::move(asking);
    };
    LibraryHooks& library = LibraryHooks::get();
    library.recycle = [desktop](QStringList paths) -> QCoro::Task<bool> {
        if (!desktop) co_return false;
        auto moving = desktop->recycle(std::move(paths));
        co_return co_await std::move(moving);
    };
    library.canEditTagsOf = [](const QList<Track>& tracks) { return canEditTagsOf(nullptr, tracks); };
    library.openTagEditor = [](QWidget* context, QList<Track> tracks) {
        // The hook returns nothing, so the editor's coroutine runs detached and the caller does
        // not learn when it ends.
        startDetached(openTagEditor(context, std::move(tracks)));
    };
    library.tagWriterInstalled = [] { return true; };
    // "Show in folder": the file manager over D-Bus, else the folder opened; never a shell.
    library.reveal = [](QString path, bool open) -> QCoro::Task<> {
        auto revealing = DeskOs::reveal(std::move(path), open);
        co_await std::move(revealing);
    };
    TagEditHooks& edit = tagEditHooks();
    edit.snack = [](QWidget* context, const QString& text) { deskSnack(context, text); };
    // "Choose image" opens the host's file picker; a file dragged over the window lights the
    // editor's drop area.
    edit.pickFiles = [desktop](QString filter, QString filterName, QString title) -> QCoro::Task<QStringList> {
        if (!desktop) co_return QStringList{};
        auto picking = desktop->pickFiles(std::move(filter), std::move(filterName), std::move(title));
        const std::optional<QStringList> paths = co_await std::move(picking);
        // No answer from the picker becomes an empty list, the same result as with the adapter
        // gone, so callers need only one check.
        co_return paths.value_or(QStringList{});
    };
    edit.dragging = [desktop] { return desktop && desktop->dragAt().has_value(); };
    RightPanel::dragTracks() = [](const QMimeData* data) {
        // Data that did not come from a track drag gives an empty list.
        const TrackDrag* drag = TrackDrag::from(data);
        return drag ? drag->tracks() : QList<Track>{};
    };
    _frame.views[DeskSection::sound] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new SoundView(args.mainWidth, parent);
    };
    _frame.views[DeskSection::settings] = [](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new SettingsView(args.mainWidth, parent);
    };
    // The player design page, reached from the settings page, the player menu and the band
    // animal's menu; its preview is a full spin turntable on the window's navigation.
    AppServices* services = _services.get();
    _frame.views[DeskSection::design] = [services](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        auto* nav = findScope<DeskNavScope>(parent);
        // The factory can return null when the parent has no navigation scope around it, and so
        // can the sync screen's factory below.
        if (!nav || !services) return nullptr;
        SpinTurntableServices s;
        s.player = services->player;
        s.engine = services->engine;
        s.settings = services->settings;
        s.nav = nav->nav();
        s.sampleRateOf = services->sampleRateOf;
        s.library = services->library;
        return new DesignView(std::move(s), args.mainWidth, parent);
    };
    // This factory is made at once from the two pointers, not when the screen opens, so both
    // services must exist by now.
    _frame.views[DeskSection::syncPick] = SyncSelectionPage::viewFactory(_sync, _media);
    // The sync screen (the side menu's Sync entry and the settings screen's paired-devices
    // row go there) on the sync service and window preferences of the window it is shown
    // in. Its lanes run the animal courier; a device card's "Choose" opens the device's
    // selection page.
    const DeskQrScan* qrScan = _qrScan.get();
    _frame.views[DeskSection::sync] = [qrScan](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        DeskScope* scope = findScope<DeskScope>(parent);
        if (!scope || !scope->sync() || !scope->prefs()) return nullptr;
        SyncViewOptions options;
        options.base = scope->sync();
        options.prefs = scope->prefs();
        options.scan = qrScan;
        options.courier = AnimalCourier::factory();
        options.openSelection = [](QWidget* context, const QString& deviceId) {
            // The device id travels as the place's id. Without a navigation scope around the
            // widget the click does nothing.
            if (auto* nav = findScope<DeskNavScope>(context)) nav->nav()->go(DeskPlace(DeskSection::syncPick, deviceId));
        };
        return new SyncView(std::move(options), args.mainWidth, parent);
    };
    // The playlist screens, the side menu's new and import entries and the name question.
    PlaylistScreens::Options playlistScreens;
    playlistScreens.actions.playlists = _playlists;
    playlistScreens.actions.prefs = _prefs;
    playlistScreens.actions.desktopPrefs = _desktopPrefs;
    QPointer<FolderLibrary> folders = _folders;
    // The folder is worked out at each call, so an export follows music folders changed since
    // start-up.
    playlistScreens.actions.exportDir = [folders] {
        return playlistDir(folders ? folders->musicDirs() : QStringList{}, DeskOs::defaultMusicDir());
    };
    QPointer<MediaLibrary> media = _media;
    playlistScreens.actions.pickFile = [media]() -> QCoro::Task<std::optional<PickedPlaylistFile>> {
        if (!media) co_return std::nullopt;
        auto picking = media->pickPlaylistFile();
        co_return co_await std::move(picking);
    };
    playlistScreens.library = _media;
    playlistScreens.sync = _sync;
    _playlistScreens = std::make_unique<PlaylistScreens>(std::move(playlistScreens));
    _playlistScreens->install();
    PlaylistScreens* playlists = _playlistScreens.get();
    // The services and the frame's lambdas keep plain pointers to the playlist screens, while the
    // unique_ptr member owns them.
    _services->playlistRows = playlists;
    _frame.views[DeskSection::playlists] = playlists->playlistsView();
    _frame.views[DeskSection::playlist] = playlists->playlistView();
    _frame.newPlaylist = [playlists](QWidget* context) { playlists->newPlaylist(context); };
    _frame.importPlaylist = [playlists](QWidget* context) { playlists->importPlaylist(context); };
}

// The context is taken by value because the coroutine still reads it after suspending, when a
// caller's reference could be gone. Each awaited part ends before the next begins. The font load
// and the sync start are the exceptions: they overlap the steps after them.
QCoro::Task<> AppStart::run(AppHostContext context) {
    ChannelHub* hub = context.hub;
    if (!_options.prefs) {
        // Only the default store is owned here. A store passed in the options stays the caller's
        // and must outlive this object.
        _ownPrefs = std::make_unique<FilePrefStore>(FilePrefStore::defaultPath());
        _prefs = _ownPrefs.get();
    } else {
        _prefs = _options.prefs;
    }
    {
        auto asking = readBootVolume(hub);
        co_await std::move(asking);
    }
    step(QStringLiteral("bootVolume"));
    // The pairing dialogs scan with the host's camera.
    _qrScan = std::make_unique<DeskQrScan>(
        [hub, textures = context.textures](DeskQrScan::AcceptRule accept, QObject* parent) -> QrScanner* {
            return new CameraQrScanner(hub, textures, std::move(accept), parent);
        });
    // The font loads while the services start; the window waits for it.
    auto font = loadDeskFont();
    // This name and "syncStart" mark work that has been started, not finished. The font is in at
    // "fontLoaded", and a completed sync start shows in syncReady.
    step(QStringLiteral("font"));
    loadSettings();
    {
        auto loading = loadLibrary(hub);
        co_await std::move(loading);
    }
    {
        auto loading = loadPlaylists();
        co_await std::move(loading);
    }
    {
        auto starting = startPlayer();
        co_await std::move(starting);
    }
    createServices(hub);
    createSync(hub);
    step(QStringLiteral("syncBase"));
    // The sync service starts in the background; the stale work-file clean-up and the
    // playlist mirror follow a successful start.
    startDetached(startSync());
    step(QStringLiteral("syncStart"));
    // It comes after createSync because it copies the sync pointer into a callback. Taken earlier,
    // that copy would stay null and changed lyrics would not reach the sync library.
    followMusicFolders();
    createDesktop(context);
    // This sets a field on the adapter, so it follows createDesktop, and it precedes the adapter's
    // start so that the tray text is in place by then.
    showSyncInTray();
    step(QStringLiteral("syncHooks"));
    {
        auto starting = _desktop->start();
        co_await std::move(starting);
    }
    step(QStringLiteral("desktopStart"));
    co_await std::move(font);
    step(QStringLiteral("fontLoaded"));
    // By now the adapter exists, so the file picker and recycle hooks copy a real pointer.
    registerViews();
    mount(context);
    step(QStringLiteral("mount"));
    // Detached, so that the library load below does not wait for the window to appear.
    startDetached(_desktop->showAfterFirstFrame());
    step(QStringLiteral("show"));
    {
        auto loading = _media->start();
        co_await std::move(loading);
    }
    step(QStringLiteral("libraryStart"));
    // The watcher starts only after the first library load has completed.
    if (_watch) _watch->start();
    step(QStringLiteral("watchStart"));
}

QCoro::Task<> AppStart::readBootVolume(ChannelHub* hub) {
    // A failure or a blank answer leaves the volume hooks unset.
    if (hub) {
        try {
            auto asking = hub->callHost(win_channel::name, win_channel::method::bootVolumeName);
            const QVariant answer = co_await std::move(asking);
            _bootVolume = answer.toString().trimmed();
        } catch (...) {
            _bootVolume.clear();
        }
    }
    if (_bootVolume.isEmpty()) co_return;
    // The hooks hold their own copy of the name and so do not depend on this object's lifetime.
    const QString name = _bootVolume;
    DeskOs::volumeLabelHook = [name](const QString& path) { return volumeLabelFor(name, path); };
    DeskOs::splitVolumeHook = [name](const QString& path) -> std::optional<VolumeSplit> {
        auto parts = splitVolumeFor(name, path);
        if (!parts) return std::nullopt;
        return VolumeSplit{*parts, QStringLiteral("/")};
    };
}

void AppStart::loadSettings() {
    // This works on the store itself, so it runs before the settings are read from that same
    // store.
    moveDesktopEqPresets(*_prefs);
    step(QStringLiteral("eqPresets"));
    _settings = new AppSettings();
    _settings->load(*_prefs);
    step(QStringLiteral("settings"));
    // The language is applied before the root view and its widgets are made.
    applyLang(_settings->lang());
    step(QStringLiteral("lang"));
}

QCoro::Task<> AppStart::loadLibrary(ChannelHub* hub) {
    _media = new MediaLibrary(hub);
    step(QStringLiteral("media"));
    _folders = new FolderLibrary(*_media, *_prefs);
    // The cache path must be set before load. With no data folder given, the library keeps its own
    // path.
    if (!_options.dataDir.isEmpty()) {
        _folders->setCachePath(QDir(_options.dataDir).filePath(library_keys::kScanCacheFile));
    }
    _folders->load();
    step(QStringLiteral("folders"));
    _desktopPrefs = new DesktopPrefs(hub);
    {
        auto loading = _desktopPrefs->load(*_prefs);
        co_await std::move(loading);
    }
    step(QStringLiteral("prefs"));
    // The folder library leaves out what the window preferences hide and exclude.
    QPointer<DesktopPrefs> prefs = _desktopPrefs;
    // Both filters are asked for when needed, so later changes in the preferences count without
    // being passed on. With the preferences gone, nothing is hidden or excluded.
    _folders->setHiddenPaths([prefs] { return prefs ? prefs->hidden() : QSet<QString>{}; });
    _folders->setExcludedDirs([prefs] { return prefs ? prefs->excludedDirs() : QSet<QString>{}; });
    step(QStringLiteral("folderHooks"));
}

QCoro::Task<> AppStart::loadPlaylists() {
    // Playlists find their songs in the media library.
    QPointer<MediaLibrary> media = _media;
    PlaylistLibrary lib;
    // Playlists load before the media library is started at the end of run, so songs are looked up
    // through callbacks at the time of asking, not copied here.
    lib.byPath = [media](const QString& path) -> std::optional<Track> {
        return media ? media->byPath(path) : std::nullopt;
    };
    lib.tracks = [media] { return media ? media->allTracks() : QList<Track>{}; };
    _playlists = new PlaylistStore(std::move(lib));
    {
        auto loading = _playlists->load(_options.dataDir);
        co_await std::move(loading);
    }
    step(QStringLiteral("playlists"));
}

QCoro::Task<> AppStart::startPlayer() {
    _audio = new audio::AudioLayer(_options.sink);
    _engine = new DesktopSoloudEngine(*_audio);
    _engine->setUserVolume(1);
    _player = new Player(*_engine);
    step(QStringLiteral("player"));
    // The native tag library is found by its own search: beside the App, which is where the
    // build and the installed tree put it.
    FileTagWriter::install(std::make_shared<FileTagWriter>(replaceKeepingAttributes));
    step(QStringLiteral("tagWriter"));
    {
        // The equaliser comes from the loaded settings, so loadSettings must have run.
        auto setting = _player->setup(_settings->eq());
        co_await std::move(setting);
    }
    step(QStringLiteral("playerSetup"));
    // Gapless playback sets 0 ms, otherwise 600 ms.
    _engine->setGap(_settings->gapless() ? std::chrono::milliseconds(0) : std::chrono::milliseconds(600));
    step(QStringLiteral("gap"));
}

void AppStart::createServices(ChannelHub* hub) {
    _lyrics = new LyricsService(hub);
    step(QStringLiteral("lyrics"));
    // Two fields are filled later: pip by createDesktop and playlistRows by registerViews.
    _services = std::make_unique<AppServices>();
    _services->library = _media;
    _services->player = _player;
    _services->settings = _settings;
    _services->playlists = _playlists;
    _services->lyrics = _lyrics;
    _services->engine = _engine;
    QPointer<FolderLibrary> folders = _folders;
    _services->sampleRateOf = [folders](qint64 id) { return folders ? folders->sampleRateOf(id) : std::optional<int>(); };
    step(QStringLiteral("services"));
    // The exclusions are in place before run starts the media library, so the first load already
    // has them.
    _media->setExcludedFolders(_settings->excludedFolders());
    step(QStringLiteral("excludedFolders"));
    // The direct call covers the state at start-up, and the two connections cover later changes of
    // track or settings.
    syncTrackAnimal();
    QObject::connect(_player, &Observable::changed, _player, [this] { syncTrackAnimal(); });
    QObject::connect(_settings, &Observable::changed, _settings, [this] { syncTrackAnimal(); });
    step(QStringLiteral("trackAnimal"));
    QObject::connect(_media, &Observable::changed, _media, [this] { markImportIfEmpty(); });
    step(QStringLiteral("importMark"));
}

void AppStart::followMusicFolders() {
    DesktopPrefs* desktopPrefs = _desktopPrefs;
    _watch = new FolderWatch(*_folders, *_media, *desktopPrefs, [desktopPrefs] { return desktopPrefs->watchFolders(); });
    QPointer<FolderWatch> watch = _watch;
    // The destructor deletes the watcher before the folder library, so this callback has to cope
    // with a watcher that is gone.
    _folders->setOnDirsChanged([watch] { if (watch) watch->refresh(); });
    QPointer<SyncBase> sync = _sync;
    _watch->setOnLyricsChanged([sync] {
        if (sync) sync->library().rescanLyrics();
    });
    step(QStringLiteral("folderWatch"));
    QPointer<FolderLibrary> folders = _folders;
    // The on/off switch and the target folder are both passed as callbacks, so a change in the
    // preferences or music folders needs no new exporter.
    _m3u = new M3uAutoExport(
        *_playlists, *desktopPrefs, [desktopPrefs] { return desktopPrefs->autoExportM3u(); }, *_prefs, [folders] {
        return playlistDir(folders ? folders->musicDirs() : QStringList{}, DeskOs::defaultMusicDir());
    });
    _m3u->start();
    step(QStringLiteral("m3uExport"));
}

void AppStart::createDesktop(const AppHostContext& context) {
    // Mini mode follows the player and the settings; the desktop adapter copies the
    // services, so the controller is in place before the adapter is made.
    // The program's icon on the application, its window and (through the adapter) the tray.
    QGuiApplication::setWindowIcon(appIcon());
    if (context.window) context.window->setWindowIcon(appIcon());
    // The controller belongs to the application object, so the destructor of this class does not
    // delete it.
    _services->pip = new PipController(_player, _settings, context.hub, [] { HdrLink::resendAll(); }, qApp);
    auto* scheme = new PortalColorScheme(qApp);
    new PortalReduceMotion(AnimationGate::instance(), qApp);
    // The adapter's way out: the local services stop first, then the sync service is awaited. The
    // aboutToQuit handler below may call quit again, which then returns at once.
    _desktop = new DesktopAdapter(*_services, [this]() -> QCoro::Task<> {
        quit();
        if (!_sync) co_return;
        auto stopping = _sync->stop();
        co_await std::move(stopping);
    }, [scheme = QPointer<PortalColorScheme>(scheme)] { return scheme && scheme->dark(); }, context.hub, context.window);
    _desktop->prefs = _desktopPrefs;
    _desktop->store = _prefs;
    _desktop->engine = _engine;
    // A quit that does not pass through the adapter (a signal, the host's menu) still
    // stops the watcher and writes a pending equaliser change.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { quit(); });
    step(QStringLiteral("desktop"));
}

void AppStart::mount(const AppHostContext& context) {
    // Without a window (tests) the services run headless.
    if (!context.window) return;
    installDeskStyle();
    auto* holder = new QWidget(context.window);
    holder->setObjectName(QStringLiteral("orlunRoot"));
    // The scope goes on the holder before the root view is built under it, so widgets can find the
    // services while they are being constructed.
    new AppScope(holder, _services.get());
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    _root = new DeskApp(_services.get(), _desktop, _folders, _desktopPrefs, _sync,
                        [](QWidget* parent, AnimalRowGait gait) { return new RunningAnimalRow(parent, gait); }, _frame,
                        holder);
    layout->addWidget(new WindowRoot(_desktop, _root, holder));
    // The window takes ownership of the holder and with it the whole view tree, which is why the
    // destructor does not delete the root view.
    context.window->setCentralWidget(holder);
}

// Keeps the random animal tied to the current track and does nothing when another animal is
// chosen. Going from track 7 to track 9 changes the key from "7" to "9" and picks anew. A pause or
// a volume change keeps the key and the animal. With no track the key is nullopt, and a pick
// happens only if the key changed or no animal is set yet.
void AppStart::syncTrackAnimal() {
    if (!_settings || !_player || _settings->animal() != animalRandom) return;
    const TrackRef current = _player->current();
    const std::optional<QString> key =
        current ? std::optional<QString>(QString::number(current->id)) : std::nullopt;
    if (key != _lastTrackKey || !_settings->trackAnimal()) {
        // The key is stored before the pick. If the pick makes the settings signal a change, this
        // method runs again, and with the old key it would pick a second time.
        _lastTrackKey = key;
        _settings->pickTrackAnimal();
    }
}

void AppStart::markImportIfEmpty() {
    if (!_settings || !_media || _settings->importChosen()) return;
    // The list is also empty before loading has finished, so only the ready status shows that the
    // library really has no songs. Once the mark is set, the check above ends later calls early.
    if (_media->status() == LibraryStatus::ready && _media->tracks().isEmpty()) _settings->setImportChosen();
}

void AppStart::quit() {
    if (_quitDone) return;
    // The flag is set before any service is stopped, so a call that arrives in the middle returns
    // at once.
    _quitDone = true;
    if (_counter) _counter->stop();
    if (_watch) _watch->stop();
    // Settings that were never loaded are not written, so a quit early in start-up leaves the
    // stored equaliser as it is.
    if (_settings && _settings->isLoaded()) _settings->flushEq();
}

}  // namespace orlun
