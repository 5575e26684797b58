#pragma once
// The composition root: the one place that creates every long-lived service of the
// desktop application, wires them together through their hooks, starts them in order and
// mounts the root view. Nothing created here is ever disposed; the quit hook stops what
// must be stopped. Thread: main thread.

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app_entry.h"
#include "audio/audio_layer.h"
#include "shell/desk_frame_options.h"
#include "sync/base/sync_base.h"

class QTimer;

namespace orlun {

class AppSettings;
class FolderLibrary;
class FolderWatch;
class LyricsService;
class M3uAutoExport;
class DesktopAdapter;
class DesktopSoloudEngine;
class MediaLibrary;
class Player;
class PlaylistStore;
class PrefStore;
class DesktopPrefs;
class DeskApp;
class DeskQrScan;
class ChannelHub;
class ServiceAdvertiser;
class PlaylistMirror;
class PlayCounter;
class SyncStatus;
class PlaylistScreens;
class SyncTagWriteHooks;
struct AppServices;

class AppStart {
public:
    struct Options {
        // The preferences store (default: the file store in the configuration folder).
        PrefStore* prefs = nullptr;
        // The audio output (default: the sound device).
        audio::AudioLayer::SinkFactory sink;
        // The application data folder (playlists, the library's scan cache, the sync
        // folder); empty: the platform's application data folder.
        QString dataDir;
        // Where the sync service keeps its data and listens (default: "sync" in the data
        // folder, port 53530 on every IPv4 address).
        SyncBaseOptions sync;
    };

    AppStart();
    explicit AppStart(Options options);
    ~AppStart();

    // Runs the start-up sequence; completes when the first library load is done and the
    // folder watcher follows the music folders.
    QCoro::Task<> run(AppHostContext context);

    // The names of the steps done so far, in order (start-up order checks).
    const QStringList& trace() const noexcept { return _trace; }

    // The quit hook: stops the folder watcher and writes pending settings.
    void quit();

    // The services (null before their step).
    PrefStore* prefStore() const noexcept { return _prefs; }
    AppSettings* settings() const noexcept { return _settings; }
    MediaLibrary* library() const noexcept { return _media; }
    FolderLibrary* folders() const noexcept { return _folders; }
    DesktopPrefs* desktopPrefs() const noexcept { return _desktopPrefs; }
    PlaylistStore* playlists() const noexcept { return _playlists; }
    Player* player() const noexcept { return _player; }
    DesktopSoloudEngine* engine() const noexcept { return _engine; }
    LyricsService* lyrics() const noexcept { return _lyrics; }
    FolderWatch* watch() const noexcept { return _watch; }
    DesktopAdapter* desktop() const noexcept { return _desktop; }
    DeskApp* root() const noexcept { return _root; }
    SyncBase* sync() const noexcept { return _sync; }
    PlaylistMirror* mirror() const noexcept { return _mirror; }
    PlaylistScreens* playlistScreens() const noexcept { return _playlistScreens.get(); }
    // Whether the sync service's after-start step has run.
    bool syncReady() const noexcept { return _syncReady; }
    AppServices* services() const noexcept { return _services.get(); }
    // The camera QR scanner of the pairing dialogs (the host's camera).
    const DeskQrScan* qrScan() const noexcept { return _qrScan.get(); }
    const QString& bootVolumeName() const noexcept { return _bootVolume; }
    // What the window frames of this program show: its screens and its sync status.
    const DeskFrameOptions& frame() const noexcept { return _frame; }

    // The boot-volume hooks' rules for a known boot volume name.
    static std::optional<QString> volumeLabelFor(const QString& bootVolume, const QString& path);
    static std::optional<QStringList> splitVolumeFor(const QString& bootVolume, const QString& path);
    // Whether a receive folder qualifies for the stale work-file clean-up (its own name is
    // "Orlun" in any letter case).
    static bool isOrlunNamed(const QString& folder);

private:
    void step(const QString& name) { _trace.append(name); }
    // The start-up's parts, in the order run takes them.
    QCoro::Task<> readBootVolume(ChannelHub* hub);
    void loadSettings();
    // The media and folder libraries and the window preferences that filter them.
    QCoro::Task<> loadLibrary(ChannelHub* hub);
    QCoro::Task<> loadPlaylists();
    QCoro::Task<> startPlayer();
    // Lyrics, the services the screens share, and what follows the player and the library.
    void createServices(ChannelHub* hub);
    // The folder watcher and the automatic playlist export.
    void followMusicFolders();
    void createDesktop(const AppHostContext& context);
    // The root view in the host's window.
    void mount(const AppHostContext& context);
    void syncTrackAnimal();
    void markImportIfEmpty();
    // The sync service: created with its hooks, started in the background, and the
    // steps after a successful start.
    void createSync(ChannelHub* hub);
    void addSyncRemovalHooks(SyncBaseOptions& options);
    void showSyncInTray();
    QCoro::Task<> startSync();
    void afterSyncStart();
    void installSyncHooks();
    void registerViews();

    Options _options;
    QStringList _trace;
    std::unique_ptr<PrefStore> _ownPrefs;
    PrefStore* _prefs = nullptr;
    QString _bootVolume;
    std::optional<QString> _lastTrackKey;
    AppSettings* _settings = nullptr;
    MediaLibrary* _media = nullptr;
    FolderLibrary* _folders = nullptr;
    DesktopPrefs* _desktopPrefs = nullptr;
    PlaylistStore* _playlists = nullptr;
    audio::AudioLayer* _audio = nullptr;
    DesktopSoloudEngine* _engine = nullptr;
    Player* _player = nullptr;
    LyricsService* _lyrics = nullptr;
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<DeskQrScan> _qrScan;
    FolderWatch* _watch = nullptr;
    M3uAutoExport* _m3u = nullptr;
    DesktopAdapter* _desktop = nullptr;
    DeskApp* _root = nullptr;
    bool _quitDone = false;
    ServiceAdvertiser* _bonjour = nullptr;
    SyncBase* _sync = nullptr;
    // What the window frame and the settings screen read of sync; it goes with the sync base.
    SyncStatus* _syncStatus = nullptr;
    PlaylistMirror* _mirror = nullptr;
    PlayCounter* _counter = nullptr;
    std::unique_ptr<SyncTagWriteHooks> _tagWriteHooks;
    std::unique_ptr<PlaylistScreens> _playlistScreens;
    DeskFrameOptions _frame;
    QTimer* _reloadTimer = nullptr;
    bool _syncReady = false;
};

}  // namespace orlun
