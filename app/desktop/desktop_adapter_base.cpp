/*
 * Ties the player, the settings and the host's two channels to one window and one tray icon.
 * start() makes the connections; after it, player changes pass through onPlayer() to the
 * keep-awake request, the tray menu and the media update, while calls from the host enter at
 * onNative() and onFiles() and become player calls, a quit or drag signals. The values last sent
 * or drawn are remembered, so a repeated notification causes no repeated work. Several coroutines
 * hold a weak pointer to the adapter across an await and stop if it is gone. quit() tears things
 * down in a fixed order and ends with the exit hook.
 */
#include "desktop/desktop_adapter_base.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "core/async.h"
#include "core/channel_hub.h"
#include "core/contracts/files_channel.h"
#include "core/contracts/win_channel.h"
#include "core/path_key.h"
#include "library/media_library.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "desktop/app_icon.h"
#include "desktop/desk_window_shown.h"
#include "desktop/desk_window.h"
#include "desktop/pip_controller.h"

namespace orlun {

namespace {

const QString winChannel = win_channel::name;
const QString filesChannel = files_channel::name;

// A null player and a player without a track both give nullopt, so the result can be compared
// directly with a remembered id.
std::optional<qint64> currentId(Player* player) {
    if (!player) return std::nullopt;
    const TrackRef track = player->current();
    if (!track) return std::nullopt;
    return track->id;
}

bool isPlaying(Player* player) {
    return player && player->isPlaying();
}

// Sends a call and drops its answer and any failure.
QCoro::Task<> sendDropping(QPointer<ChannelHub> hub, QString channel, QString method,
                           QVariant argument) {
    // The parameters are taken by value and live in the coroutine's own frame, so they stay valid
    // after the caller that detached the task has returned.
    if (!hub) co_return;
    try {
        auto call = hub->callHost(channel, method, argument);
        co_await std::move(call);
    } catch (...) {
    }
}

}  // namespace

// Stores the services, wraps the window and sets two default hooks. Signals, tray and channel
// handlers wait for start(), so the hooks can be replaced before then.
DesktopAdapterBase::DesktopAdapterBase(AppServices services, QuitHook onQuit, ChannelHub* hub, QWidget* window,
                       QObject* parent)
    : QObject(parent),
      _services(services),
      _onQuit(std::move(onQuit)),
      _hub(hub),
      _window(std::make_unique<DeskWindow>(window)) {
    exitHook = [] { QCoreApplication::quit(); };
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

DesktopAdapterBase::~DesktopAdapterBase() {
    // The handlers hold a plain pointer to this object, so they leave the hub before any member is
    // destroyed.
    if (_hub) {
        _hub->removeAppHandler(winChannel);
        _hub->removeAppHandler(filesChannel);
    }
    // The icon has no parent and is deleted by hand, before the menu it refers to goes with the
    // other members. After quit() the pointer is null and this does nothing.
    delete _tray;
}

ChannelHub* DesktopAdapterBase::hub() const {
    return _hub.data();
}

QString DesktopAdapterBase::assetPath(const QString& asset) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(asset);
}

void DesktopAdapterBase::setTrayIconImage(const QString& asset, bool isTemplate) {
    if (!_tray) return;
    const QString path = assetPath(asset);
    // Without the asset beside the executable, the program's own icon.
    QIcon icon = QFileInfo::exists(path) ? QIcon(path) : QIcon();
    if (icon.isNull()) icon = appIcon();
    // A mask icon gives the system only its shape to draw in a colour of its own choice. The mark
    // is set after the fallback, so it covers the program's own icon too.
    if (isTemplate) icon.setIsMask(true);
    _tray->setIcon(icon);
}

// There is no suspension point inside, so all the steps run in one go and no event is handled
// between them.
QCoro::Task<> DesktopAdapterBase::start() {
    QPointer<DesktopAdapterBase> self(this);
    // 1. Window options.
    _window->setTitleBarHidden(false);
    _window->setMinimumSize(minSize);
    // The close request then goes to onWindowClose(), which chooses between the tray and quitting.
    _window->setPreventClose(true);
    // 2. Listen to the window and the tray.
    connect(_window.get(), &DeskWindow::closeRequested, this,
            [this] { startGuarded(this, [this] { return onWindowClose(); }); });
    // The window's signals become event names here, so onWindowEvent() is the one place that maps
    // them to the shown state.
    connect(_window.get(), &DeskWindow::hidden, this,
            [this] { onWindowEvent(QStringLiteral("hide")); });
    connect(_window.get(), &DeskWindow::shown, this,
            [this] { onWindowEvent(QStringLiteral("show")); });
    connect(_window.get(), &DeskWindow::minimized, this,
            [this] { onWindowEvent(QStringLiteral("minimize")); });
    connect(_window.get(), &DeskWindow::maximized, this,
            [this] { onWindowEvent(QStringLiteral("maximize")); });
    connect(_window.get(), &DeskWindow::restored, this,
            [this] { onWindowEvent(QStringLiteral("restore")); });
    connect(_window.get(), &DeskWindow::focused, this,
            [this] { onWindowEvent(QStringLiteral("focus")); });
    // 3. After the first frame and a short wait, whether the window is really
    // shown.
    QTimer::singleShot(shownCheckMs, this,
                       [this] { setWindowShown(_window->isVisible() && !_window->isMinimized()); });
    // 4. The tray icon and its menu.
    _tray = new QSystemTrayIcon();
    _trayMenu = std::make_unique<QMenu>();
    setTrayIconImage(QStringLiteral("assets/windows/tray_icon.ico"), false);
    _tray->setToolTip(QStringLiteral("Orlun Player"));
    // The icon does not take ownership of the menu. setTrayMenu() refills the same menu object, so
    // setting it once is enough.
    _tray->setContextMenu(_trayMenu.get());
    // The activation reason is ignored: a click of any kind opens the menu.
    connect(_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason) { onTrayIconMouseDown(); });
    setTrayMenu();
    // Without a tray the icon exists but stays invisible, and onTrayIconMouseDown() then opens
    // nothing.
    if (trayAvailable && trayAvailable()) _tray->show();
    // 5. Mini mode from the UI.
    if (_services.pip) {
        // The controller keeps this hook, so it captures a weak pointer; a call after the adapter
        // is gone answers false.
        _services.pip->setEntryHook([self]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            auto task = self->enterMini();
            const bool ok = co_await std::move(task);
            co_return ok;
        });
    }
    // 6. Calls from the host.
    if (_hub) {
        _hub->setAppHandler(winChannel, this, [this](QString method, QVariant argument) {
            return onNative(std::move(method), std::move(argument));
        });
        _hub->setAppHandler(filesChannel, this, [this](QString method, QVariant argument) {
            return onFiles(std::move(method), std::move(argument));
        });
    }
    // 7. Follow the player and the settings.
    if (_services.player) {
        // Changes made before this connection are not reported through it; the direct onPlayer()
        // call at the end of start() catches up with them.
        connect(_services.player, &Player::changed, this, &DesktopAdapterBase::onPlayer);
        // A seek changes neither the track nor the play state, so sendMedia() would skip it
        // without the true.
        connect(_services.player, &Player::seeked, this, [this] { startDetached(sendMedia(true)); });
    }
    if (_services.settings) {
        connect(_services.settings, &AppSettings::changed, this, &DesktopAdapterBase::syncKeepAwake);
    }
    // 8.
    onPlayer();
    readVolume();
    co_return;
}

// ---- tray ----

void DesktopAdapterBase::setTrayMenu() {
    Player* player = _services.player;
    // Remembers the state the Play/Pause label is built from; onPlayer() compares against it to
    // see whether the menu is out of date.
    _lastTrayPlaying = isPlaying(player);
    const QString sync = traySyncText ? traySyncText() : QString();
    const TrackRef track = player ? player->current() : nullptr;
    const bool has = bool(track);
    // The lines are first collected as plain data and then turned into actions. With a track the
    // order is now, show, toggle, next, previous, an optional sync line and quit. Without one, now
    // is left out and the three playback lines are disabled.
    QList<DeskTrayItem> items;
    if (has) {
        items.append({QStringLiteral("now"), track->title + QStringLiteral(" — ") + track->artist,
                      false, true});
    }
    items.append({QStringLiteral("show"),
                  dt(QStringLiteral("Orlun Player を開く"), QStringLiteral("Open Orlun Player")),
                  true, true});
    items.append({QStringLiteral("toggle"),
                  _lastTrayPlaying ? dt(QStringLiteral("一時停止"), QStringLiteral("Pause"))
                                   : dt(QStringLiteral("再生"), QStringLiteral("Play")),
                  has, false});
    items.append({QStringLiteral("next"), dt(QStringLiteral("次の曲"), QStringLiteral("Next")),
                  has, false});
    items.append({QStringLiteral("previous"),
                  dt(QStringLiteral("前の曲"), QStringLiteral("Previous")), has, true});
    if (!sync.isEmpty()) items.append({QStringLiteral("sync"), sync, false, true});
    items.append({QStringLiteral("quit"), dt(QStringLiteral("終了"), QStringLiteral("Quit")),
                  true, false});
    // Stored before the menu check, so trayItems() is up to date even when there is no menu to
    // fill.
    _trayItems = items;
    if (!_trayMenu) return;
    // Clearing deletes the old actions together with their connections, so repeated rebuilds do
    // not make one click fire several times.
    _trayMenu->clear();
    for (const DeskTrayItem& item : items) {
        // Titles and device names are plain text: "&" is no mnemonic.
        QAction* action = _trayMenu->addAction(QString(item.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(item.enabled);
        // The slot runs long after this loop, when the local list is gone, so it needs its own
        // copy of the key.
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { onTrayMenuItemClick(key); });
        if (item.separatorAfter) _trayMenu->addSeparator();
    }
}

void DesktopAdapterBase::onTrayIconMouseDown() {
    // popup() returns at once and leaves the event loop running while the menu is open.
    if (_trayMenu && _tray && _tray->isVisible()) _trayMenu->popup(QCursor::pos());
}

// Opening the window and quitting are tested before the player check, so they work without a
// player. The now and sync lines match no branch and do nothing.
void DesktopAdapterBase::onTrayMenuItemClick(const QString& key) {
    Player* player = _services.player;
    if (key == QLatin1String("show"))
        showWindow();
    else if (key == QLatin1String("quit"))
        startGuarded(this, [this] { return quit(); });
    else if (!player)
        return;
    else if (key == QLatin1String("toggle"))
        startDetached(player->toggle());
    else if (key == QLatin1String("next"))
        startDetached(player->next());
    else if (key == QLatin1String("previous"))
        startDetached(player->previous());
}

// ---- player, now playing, keep awake ----

void DesktopAdapterBase::onPlayer() {
    // Comes before the early return because the keep-awake state also depends on the settings and
    // makes its own comparison.
    syncKeepAwake();
    const std::optional<qint64> id = currentId(_services.player);
    // The menu is rebuilt only when the track or the play state differs from what it shows;
    // otherwise each change notification would replace its entries, even while it is open. The
    // media update is tried in both cases, since sendMedia() keeps its own last values.
    if (isPlaying(_services.player) == _lastTrayPlaying && id == _lastTrayTrackId) {
        startDetached(sendMedia());
        return;
    }
    _lastTrayTrackId = id;
    setTrayMenu();
    startDetached(sendMedia());
}

QCoro::Task<> DesktopAdapterBase::sendMedia(bool seeked) {
    QPointer<DesktopAdapterBase> self(this);
    Player* player = _services.player;
    const TrackRef track = player ? player->current() : nullptr;
    const std::optional<qint64> id = track ? std::optional<qint64>(track->id) : std::nullopt;
    const bool playing = isPlaying(player);
    const bool trackChanged = id != _lastMediaTrackId;
    // With track 7 still playing and no seek, nothing is sent. Pausing it sends an update with
    // trackChanged false. A seek counts only while there is a track.
    if (!trackChanged && playing == _lastMediaPlaying && !(seeked && track)) co_return;
    // Recorded before the artwork is awaited, so a notification that arrives during the wait is
    // compared with this update and does not send it a second time.
    _lastMediaTrackId = id;
    _lastMediaPlaying = playing;
    QVariantMap map{{win_channel::key::hasMedia, bool(track)},
                    {win_channel::key::playing, playing},
                    {win_channel::key::trackChanged, trackChanged},
                    {win_channel::key::hasNext, true},
                    {win_channel::key::hasPrevious, true}};
    if (track) {
        // Where the song is and how long it is (ms), for the desktop's progress display.
        map.insert(win_channel::key::position, qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(player->position()).count()));
        map.insert(win_channel::key::duration, qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(player->duration()).count()));
        if (seeked) map.insert(win_channel::key::seeked, true);
    }
    // Texts and artwork go out only with a new track, so a pause or a seek does not load the
    // picture again.
    if (track && trackChanged) {
        map.insert(win_channel::key::title, track->title);
        map.insert(win_channel::key::artist, track->artist);
        map.insert(win_channel::key::album, track->album);
        auto art = artFile(track->id);
        const std::optional<QString> path = co_await std::move(art);
        if (!self || !path) co_return;  // the file could not be written: drop this update
        // An empty path is passed on as well: the track then goes out without artwork.
        map.insert(win_channel::key::artPath, *path);
    }
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return;
    try {
        auto call = hub->callHost(winChannel, win_channel::method::mediaUpdate, map);
        co_await std::move(call);
    } catch (...) {
    }
}

// Separates two kinds of missing artwork. No library, a failed lookup or too little data gives an
// empty path, and the track is still announced. A failed store or a destroyed adapter gives
// nullopt, and sendMedia() then drops the whole update.
QCoro::Task<std::optional<QString>> DesktopAdapterBase::artFile(qint64 trackId) {
    QPointer<DesktopAdapterBase> self(this);
    MediaLibrary* library = _services.library;
    if (!library) co_return QString();
    std::optional<QByteArray> bytes;
    try {
        auto task = library->artwork(trackId, 300);
        bytes = co_await std::move(task);
    } catch (...) {
        co_return QString();
    }
    // Checked before _art is used, because the adapter may have been destroyed while the artwork
    // was loading.
    if (!self) co_return std::nullopt;
    // Data of 0 to 3 bytes counts as no artwork and is not stored.
    if (!bytes || bytes->size() < 4) co_return QString();
    const std::optional<QString> path = _art.store(trackId, *bytes);
    if (!path) co_return std::nullopt;
    co_return *path;
}

void DesktopAdapterBase::syncKeepAwake() {
    // Without settings, keeping awake is not allowed, so the wanted state is false even during
    // playback.
    const bool allowed = _services.settings && _services.settings->keepScreen() != KeepScreen::off;
    const bool wanted = allowed && isPlaying(_services.player);
    // _keepAwakeOn starts unset, and an unset optional equals neither true nor false. The first
    // call therefore gets past this check even when the wanted state is false.
    if (_keepAwakeOn == wanted) return;
    _keepAwakeOn = wanted;
    QPointer<ChannelHub> hub = _hub;
    if (!hub) return;
    startDetached(sendDropping(hub, winChannel, win_channel::method::keepAwake,
                               QVariantMap{{win_channel::key::on, wanted}}));
}

// ---- window ----

void DesktopAdapterBase::setWindowShown(bool shown) {
    // Hidden to the tray or minimised: every animation pauses.
    DeskWindowShown::instance().setNative(shown);
}

// Closing hides the window when there is a tray and the preference allows it, and quits otherwise.
// Without a tray icon the user would have no menu to bring a hidden window back with.
QCoro::Task<> DesktopAdapterBase::onWindowClose() {
    // A close request that arrives while quit() is under way must not hide the window or start a
    // second quit.
    if (_quitting) co_return;
    QPointer<DesktopAdapterBase> self(this);
    // An empty hook counts as having a tray, and in the next test missing preferences count as
    // closing to the tray.
    const bool tray = !trayAvailable || trayAvailable();
    if (tray && (!prefs || prefs->closeToTray())) {
        if (prefs && !prefs->trayNoticeShown() && firstTrayNotice) {
            // Marked before the notice is awaited, so a second close during the notice hides the
            // window at once instead of showing it again.
            prefs->setTrayNoticeShown();
            auto notice = firstTrayNotice();
            try {
                // A failing notice does not stop the window from being hidden.
                co_await std::move(notice);
            } catch (...) {
            }
            if (!self) co_return;
        }
        hideToTray();
        co_return;
    }
    auto task = quit();
    co_await std::move(task);
}

void DesktopAdapterBase::hideToTray() {
    // Animations are paused at once, without waiting for the window's own hidden signal.
    setWindowShown(false);
    _window->hide();
}

void DesktopAdapterBase::showWindow() {
    _window->restore();
    _window->show();
    _window->focus();
    // If the window is still minimised after these calls, animations stay paused until a later
    // window event reports it as shown.
    if (!_window->isMinimized()) setWindowShown(true);
}

// The order matters: the quit hook runs while window, tray and hub are still in place, then the
// host releases keep-awake, then the tray icon and the window go, and the exit hook comes last. A
// failure in the hook or in the host call does not stop the quit.
QCoro::Task<> DesktopAdapterBase::quit() {
    QPointer<DesktopAdapterBase> self(this);
    // Set before the first suspension, so close requests and host quit calls that arrive during
    // the awaits below are turned away.
    _quitting = true;
    if (_onQuit) {
        try {
            auto task = _onQuit();
            co_await std::move(task);
        } catch (...) {
        }
    }
    if (!self) co_return;
    if (QPointer<ChannelHub> hub = _hub) {
        try {
            // Awaited here instead of going through syncKeepAwake(), whose detached send could
            // still be pending when the program ends.
            auto call = hub->callHost(winChannel, win_channel::method::keepAwake,
                                      QVariantMap{{win_channel::key::on, false}});
            co_await std::move(call);
        } catch (...) {
        }
    }
    if (!self) co_return;
    _keepAwakeOn = false;
    delete _tray;
    // Cleared so that the destructor does not delete the icon twice and trayIcon() reports none.
    _tray = nullptr;
    _window->destroy();
    if (exitHook) exitHook();
}

// Focus leaves the shown state alone and only gives readVolume() another chance.
void DesktopAdapterBase::onWindowEvent(const QString& event) {
    if (event == QLatin1String("hide") || event == QLatin1String("minimize"))
        setWindowShown(false);
    else if (event == QLatin1String("show") || event == QLatin1String("maximize") ||
             event == QLatin1String("restore"))
        setWindowShown(true);
    else if (event == QLatin1String("focus"))
        readVolume();
}

// A value of 1.4 becomes 1.0 and -0.2 becomes 0.0.
void DesktopAdapterBase::setVolume(double value) { setVolumeValue(std::clamp(value, 0.0, 1.0)); }

void DesktopAdapterBase::setVolumeValue(double value) {
    // Stored before the signal, so a slot that calls volume() already gets the new value.
    _volume = value;
    Q_EMIT volumeChanged();
    // The desktop's media controls show the same volume.
    QPointer<ChannelHub> hub = _hub;
    if (!hub) return;
    // The lambda captures nothing on purpose: the closure is destroyed at the end of this
    // statement, while the coroutine may still be suspended. Arguments are copied into its frame
    // and survive.
    startDetached([](QPointer<ChannelHub> hub, double v) -> QCoro::Task<> {
        try {
            auto call = hub->callHost(winChannel, win_channel::method::mediaVolume, v);
            co_await std::move(call);
        } catch (...) {
        }
    }(hub, value));
}

// ---- mini mode ----

void DesktopAdapterBase::sendMaxRect(std::optional<QRect> rect) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) return;
    // A width and height of 0 stand for no rectangle; left and top are then left out.
    QVariantMap map{{win_channel::key::width, 0}, {win_channel::key::height, 0}};
    if (rect) {
        map = {{win_channel::key::left, rect->left()},
               {win_channel::key::top, rect->top()},
               {win_channel::key::width, rect->width()},
               {win_channel::key::height, rect->height()}};
    }
    startDetached(sendDropping(hub, winChannel, win_channel::method::maxButtonRect, map));
}

QCoro::Task<bool> DesktopAdapterBase::enterMini() {
    PipController* pip = _services.pip;
    // Answers before _miniBounds is written; otherwise a second entry would store the small square
    // as the rectangle to return to.
    if (pip && pip->inPip()) co_return true;
    sendMaxRect(std::nullopt);
    const QRect old = _window->bounds();
    _miniBounds = old;
    _window->setTitleBarHidden(false);
    // The normal minimum of 880 by 500 is larger than the 300 pixel square, so it is lowered
    // before the new bounds are set.
    _window->setMinimumSize(miniMinSize);
    _window->setAspectRatio(1);
    // Keeps the top right corner in place: a window at x 100 with width 1200 moves to x 100 + 1200
    // - 300 = 1000, with y unchanged.
    _window->setBounds(QRect(old.x() + old.width() - miniSide, old.y(), miniSide, miniSide));
    _window->setAlwaysOnTop(true);
    if (pip) pip->setInPip(true);
    co_return true;
}

void DesktopAdapterBase::exitMini() {
    PipController* pip = _services.pip;
    if (!pip || !pip->inPip()) return;
    _window->setAlwaysOnTop(false);
    // The square ratio is lifted before the old rectangle comes back, since that one need not be
    // square.
    _window->setAspectRatio(0);
    _window->setMinimumSize(minSize);
    _window->setTitleBarHidden(false);
    if (_miniBounds) _window->setBounds(*_miniBounds);
    pip->setInPip(false);
    sendMaxRect(std::nullopt);
    _window->focus();
}

// ---- files ----

QCoro::Task<bool> DesktopAdapterBase::recycle(QStringList paths) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return false;
    try {
        auto call = hub->callHost(filesChannel, files_channel::method::recycle,
                                  QVariantMap{{files_channel::key::paths, paths}});
        const QVariant answer = co_await std::move(call);
        // The type is checked because toBool() would also turn a non-zero number or most texts
        // into true; only a real true means the files were moved.
        co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
    } catch (...) {
        co_return false;
    }
}

// Tries one host call for the whole list and reads a result for each path from the returned map.
// If there is no hub, the call fails or the answer is no map, the paths go through recycle() one
// by one.
QCoro::Task<QHash<QString, bool>> DesktopAdapterBase::recycleEach(QStringList paths) {
    QPointer<ChannelHub> hub = _hub;
    QVariant answer;
    if (hub) {
        try {
            auto call = hub->callHost(filesChannel, files_channel::method::recycleEach,
                                      QVariantMap{{files_channel::key::paths, paths}});
            answer = co_await std::move(call);
        } catch (...) {
            answer = QVariant();
        }
    }
    QHash<QString, bool> out;
    if (answer.typeId() == QMetaType::QVariantMap) {
        QHash<QString, QVariant> byKey;
        const QVariantMap map = answer.toMap();
        // Both sides are compared through pathKey(), so the host may spell a path differently; the
        // result still uses the caller's spelling.
        for (auto it = map.begin(); it != map.end(); ++it)
            byKey.insert(pathKey(it.key()), it.value());
        for (const QString& path : paths) {
            const QVariant v = byKey.value(pathKey(path));
            // A path the host did not mention yields an invalid value and so counts as not moved.
            // Asked for a and b and answered only with a true, the result is a true and b false.
            out.insert(path, v.typeId() == QMetaType::Bool && v.toBool());
        }
        co_return out;
    }
    QPointer<DesktopAdapterBase> self(this);
    for (const QString& path : paths) {
        if (!self) break;
        auto one = recycle(QStringList{path});
        const bool ok = co_await std::move(one);
        out.insert(path, ok);
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> DesktopAdapterBase::pickFolder(QString title) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return std::nullopt;
    try {
        auto call = hub->callHost(filesChannel, files_channel::method::pickFolder,
                                  QVariantMap{{files_channel::key::title, title}});
        const QVariant answer = co_await std::move(call);
        // Any answer that is not a string, such as an empty one after a cancelled dialog, means no
        // folder was chosen.
        if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
        co_return answer.toString();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QStringList>> DesktopAdapterBase::pickFiles(QString filter, QString filterName,
                                                              QString title) {
    QPointer<ChannelHub> hub = _hub;
    if (!hub) co_return std::nullopt;
    try {
        auto call = hub->callHost(filesChannel, files_channel::method::pickFiles,
                                  QVariantMap{{files_channel::key::title, title},
                                              {files_channel::key::filter, filter},
                                              {files_channel::key::filterName, filterName}});
        const QVariant answer = co_await std::move(call);
        // No answer gives nullopt, while an empty list from the host is passed on as an empty
        // list.
        if (!answer.isValid() || answer.isNull()) co_return std::nullopt;
        QStringList out;
        for (const QVariant& v : answer.toList()) out << v.toString();
        co_return out;
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- calls from the host ----

QCoro::Task<QVariant> DesktopAdapterBase::onNative(QString method, QVariant argument) {
    // The host's own ways out (its quit shortcut, a termination signal) end the program
    // through this adapter's quit, as the menu's Quit does; true: the quit is under way.
    if (method == win_channel::app::quit) {
        // Detached so that the host gets its answer at once. quit() itself calls the host and
        // waits for it, so awaiting it here would hold this answer back until that call is done.
        if (!_quitting) startDetached(quit());
        co_return true;
    }
    QPointer<Player> player = _services.player;
    if (method == win_channel::app::onMediaSeek) {
        // A seek from the desktop's media controls: the position in ms.
        bool ok = false;
        const qlonglong ms = argument.toLongLong(&ok);
        // Text that is no number, a negative position and a seek without a track are ignored. A
        // value of 65000 seeks to 1 minute 5 seconds.
        if (!player || !ok || ms < 0 || !player->current()) co_return QVariant();
        try {
            auto seeking = player->seek(std::chrono::milliseconds(ms));
            co_await std::move(seeking);
        } catch (...) {
        }
        co_return QVariant();
    }
    if (method == win_channel::app::onMediaVolume) {
        // A volume set by the desktop's media controls.
        bool ok = false;
        const double v = argument.toDouble(&ok);
        // NaN would pass through the clamp in setVolume() unchanged, so values that are not finite
        // are turned away first.
        if (ok && std::isfinite(v)) setVolume(v);
        co_return QVariant();
    }
    if (method != win_channel::app::onMediaButton) co_return QVariant();
    if (!player || argument.typeId() != QMetaType::QString) co_return QVariant();
    const QString button = argument.toString();
    // A button name that matches no branch does nothing, and a failing player call still leaves
    // the host with a normal, empty answer.
    try {
        if (button == win_channel::button::play) {
            auto t = player->play();
            co_await std::move(t);
        } else if (button == win_channel::button::pause) {
            auto t = player->pause();
            co_await std::move(t);
        } else if (button == win_channel::button::next) {
            auto t = player->next();
            co_await std::move(t);
        } else if (button == win_channel::button::previous) {
            auto t = player->previous();
            co_await std::move(t);
        }
    } catch (...) {
    }
    co_return QVariant();
}

QCoro::Task<QVariant> DesktopAdapterBase::onFiles(QString method, QVariant argument) {
    if (method != files_channel::app::onFileDrag) co_return QVariant();
    // An argument that is not a map converts to an empty one, so the lookups below give default
    // values instead of failing.
    const QVariantMap map = argument.toMap();
    const QString state = map.value(files_channel::key::state).toString();
    const QPointF at(map.value(files_channel::key::x).toDouble(),
                     map.value(files_channel::key::y).toDouble());
    if (state == files_channel::drag::enter || state == files_channel::drag::over) {
        _dragAt = at;
        Q_EMIT dragAtChanged();
    } else if (state == files_channel::drag::leave) {
        _dragAt.reset();
        Q_EMIT dragAtChanged();
    } else if (state == files_channel::drag::drop) {
        // The position is cleared and announced before onDrop runs, so listeners see the drag as
        // finished by the time the files are handled.
        _dragAt.reset();
        Q_EMIT dragAtChanged();
        QStringList paths;
        for (const QVariant& v : map.value(files_channel::key::paths).toList()) paths << v.toString();
        if (!paths.isEmpty() && onDrop) onDrop(paths);
    }
    co_return QVariant();
}

}  // namespace orlun
