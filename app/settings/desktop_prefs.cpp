/*
 * Keeps the desktop settings in memory and saves them through the preferences store, while start
 * at login and the update settings stay with the host and are only cached here. A store-backed
 * change goes from field to key to notification. A host-backed change is sent as a request, then
 * read back, and the field takes what the host reports rather than what was asked for. load()
 * supplies the store pointer that the throwing setters need; the host calls work without it. The
 * object may be destroyed while a host call is pending, so the coroutines check a guarded pointer
 * before touching members again.
 */
#include "settings/desktop_prefs.h"

#include <QVariantMap>

#include "core/contracts/update_channel.h"
#include "core/contracts/win_channel.h"
#include "core/errors.h"
#include "core/path_key.h"
#include "core/pref_store.h"
#include "settings/settings_keys.h"

namespace orlun {

namespace k = settings_keys;

namespace {

// The host's answer, or nullopt on any failure (no hub, no handler, an error answer).
QCoro::Task<std::optional<QVariant>> askHost(QPointer<ChannelHub> hub, QString channel,
                                             QString method, QVariant argument = {}) {
    // The parameters are taken by value so that they live in the coroutine frame across the
    // suspension. The guarded pointer reads as null once the hub is destroyed.
    if (!hub) co_return std::nullopt;
    try {
        QVariant answer = co_await hub->callHost(channel, method, argument);
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<bool> boolAnswer(const std::optional<QVariant>& answer) {
    // Only a real bool counts. QVariant would also convert other types, so an integer 1 gives
    // nullopt here instead of true.
    if (!answer || answer->typeId() != QMetaType::Bool) return std::nullopt;
    return answer->toBool();
}

// The host's start-at-login state; none and any failure count as false.
QCoro::Task<bool> readRunKey(QPointer<ChannelHub> hub) {
    const auto answer = co_await askHost(hub, win_channel::name, win_channel::method::getStartAtLogin);
    co_return boolAnswer(answer).value_or(false);
}

QVariantMap onArgument(QLatin1StringView key, bool on) { return QVariantMap{{key, on}}; }

// Fills an ordered set from a list, dropping repeats.
void fillSet(const QStringList& items, QSet<QString>& set, QStringList& order) {
    // `items` must not be the same list as `order`, which is emptied before the loop reads. The
    // first occurrence keeps its place: [a, b, a] gives the order [a, b].
    set.clear();
    order.clear();
    for (const QString& item : items) {
        if (set.contains(item)) continue;
        set.insert(item);
        order.append(item);
    }
}

}  // namespace

DesktopPrefs::DesktopPrefs(ChannelHub* hub, QObject* parent) : Observable(parent), _hub(hub) {}

DesktopPrefs::~DesktopPrefs() = default;

QCoro::Task<> DesktopPrefs::load(PrefStore& store) {
    // Everything from the store is read before the first co_await, so these fields are already set
    // while the host is still being asked.
    _store = &store;
    _closeToTray = store.getBool(k::closeToTray).value_or(true);
    _watchFolders = store.getBool(k::watchFolders).value_or(true);
    _autoExportM3u = store.getBool(k::autoExportM3u).value_or(false);
    _mirrorPeerBases = store.getBool(k::mirrorPeerBases).value_or(false);
    _welcomeDone = store.getBool(k::welcomeDone).value_or(false);
    _trayNoticeShown = store.getBool(k::trayNoticeShown).value_or(false);
    _dropFolder = store.getString(k::dropFolder).value_or(QString());
    _receiveDir = store.getString(k::receiveDir).value_or(QString());
    _syncPaused = store.getBool(k::syncPaused).value_or(false);
    _bandHeight = store.getDouble(k::bandHeight);
    _showMissing = store.getBool(k::showMissing).value_or(false);
    // Stored sets are taken as they are.
    fillSet(store.getStringList(k::hidden).value_or(QStringList{}), _hidden, _hiddenOrder);
    fillSet(store.getStringList(k::excludedDirs).value_or(QStringList{}), _excluded,
            _excludedOrder);

    QPointer<DesktopPrefs> self(this);
    const bool runKey = co_await readRunKey(_hub);
    if (!self) co_return;
    _startAtLogin = runKey;
    // This call also sends the one notification that covers all the fields read above, so none is
    // sent here.
    co_await loadAutoUpdate();
}

void DesktopPrefs::requireStore() const {
    if (_store == nullptr) {
        throw StateError(QStringLiteral("The desktop preferences have not been loaded"));
    }
}

void DesktopPrefs::setBoolKey(bool& field, const QString& key, bool value) {
    // The check comes first so that a throw leaves the field unchanged. The key is written before
    // the notification, so a listener finds field and store in agreement. An equal value is
    // written and announced too.
    requireStore();
    field = value;
    _store->setBool(key, value);
    notifyChanged();
}

std::optional<QString> DesktopPrefs::tableState(const QString& key) const {
    if (_store == nullptr) return std::nullopt;
    return _store->getString(QStringLiteral("win.table.") + key);
}

void DesktopPrefs::setTableState(const QString& key, const QString& text) {
    if (_store == nullptr) return;
    _store->setString(QStringLiteral("win.table.") + key, text);
}

void DesktopPrefs::setCloseToTray(bool on) { setBoolKey(_closeToTray, k::closeToTray, on); }
void DesktopPrefs::setWatchFolders(bool on) { setBoolKey(_watchFolders, k::watchFolders, on); }
void DesktopPrefs::setAutoExportM3u(bool on) { setBoolKey(_autoExportM3u, k::autoExportM3u, on); }
void DesktopPrefs::setSyncPaused(bool on) { setBoolKey(_syncPaused, k::syncPaused, on); }
void DesktopPrefs::setShowMissing(bool on) { setBoolKey(_showMissing, k::showMissing, on); }
void DesktopPrefs::setWelcomeDone() { setBoolKey(_welcomeDone, k::welcomeDone, true); }
void DesktopPrefs::setTrayNoticeShown() { setBoolKey(_trayNoticeShown, k::trayNoticeShown, true); }

void DesktopPrefs::setDropFolder(const QString& value) {
    requireStore();
    _dropFolder = value;
    _store->setString(k::dropFolder, value);
    notifyChanged();
}

void DesktopPrefs::setReceiveDir(const QString& path) {
    requireStore();
    // The field and the key get the same normalised form, so the value is the same after a reload.
    _receiveDir = pathKey(path);
    _store->setString(k::receiveDir, _receiveDir);
    notifyChanged();
}

void DesktopPrefs::setBandHeight(std::optional<double> height) {
    requireStore();
    _bandHeight = height;
    if (height) {
        _store->setDouble(k::bandHeight, *height);
    } else {
        // With the key gone, load() reads nullopt again, so the automatic height survives a
        // restart.
        _store->remove(k::bandHeight);
    }
    notifyChanged();
}

void DesktopPrefs::hide(const QStringList& paths) {
    requireStore();
    for (const QString& path : paths) {
        const QString key = pathKey(path);
        // The set answers membership and the list keeps the order for storage, so both must change
        // together. With [a, b] hidden, hiding b and c gives [a, b, c].
        if (_hidden.contains(key)) continue;
        _hidden.insert(key);
        _hiddenOrder.append(key);
    }
    _store->setStringList(k::hidden, _hiddenOrder);
    notifyChanged();
}

void DesktopPrefs::unhide(const QStringList& paths) {
    requireStore();
    QSet<QString> removed;
    for (const QString& path : paths) {
        const QString key = pathKey(path);
        // Only keys that were really hidden are collected, so unknown or repeated paths have no
        // effect, and the list is then filtered in one pass.
        if (_hidden.remove(key)) removed.insert(key);
    }
    if (removed.isEmpty()) return;
    _hiddenOrder.removeIf([&](const QString& p) { return removed.contains(p); });
    _store->setStringList(k::hidden, _hiddenOrder);
    notifyChanged();
}

void DesktopPrefs::setExcludedDirs(const QStringList& paths) {
    requireStore();
    QStringList keys;
    keys.reserve(paths.size());
    // The keys are built in a separate list before the old set is cleared, so passing
    // excludedDirsInOrder() back in works. Paths that share a key collapse into one entry.
    for (const QString& path : paths) keys.append(pathKey(path));
    fillSet(keys, _excluded, _excludedOrder);
    _store->setStringList(k::excludedDirs, _excludedOrder);
    notifyChanged();
}

QCoro::Task<bool> DesktopPrefs::setStartAtLogin(bool on) {
    QPointer<DesktopPrefs> self(this);
    // A local copy of the hub pointer lets the second host call run even if this object is
    // destroyed during the first.
    const QPointer<ChannelHub> hub = _hub;
    co_await askHost(hub, win_channel::name, win_channel::method::setStartAtLogin, onArgument(win_channel::key::on, on));
    const bool real = co_await readRunKey(hub);
    if (self) {
        _startAtLogin = real;
        notifyChanged();
    }
    // The answer rests on the state read back, not on the reply to the request. A failed read
    // counts as false, so without a hub `on` = true answers false.
    co_return real == on;
}

QCoro::Task<> DesktopPrefs::loadAutoUpdate() {
    QPointer<DesktopPrefs> self(this);
    const auto answer = co_await askHost(_hub, update_channel::name, update_channel::method::getAuto);
    if (!self) co_return;
    const auto feed = co_await askHost(_hub, update_channel::name, update_channel::method::getFeed);
    if (!self) co_return;
    // Both fields are assigned only after both answers are in, so listeners get one notification
    // and no half-updated pair. A failed call resets its field to nullopt instead of keeping the
    // old value.
    _autoUpdate = boolAnswer(answer);
    // An empty string from the host stays a value, distinct from nullopt.
    _updateFeed = feed && feed->typeId() == QMetaType::QString ? std::optional<QString>(feed->toString())
                                                              : std::nullopt;
    notifyChanged();
}

QCoro::Task<> DesktopPrefs::setUpdateFeed(QString url) {
    QPointer<DesktopPrefs> self(this);
    QVariantMap argument;
    argument.insert(update_channel::key::url, url.trimmed());
    co_await askHost(_hub, update_channel::name, update_channel::method::setFeed, argument);
    if (!self) co_return;
    // Reading back shows the address the host really holds, even if the request failed.
    co_await loadAutoUpdate();
}

QCoro::Task<> DesktopPrefs::setAutoUpdate(bool on) {
    QPointer<DesktopPrefs> self(this);
    co_await askHost(_hub, update_channel::name, update_channel::method::setAuto, onArgument(update_channel::key::on, on));
    if (!self) co_return;
    // `on` is never copied into the field; a refused switch shows up as the host's unchanged
    // state.
    co_await loadAutoUpdate();
}

QCoro::Task<> DesktopPrefs::checkUpdateNow() { co_await askHost(_hub, update_channel::name, update_channel::method::checkNow); }

}  // namespace orlun
