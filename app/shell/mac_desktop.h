#pragma once
// The desktop adapter: the App's side of the window and its platform services. It follows
// file drags over the window ("onFileDrag" on "orlun/files") and hands drops to one drop
// hook, relays the host's media buttons to the player, offers the folder chooser and the
// move to the Trash, shows the window once the root view is in place and runs the quit
// hook when the application quits. The shell and the welcome view install their hooks
// here. Thread: main thread.

#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/observable.h"

#include <QMainWindow>

namespace orlun {

class ChannelHub;
class MacSoloudEngine;
class Player;
class WinPrefs;

class MacDesktop : public Observable {
    Q_OBJECT
public:
    using DropHook = std::function<QCoro::Task<>(QStringList paths)>;
    using QuitHook = std::function<void()>;

    MacDesktop(ChannelHub* hub, QMainWindow* window, MacSoloudEngine* engine, Player* player,
               QuitHook quit, QObject* parent = nullptr);
    ~MacDesktop() override;

    MacSoloudEngine* engine() const noexcept { return _engine; }
    QMainWindow* window() const noexcept { return _window; }
    WinPrefs* prefs() const noexcept { return _prefs; }
    void setPrefs(WinPrefs* prefs) { _prefs = prefs; }

    // Installs the channel handlers. Never throws.
    QCoro::Task<> start();
    // Shows and focuses the window on a later turn of the event loop (once the root view
    // has been laid out).
    QCoro::Task<> showAfterFirstFrame();

    // The point of a file drag over the window (window coordinates), none while no drag.
    const std::optional<QPointF>& dragAt() const noexcept { return _dragAt; }
    // Handles one "onFileDrag" message (state, x, y, paths).
    void onFileDrag(const QVariantMap& message);

    // Hooks of the shell (and, during the first run, of the welcome view).
    DropHook onDrop;
    std::function<QCoro::Task<>()> firstNoticeHook;
    std::function<QString()> syncLineHook;

    // The folder chooser: a folder path, or none when cancelled.
    QCoro::Task<std::optional<QString>> pickFolder(QString title);
    // Moves each path to the Trash; answers the paths that were moved.
    QStringList recycleEach(const QStringList& paths);

    // Runs the quit hook once (also on the application's aboutToQuit).
    void quit();

private:
    QCoro::Task<> drop(QStringList paths);

    QPointer<ChannelHub> _hub;
    QPointer<QMainWindow> _window;
    MacSoloudEngine* _engine;
    QPointer<Player> _player;
    QuitHook _quit;
    bool _quitDone = false;
    WinPrefs* _prefs = nullptr;
    std::optional<QPointF> _dragAt;
};

}  // namespace orlun
