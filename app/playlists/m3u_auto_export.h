#pragma once
// Automatic M3U8 export: while the desktop preference "win.autoExportM3u" is on, every
// change of the playlists or of the preferences (re)starts a 1.5 s timer; when it fires,
// each playlist whose name or visible songs differ from what this run last wrote is
// exported. Failures are dropped, so a playlist is tried again after the next change.
// Passes run one after another; a timer that fires during a pass queues one more pass.
//
// Thread: main thread only. The store, preferences and clock must outlive this object.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "core/observable.h"

namespace orlun {

class PlaylistStore;
class PrefStore;

class M3uAutoExport : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDelayMs = 1500;

    // Whether automatic export is on now; asked after each change of the switch's source.
    using Switch = std::function<bool()>;

    // `switchSource` announces changes of the switch (the "export M3U automatically"
    // preference) and must outlive this object; `enabled` reads it. `exportDir` answers the
    // current export folder (playlistDir of the folder library's music folders); `prefs` is
    // the store that holds the "win.m3u." keys. Throws std::invalid_argument when `enabled`
    // or `exportDir` is empty.
    M3uAutoExport(PlaylistStore& store, const Observable& switchSource, Switch enabled,
                  PrefStore& prefs, std::function<QString()> exportDir,
                  Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~M3uAutoExport() override;

    // Listens to the playlist store and the switch. Call once.
    void start();

Q_SIGNALS:
    // After each pass over the playlists.
    void passFinished();

private:
    void onChange();
    void onTimer();
    QCoro::Task<> runPasses();
    QCoro::Task<> pass();

    PlaylistStore& _store;
    const Observable& _switchSource;
    Switch _enabled;
    PrefStore& _prefs;
    std::function<QString()> _exportDir;
    ClockTimer _timer;
    // Playlist id -> [name, visible paths...] as JSON text, as of its last export.
    QHash<QString, QString> _lastWritten;
    bool _running = false;
    bool _again = false;
};

}  // namespace orlun
