/*
 * Turns bursts of store and switch changes into delayed export passes that leave out playlists
 * with unchanged content. A change arms the timer, the timer starts a detached coroutine, and that
 * coroutine repeats passes for as long as _again is set. Because the coroutines can outlive this
 * object, they check a QPointer after each suspension before touching members.
 */
#include "playlists/m3u_auto_export.h"

#include <QPointer>
#include <stdexcept>

#include "core/async.h"
#include "core/json.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"

namespace orlun {

M3uAutoExport::M3uAutoExport(PlaylistStore& store, const Observable& switchSource, Switch enabled,
                             PrefStore& prefs, std::function<QString()> exportDir, Clock& clock,
                             QObject* parent)
    : QObject(parent),
      _store(store),
      _switchSource(switchSource),
      _enabled(std::move(enabled)),
      _prefs(prefs),
      _exportDir(std::move(exportDir)),
      _timer(clock) {
    if (!_enabled) throw std::invalid_argument("M3uAutoExport needs its switch");
    if (!_exportDir) throw std::invalid_argument("M3uAutoExport needs the export folder");
}

M3uAutoExport::~M3uAutoExport() = default;

void M3uAutoExport::start() {
    connect(&_store, &Observable::changed, this, &M3uAutoExport::onChange);
    connect(&_switchSource, &Observable::changed, this, &M3uAutoExport::onChange);
}

void M3uAutoExport::onChange() {
    // The switch's own signal arrives here too, so turning it on arms an export without a playlist
    // edit.
    if (!_enabled()) return;
    _timer.start(kDelayMs, [this] { onTimer(); });
}

void M3uAutoExport::onTimer() {
    if (_running) {
        // One flag is enough: three firings during a pass still lead to one further pass.
        _again = true;
        return;
    }
    startDetached(runPasses());
}

QCoro::Task<> M3uAutoExport::runPasses() {
    QPointer<M3uAutoExport> self(this);
    _running = true;
    do {
        // Cleared before the pass, so a firing while it is suspended still reaches the loop
        // condition.
        _again = false;
        co_await pass();
        if (!self) co_return;
        Q_EMIT passFinished();
        // A slot connected to passFinished may delete this object.
        if (!self) co_return;
    } while (_again);
    _running = false;
}

QCoro::Task<> M3uAutoExport::pass() {
    QPointer<M3uAutoExport> self(this);
    const QList<PlaylistPtr> playlists = _store.playlists();
    for (const PlaylistPtr& p : playlists) {
        const QList<Track> tracks = _store.tracksOf(*p);
        Json state = Json::array();
        state.push_back(toStd(p->name));
        for (const Track& t : tracks) state.push_back(toStd(t.path));
        const QString text = QString::fromUtf8(jsonDump(state));
        if (auto it = _lastWritten.constFind(p->id); it != _lastWritten.constEnd() && *it == text) {
            continue;
        }
        try {
            // Bound to a name first: GCC 12 destroys temporaries of a co_await expression
            // twice when they own memory.
            auto exporting = exportM3u8(_prefs, _exportDir ? _exportDir() : QString(), *p, tracks);
            co_await std::move(exporting);
            if (!self) co_return;
            // Recorded only after success, and from the text built before the suspension, so an
            // edit made during the export still differs next time.
            _lastWritten.insert(p->id, text);
        } catch (...) {
            // Dropped: the playlist is written again after the next change.
            if (!self) co_return;
        }
    }
}

}  // namespace orlun
