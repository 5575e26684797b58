#pragma once
// The host's bridge for the channels "orlun/win", "orlun/files", "orlun/media",
// "orlun/bonjour" and "orlun/update": now playing and media keys (MPRIS), keeping the
// display awake, start at login, the computer's names, pickers, the Trash, lyrics and
// playlist files, publishing the sync service and update checks.
//
// One bridge lives as long as the main window. Its handlers hold it weakly: a call that
// arrives after it is gone is answered as not implemented (the App's missing-handler).
// Remote media commands reach the App as "onMediaButton" on "orlun/win", seeks as
// "onMediaSeek" (the position in ms), queued onto the main thread; a client's Raise shows
// the window. Thread: main thread.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

class QMainWindow;

namespace orlun {

class BonjourPublisher;
class ChannelHub;
class KeepAwake;
class MprisService;
class Updater;

class HostBridge : public QObject {
    Q_OBJECT
public:
    // `bus`: the session bus for MPRIS and the screen saver. `updater`: the update layer;
    // without one, every "orlun/update" call answers null.
    HostBridge(ChannelHub& hub, QMainWindow* window, const QDBusConnection& bus, Updater* updater,
             QObject* parent = nullptr);
    ~HostBridge() override;

    QCoro::Task<QVariant> handleWin(QString method, QVariant argument);
    QCoro::Task<QVariant> handleFiles(QString method, QVariant argument);
    QCoro::Task<QVariant> handleMedia(QString method, QVariant argument);
    QCoro::Task<QVariant> handleBonjour(QString method, QVariant argument);
    QCoro::Task<QVariant> handleUpdate(QString method, QVariant argument);

    MprisService* mpris() const { return _mpris; }
    KeepAwake* keepAwake() const { return _keepAwake; }
    Updater* updater() const;
    bool playing() const { return _playing; }

    // The computer's display name (PRETTY_HOSTNAME of /etc/machine-info, else the host
    // name) and the label of the file system mounted at "/"; empty when there is none.
    static QString computerName();
    static QString bootVolumeName();

private:
    void install();
    void updateNowPlaying(const QVariantMap& map);
    void setupRemoteCommands();
    void button(const QString& name);
    // Shows the main window (restored when minimised), raised and focused.
    void raiseWindow();

    QPointer<ChannelHub> _hub;
    QPointer<QMainWindow> _window;
    std::unique_ptr<BonjourPublisher> _service;
    MprisService* _mpris;
    KeepAwake* _keepAwake;
    QPointer<Updater> _updater;
    bool _playing = false;
};

}  // namespace orlun
