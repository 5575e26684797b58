#pragma once
// FolderWatch: keeps the library current while the application runs. Watches every scan
// root of the folder library recursively and, 3 s after the last relevant event, reloads
// the media library (songs or folders changed) or asks sync to rescan lyrics files (an LRC
// file was written). Watching is on only while its switch (the "watch folders" preference,
// handed in by the composition root) is; the watch follows that switch and the list of scan
// roots.
//
// Paths are compared as path keys (case kept); extensions without letter case.
//
// Thread: main thread only.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/folder_watcher.h"
#include "core/observable.h"

namespace orlun {

class FolderLibrary;
class MediaLibrary;

// Whether an event's path lies in a folder the scan never enters: a folder piece below the
// first root that contains the path is a skipped folder name (the last piece, the file's
// own name, counts only when the path is a folder). False for paths under no root.
// Thread: any.
bool isUnderSkippedFolder(const QString& path, const QStringList& roots, bool isDirectory);

class FolderWatch : public QObject {
    Q_OBJECT
public:
    // Quiet time after the last event before the reload or the lyrics rescan.
    static constexpr qint64 kSettleMs = 3000;

    // Starts watching one root; null when it cannot be watched.
    using WatcherFactory = std::function<std::unique_ptr<FolderWatcher>(const QString& root)>;

    // Whether watching is on now; asked after each change of the switch's source.
    using Switch = std::function<bool()>;

    // `switchSource` announces changes of the switch and must outlive this watch; `watching`
    // reads it (std::invalid_argument when empty). Nothing is watched until start().
    FolderWatch(FolderLibrary& folders, MediaLibrary& library, const Observable& switchSource,
                Switch watching, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~FolderWatch() override;

    // Called 3 s after the last change of an LRC file (sync's lyrics rescan); must not throw.
    void setOnLyricsChanged(std::function<void()> hook) { _onLyricsChanged = std::move(hook); }
    // Replaces how roots are watched (tests); defaults to FolderWatcher without entering
    // skipped folders.
    void setWatcherFactory(WatcherFactory factory) { _factory = std::move(factory); }

    // Follows the switch from now on and watches the wanted roots.
    void start();
    // Re-targets the watch at the current scan roots (the folder library's dirs-changed
    // hook).
    void refresh() { sync(); }
    // Ends all watching and both pending timers; unless keepListener, also stops following
    // the switch.
    void stop(bool keepListener = false);

    // Whether every watched root's tree is walked and watched (none is still walking).
    bool isReady() const noexcept;
    // The roots being watched (empty while watching is off), as the folder library gave them.
    const QStringList& watchedRoots() const noexcept { return _watched; }
    // One event of a watcher. Public so that the watch can be driven without a file system.
    void handleEvent(const FolderEvent& event);

private:
    void sync();
    void armReload();
    void armLyrics();

    FolderLibrary& _folders;
    MediaLibrary& _library;
    const Observable& _switchSource;
    Switch _watching;
    WatcherFactory _factory;
    std::function<void()> _onLyricsChanged;
    QMetaObject::Connection _listener;
    std::vector<std::unique_ptr<FolderWatcher>> _subs;
    QStringList _watched;
    ClockTimer _audioTimer;
    ClockTimer _lyricsTimer;
};

}  // namespace orlun
