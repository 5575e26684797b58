#pragma once
// The desktop application's own preferences ("win." keys of the preferences store), plus
// two settings that live in the host program: start at login ("orlun/win") and automatic
// update checks ("orlun/update"). Every setter sets the field, writes its key and emits
// changed() once. Failures of the host calls never reach the caller.
//
// Path sets ("win.hidden", "win.excludedDirs") hold pathKey() forms: the local path as
// written ("\" is a file-name character and case is kept on Linux file systems).
//
// Thread: main thread only. The store passed to load() and the hub must outlive this object.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/channel_hub.h"
#include "core/observable.h"

namespace orlun {

class PrefStore;

class DesktopPrefs : public Observable {
    Q_OBJECT
public:
    // `hub` may be null: then every host call counts as failed.
    explicit DesktopPrefs(ChannelHub* hub, QObject* parent = nullptr);
    ~DesktopPrefs() override;

    // Reads every "win." key of the table from `store` and keeps it for the writes, then
    // asks the host for start-at-login and automatic updates. Emits once, at its end.
    // Never throws.
    QCoro::Task<> load(PrefStore& store);
    bool isLoaded() const noexcept { return _store != nullptr; }

    bool closeToTray() const noexcept { return _closeToTray; }
    bool watchFolders() const noexcept { return _watchFolders; }
    bool autoExportM3u() const noexcept { return _autoExportM3u; }
    bool mirrorPeerBases() const noexcept { return _mirrorPeerBases; }
    bool welcomeDone() const noexcept { return _welcomeDone; }
    bool trayNoticeShown() const noexcept { return _trayNoticeShown; }
    // "add", "skip", or empty to ask each time.
    const QString& dropFolder() const noexcept { return _dropFolder; }
    // Empty: decided by the sync base. "/" separators.
    const QString& receiveDir() const noexcept { return _receiveDir; }
    bool syncPaused() const noexcept { return _syncPaused; }
    // nullopt: automatic height.
    std::optional<double> bandHeight() const noexcept { return _bandHeight; }
    bool showMissing() const noexcept { return _showMissing; }
    // The hidden song paths (path keys) and the same in insertion order.
    const QSet<QString>& hidden() const noexcept { return _hidden; }
    const QStringList& hiddenInOrder() const noexcept { return _hiddenOrder; }
    // The excluded folders (path keys) and the same in stored order.
    const QSet<QString>& excludedDirs() const noexcept { return _excluded; }
    const QStringList& excludedDirsInOrder() const noexcept { return _excludedOrder; }
    // From the host; false when it did not answer.
    bool startAtLogin() const noexcept { return _startAtLogin; }
    // From the host; nullopt when it did not answer.
    std::optional<bool> autoUpdate() const noexcept { return _autoUpdate; }
    // The update feed's address from the host ("" when none is set); nullopt when it did
    // not answer.
    const std::optional<QString>& updateFeed() const noexcept { return _updateFeed; }

    // Setters: set, write the key, emit changed(). Throw StateError before load().
    void setCloseToTray(bool on);
    void setWatchFolders(bool on);
    void setAutoExportM3u(bool on);
    void setSyncPaused(bool on);
    void setShowMissing(bool on);
    void setWelcomeDone();      // stores true
    void setTrayNoticeShown();  // stores true
    void setDropFolder(const QString& value);
    // Stored with "/" separators, case kept.
    void setReceiveDir(const QString& path);
    // A height is stored; nullopt removes the key.
    void setBandHeight(std::optional<double> height);
    // Adds the paths' keys; stores the whole set in insertion order; always emits.
    void hide(const QStringList& paths);
    // Removes the paths' keys; stores and emits only when the set changed.
    void unhide(const QStringList& paths);
    // Replaces the excluded set by the paths' keys; stores and emits.
    void setExcludedDirs(const QStringList& paths);

    // Asks the host to switch start-at-login, reads the real state back, emits, and answers
    // whether the real state now equals `on`. Never throws.
    QCoro::Task<bool> setStartAtLogin(bool on);
    // Reads the automatic-update setting and the feed's address from the host and emits.
    // Never throws.
    QCoro::Task<> loadAutoUpdate();
    // Asks the host to use another update feed address (trimmed), then loadAutoUpdate().
    // Never throws.
    QCoro::Task<> setUpdateFeed(QString url);
    // Asks the host to switch automatic updates, then loadAutoUpdate(). Never throws.
    QCoro::Task<> setAutoUpdate(bool on);
    // Asks the host to check for an update now; the outcome is ignored. Never throws.
    QCoro::Task<> checkUpdateNow();

    // The saved state of a song table: the text under "win.table." followed by `key`;
    // nullopt before load() or when absent. The write does nothing before load() and
    // neither emits (the table's controller notifies its own listeners).
    std::optional<QString> tableState(const QString& key) const;
    void setTableState(const QString& key, const QString& text);

private:
    void requireStore() const;
    void setBoolKey(bool& field, const QString& key, bool value);

    QPointer<ChannelHub> _hub;
    PrefStore* _store = nullptr;

    bool _closeToTray = true;
    bool _watchFolders = true;
    bool _autoExportM3u = false;
    bool _mirrorPeerBases = false;
    bool _welcomeDone = false;
    bool _trayNoticeShown = false;
    QString _dropFolder;
    QString _receiveDir;
    bool _syncPaused = false;
    std::optional<double> _bandHeight;
    bool _showMissing = false;
    QSet<QString> _hidden;
    QStringList _hiddenOrder;
    QSet<QString> _excluded;
    QStringList _excludedOrder;
    bool _startAtLogin = false;
    std::optional<bool> _autoUpdate;
    std::optional<QString> _updateFeed;
};

}  // namespace orlun
