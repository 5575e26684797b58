#pragma once
// The App's adapter to the desktop window and to the host's "orlun/win" and
// "orlun/files" channels: window options, the tray icon and its menu, closing
// (hide to the tray or quit), now-playing information and keep-awake requests,
// file drags, media buttons, the Trash, the host's pickers, quitting, showing
// and hiding the window, and mini mode (a small square always-on-top window
// that gives the full window its rectangle back).
//
// Calls to the host never let a failure reach the caller: the pickers answer
// none, moving to the Trash answers false, now-playing and keep-awake updates
// are dropped. Thread: main thread. One instance for the process, alive until
// it ends.

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "widgets/app_scope.h"
#include "desktop/now_playing_art.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace orlun {

class ChannelHub;
class DeskWindow;
class DesktopPrefs;

// One line of the tray menu.
struct DeskTrayItem {
    QString key;
    QString label;
    bool enabled = true;
    bool separatorAfter = false;
    bool operator==(const DeskTrayItem&) const = default;
};

class DesktopAdapterBase : public QObject {
    Q_OBJECT
public:
    using QuitHook = std::function<QCoro::Task<>()>;

    static constexpr QSize minSize{880, 500};
    static constexpr QSize miniMinSize{160, 160};
    static constexpr int miniSide = 300;
    static constexpr int shownCheckMs = 500;

    // `onQuit` runs when quitting (may be null); `hub` and `window` must outlive
    // this object.
    DesktopAdapterBase(AppServices services, QuitHook onQuit, ChannelHub* hub, QWidget* window,
               QObject* parent = nullptr);
    ~DesktopAdapterBase() override;

    // ---- set by the start-up and the UI (null until set; the last writer wins)
    // ----
    DesktopPrefs* prefs = nullptr;
    std::function<void(const QStringList&)> onDrop;
    // Installed by the window shell once it is shown: the first close-to-tray notice and
    // the tray menu's sync line.
    std::function<QCoro::Task<>()> firstTrayNotice;
    std::function<QString()> traySyncText;
    // Ends the program after the window is destroyed (default: the application's
    // quit).
    std::function<void()> exitHook;
    // Whether the desktop has a tray; without one closing quits (default: Qt's
    // answer).
    std::function<bool()> trayAvailable;

    // ---- operations ----
    virtual QCoro::Task<> start();
    void showWindow();
    void hideToTray();
    QCoro::Task<> quit();
    QCoro::Task<bool> enterMini();
    virtual void exitMini();
    QCoro::Task<bool> recycle(QStringList paths);
    QCoro::Task<QHash<QString, bool>> recycleEach(QStringList paths);
    QCoro::Task<std::optional<QString>> pickFolder(QString title);
    QCoro::Task<std::optional<QStringList>> pickFiles(QString filter, QString filterName,
                                                      QString title);
    // Reads the player volume when it is still unknown (the desktop's own rule).
    virtual void readVolume() {}
    // Sets the player volume, clamped to 0..1 (the desktop adapter also sets the engine's
    // volume and stores it).
    virtual void setVolume(double value);

    // ---- listener callbacks ----
    QCoro::Task<> onWindowClose();
    // "hide", "minimize", "show", "maximize", "restore", "focus"; others are
    // ignored.
    void onWindowEvent(const QString& event);
    void onTrayMenuItemClick(const QString& key);
    void onTrayIconMouseDown();

    // ---- state ----
    const std::optional<QPointF>& dragAt() const noexcept { return _dragAt; }
    const std::optional<double>& volume() const noexcept { return _volume; }
    const std::optional<QRect>& miniBounds() const noexcept { return _miniBounds; }
    bool quitting() const noexcept { return _quitting; }
    const QList<DeskTrayItem>& trayItems() const noexcept { return _trayItems; }
    std::optional<bool> keepAwakeOn() const noexcept { return _keepAwakeOn; }
    DeskWindow* window() const noexcept { return _window.get(); }
    const AppServices& services() const noexcept { return _services; }
    ChannelHub* hub() const;
    NowPlayingArt& art() noexcept { return _art; }
    // The tray icon (null before start and after quitting).
    QSystemTrayIcon* trayIcon() const noexcept { return _tray; }

Q_SIGNALS:
    void dragAtChanged();
    void volumeChanged();

protected:
    void setVolumeValue(double value);
    void setTrayIconImage(const QString& asset, bool isTemplate);
    // Resolves an asset path beside the executable.
    static QString assetPath(const QString& asset);

private:
    void setTrayMenu();
    void onPlayer();
    // `seeked`: sent also when nothing else changed, marked as a seek.
    QCoro::Task<> sendMedia(bool seeked = false);
    // The artwork file of a track: "" without artwork, nullopt when it cannot be
    // written.
    QCoro::Task<std::optional<QString>> artFile(qint64 trackId);
    void syncKeepAwake();
    void sendMaxRect(std::optional<QRect> rect);
    void setWindowShown(bool shown);
    QCoro::Task<QVariant> onNative(QString method, QVariant argument);
    QCoro::Task<QVariant> onFiles(QString method, QVariant argument);

    AppServices _services;
    QuitHook _onQuit;
    QPointer<ChannelHub> _hub;
    std::unique_ptr<DeskWindow> _window;
    QSystemTrayIcon* _tray = nullptr;
    std::unique_ptr<QMenu> _trayMenu;
    NowPlayingArt _art;
    QList<DeskTrayItem> _trayItems;
    std::optional<QPointF> _dragAt;
    std::optional<double> _volume;
    std::optional<QRect> _miniBounds;
    bool _quitting = false;
    bool _lastTrayPlaying = false;
    std::optional<qint64> _lastTrayTrackId;
    std::optional<qint64> _lastMediaTrackId;
    bool _lastMediaPlaying = false;
    std::optional<bool> _keepAwakeOn;
};

}  // namespace orlun
