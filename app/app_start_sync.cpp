// The composition root's sync part: the sync service with its hooks, its start in the
// background and the steps that follow a successful start (stale work files, the playlist
// mirror).

#include "app_start.h"

#include <QDir>
#include <QTimer>

#include "core/async.h"
#include "core/heap_trim.h"
#include "core/errors.h"
#include "library/media_library.h"
#include "lyrics/lyrics_service.h"
#include "playback/player.h"
#include "playlists/playlist_store.h"
#include "settings/desktop_prefs.h"
#include "desktop/desktop_adapter.h"
#include "sync/base/service_advertiser.h"
#include "playback/play_counter.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_tag_write_hooks.h"
#include "sync/base/tag_sync.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "widgets/desk_os.h"
#include "shell/desk_shell.h"
#include "shell/desk_sync_status.h"
#include "widgets/or_palette.h"
#include "shell/welcome_view.h"
#include "library/folder_watch.h"
#include "ui/settings/settings_sync_hooks.h"
#include "ui/settings/settings_view.h"
#include "ui/library/tag_edit_flow.h"
#include "ui/sync/base_table_sync.h"
#include "sync/base/library_indexer.h"
#include "sync/base/library_sync.h"
#include "sync/base/sync_base.h"
#include "sync/base/sync_stack.h"
#include "sync/store/sync_store.h"
#include "sync/base/sync_base_status.h"
#include "tags/file_replace.h"
#include "tags/orlun_work_file.h"

namespace orlun {

namespace {

// How long after an indexing pass the freed heap is handed back.
constexpr int kHeapTrimDelayMs = 2'000;

// A path key as the player's queue and the sync service compare them.
QString removalKey(const QString& path) {
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
}

}  // namespace

void AppStart::createSync(ChannelHub* hub) {
    _bonjour = new ServiceAdvertiser(hub);
    SyncBaseOptions options = _options.sync;
    if (options.dataDir.isEmpty() && !_options.dataDir.isEmpty()) {
        options.dataDir = QDir(_options.dataDir).filePath(QStringLiteral("sync"));
    }
    options.mirrorPeerBases = _desktopPrefs->mirrorPeerBases();
    options.configuredReceiveDir = _desktopPrefs->receiveDir();
    QPointer<DesktopPrefs> prefs = _desktopPrefs;
    options.setReceiveDirHook = [prefs](const QString& dir) {
        if (prefs) prefs->setReceiveDir(dir);
    };
    options.paused = _desktopPrefs->syncPaused();
    options.replaceOwnedHook = [](const QString& target, const QString& source) { replaceOwnedKeepingAttributes(target, source); };
    // A burst of file changes gives one library reload, two seconds after the last. The
    // timer goes with the sync base.
    auto reload = std::make_shared<QPointer<QTimer>>();
    options.onFileChanged = [reload](const QString&) {
        if (*reload) (*reload)->start();
    };
    QPointer<LyricsService> lyrics = _lyrics;
    options.onLyricsDropped = [lyrics](const QSet<QString>& ids) {
        if (!lyrics) return;
        for (const QString& id : ids) {
            bool ok = false;
            const qint64 trackId = id.toLongLong(&ok);
            if (ok) lyrics->forget(trackId);
        }
    };
    addSyncRemovalHooks(options);
    // The device's default name is the host's own name for the computer.
    _sync = new SyncBase(
        *_bonjour, _folders, _media,
        [hub]() -> QCoro::Task<QString> {
            auto asking = DeskOs::defaultDeviceName(hub);
            co_return co_await std::move(asking);
        },
        std::move(options), qApp);
    _reloadTimer = new QTimer(_sync);
    _reloadTimer->setSingleShot(true);
    _reloadTimer->setInterval(2000);
    *reload = _reloadTimer;
    QPointer<MediaLibrary> media = _media;
    QObject::connect(_reloadTimer, &QTimer::timeout, _sync, [media] {
        if (media) startDetached(media->reload());
    });
    QPointer<SyncBase> base = _sync;
    // Each indexing pass reads every song's records and builds lists of every song: once it
    // has ended, the store's page cache it filled and the heap it freed go back to the system
    // (at 50,000 songs over 100 MB that would otherwise stay resident). The heap is trimmed on
    // a worker, and only once the work that follows a pass (the playlist mirror, the song
    // tables) has had time to end: while glibc trims the loop's arena, an allocation on the
    // loop waits for it (tens of milliseconds for a large library).
    auto* trimTimer = new QTimer(_sync);
    trimTimer->setSingleShot(true);
    trimTimer->setInterval(kHeapTrimDelayMs);
    QObject::connect(trimTimer, &QTimer::timeout, trimTimer, [] { trimFreedHeapSoon(); });
    auto releasedAfter = std::make_shared<int>(0);
    QObject::connect(_sync, &Observable::changed, _sync, [base, releasedAfter, trimTimer] {
        if (!base) return;
        const LibraryIndexer& indexer = base->library().indexer();
        if (!indexer.indexed() || indexer.passRunning() || indexer.indexGeneration() == *releasedAfter) return;
        *releasedAfter = indexer.indexGeneration();
        if (base->stack().started) base->stack().store().releaseCache();
        trimTimer->start();
    });
    _lyrics->setReceivedLyricsHook([base](const QString& path) -> std::optional<QString> {
        return base ? base->bookkeeping().lyricsPathFor(path) : std::nullopt;
    });
    // Plays count once sync has started (after-start step).
    _counter = new PlayCounter(*_player, [base](const Track& track) {
        if (base) base->bookkeeping().recordPlay(track);
    });
    installSyncHooks();
}

void AppStart::addSyncRemovalHooks(SyncBaseOptions& options) {
    // The desktop adapter is made after the sync base (and goes before it): it is looked up
    // when files are trashed.
    options.recycle = [this](QStringList paths) -> QCoro::Task<QSet<QString>> {
        QPointer<DesktopAdapter> desktop = _desktop;
        QSet<QString> moved;
        if (!desktop) co_return moved;
        auto asking = desktop->recycleEach(std::move(paths));
        const QHash<QString, bool> answer = co_await std::move(asking);
        for (auto it = answer.begin(); it != answer.end(); ++it) {
            if (it.value()) moved.insert(it.key());
        }
        co_return moved;
    };
    QPointer<Player> player = _player;
    options.onFilesRemoved = [player](const QStringList& paths) {
        if (!player || paths.isEmpty()) return;
        QSet<QString> keys;
        for (const QString& path : paths) keys.insert(removalKey(path));
        startDetached([](QPointer<Player> p, QSet<QString> gone) -> QCoro::Task<> {
            auto removing = p->removeWhere([gone](const Track& track) { return gone.contains(removalKey(track.path)); });
            co_await std::move(removing);
        }(player, keys));
    };
    QPointer<DesktopPrefs> prefs = _desktopPrefs;
    QPointer<MediaLibrary> media = _media;
    options.onLibraryRemoved = [prefs, media](QStringList paths) -> QCoro::Task<> {
        if (prefs) prefs->hide(paths);
        if (!media) co_return;
        auto reloading = media->reload();
        co_await std::move(reloading);
    };
}

void AppStart::showSyncInTray() {
    QPointer<SyncStatus> status = _syncStatus;
    _desktop->traySyncText = [status] { return traySyncText(status.data()); };
}

QCoro::Task<> AppStart::startSync() {
    QPointer<SyncBase> sync = _sync;
    try {
        auto starting = sync->start();
        co_await std::move(starting);
        if (!sync) co_return;
        afterSyncStart();
    } catch (...) {
        // Without sync the rest of the program works as before.
    }
}

void AppStart::afterSyncStart() {
    _counter->start();
    if (isOrlunNamed(_sync->stack().receiveDir)) {
        startDetached([](QString dir) -> QCoro::Task<> {
            auto cleaning = orlun::cleanStaleWorkFiles(dir);
            co_await std::move(cleaning);
        }(_sync->stack().receiveDir));
    }
    QPointer<SyncBase> sync = _sync;
    _mirror = new PlaylistMirror(
        *_playlists, [sync] { return sync && sync->holdNewPlaylists(); },
        [sync] { return sync ? sync->library().mirrorIndex() : MirrorIndex(); },
        [sync] { return sync && sync->library().indexReady(); }, _sync->stack().store(), _sync->stack().clock(), _sync);
    _mirror->start();
    _sync->attachMirror(_mirror);
    _syncReady = true;
}

// The hooks of the screens and services that ask the sync service: tag editing, the
// settings screen, the welcome flow's invite and the side menu's connection dot.
void AppStart::installSyncHooks() {
    QPointer<SyncBase> base = _sync;
    _tagWriteHooks = std::make_unique<SyncTagWriteHooks>(*_sync);
    TagEditHooks& edit = tagEditHooks();
    edit.writeHooks = _tagWriteHooks.get();
    edit.syncStarted = [base] { return base && base->stack().started; };
    SyncTagWriteHooks* writeHooks = _tagWriteHooks.get();
    edit.recordTagsOf = [base, writeHooks](const Track& track) -> std::optional<RecordTags> {
        if (!base || !base->stack().started) return std::nullopt;
        const std::optional<SyncRecordTags> record = writeHooks->recordTagsOf(track);
        if (!record) return std::nullopt;
        return RecordTags{record->cleared, record->values};
    };
    edit.recordFixesOf = [](const TagValues& read, const RecordTags& record, const TagValues& changes) {
        QSet<TagField> handled;
        for (const auto& [field, value] : changes) handled.insert(field);
        return orlun::recordFixesOf(read, SyncRecordTags{record.cleared, record.values}, handled);
    };
    edit.hasPeers = [base] { return base && base->stack().started && !base->stack().node().book().all().empty(); };
    edit.isTransferring = [base](const Track& track) { return base && base->sessions().isTransferring(track); };
    edit.waitTransfersIdle = [base](QList<Track> tracks) -> QCoro::Task<> {
        if (!base) co_return;
        auto waiting = base->sessions().waitTransfersIdle(std::move(tracks));
        co_await std::move(waiting);
    };
    _syncStatus = new SyncBaseStatus(*_sync, _sync);
    QPointer<SyncStatus> status = _syncStatus;
    SettingsView::syncHooks() = settingsSyncHooks(_syncStatus);
    // The song tables' sync columns, menus and remove dialog; it goes with the sync base.
    TableSync::setCurrent(new BaseTableSync(*_sync, _sync));
    _frame.syncNotifier = _syncStatus;
    _frame.syncPart = [status](const OrPalette& palette) {
        return deskSyncStatus(status.data(), palette.warn, palette.textDim, QDateTime::currentDateTime());
    };
    _frame.syncDot = [status] { return syncConnected(status.data()); };
}

}  // namespace orlun
