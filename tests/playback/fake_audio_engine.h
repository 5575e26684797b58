/*
 * Stands in for the engine with plain state that tests read and change directly. Most asynchronous
 * operations write their line into calls first, then pass gate(), and change the state only
 * afterwards, so a call that hangs or fails is recorded but has no effect yet. The position is not
 * stored as it runs: it is worked out from a base value and the clock time at which that base was
 * set. Holding files and stopping after the current song are only recorded; the test itself
 * decides what follows from them.
 */
#pragma once
// An AudioEngine for the player's tests: it keeps the state a real engine would report
// (queue, loaded entry, playing, position advancing with the manual clock), writes one line
// per call into `calls`, and lets a test hold operations open or fail them with the stale
// failure. Events are sent by the test through advanceTo(), endQueue() and reportError().

#include <QSet>
#include <QStringList>
#include <coroutine>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "playback/audio_engine.h"

namespace orlun::testing {

class FakeAudioEngine final : public AudioEngine {
public:
    explicit FakeAudioEngine(Clock& clock) : _clock(clock) {}
    // Resumes waiting operations while the members still exist, because their remaining steps
    // write to this object.
    ~FakeAudioEngine() override { openGates(); }

    // ---- what the test reads ----
    QStringList calls;  // e.g. "playQueue a,b,c @1 0ms", "pause", "holdFiles /m/a.mp3"
    std::vector<EngineTrack> tracks;
    // Index into tracks, empty when nothing is loaded. playing has a meaning only while this is
    // set.
    std::optional<int> loaded;
    bool playing = false;
    bool stopAfterCurrent = false;
    QSet<QString> held;
    double volume = 1.0;
    std::vector<std::pair<qint64, double>> volumeLog;  // (clock ms, volume)
    int initCount = 0;
    int eqCount = 0;
    int recoverCount = 0;
    Duration length{std::chrono::seconds(200)};

    // ---- what the test sets ----
    // A stalled engine reports a position that does not move while it "plays".
    bool stalled = false;
    // The next `count` calls of `op` ("playQueue", "recover", ...) wait until openGates().
    void hangNext(const QString& op, int count = 1) { _hang[op] += count; }
    // The next call of `op` fails with the engine's stale failure.
    void failNextStale(const QString& op) { _stale.insert(op); }
    // Lets every waiting operation go on.
    void openGates() {
        // The list is taken out before anything is resumed. A resumed operation may lead to
        // another call that waits, and adding to the list during the loop would invalidate its
        // iterators; such a call stays for the next openGates().
        auto waiting = std::exchange(_waiting, {});
        for (auto h : waiting) h.resume();
    }
    int waitingOperations() const { return int(_waiting.size()); }

    // Starts a new count from the current clock time. Set to 5 s at clock 1000, the position reads
    // 7.5 s at clock 3500 if the song is playing.
    void setPosition(Duration at) {
        _base = at;
        _since = _clock.elapsedMs();
    }

    // ---- events, as the real engine sends them ----
    void advanceTo(int index, bool isAuto = true) {
        // The state is changed before the event goes out, so a handler that asks the engine
        // already sees the new entry. The index is not checked against tracks.
        loaded = index;
        playing = true;
        setPosition(Duration{0});
        Q_EMIT events(TrackAdvanced{index, isAuto});
    }
    void endQueue() {
        loaded.reset();
        playing = false;
        setPosition(Duration{0});
        Q_EMIT events(QueueEnded{});
    }
    void reportError(const QString& message) { Q_EMIT events(EngineError{message}); }
    void sendFrame(const QVector<float>& frame) { Q_EMIT fft(frame); }

    // ---- AudioEngine ----
    QCoro::Task<> init() override {
        // init() does not pass gate(), so hangNext("init") and failNextStale("init") have no
        // effect.
        ++initCount;
        calls << QStringLiteral("init");
        co_return;
    }
    void setEq(const EqSettings&) override {
        ++eqCount;
        calls << QStringLiteral("setEq");
    }
    QCoro::Task<> playQueue(std::vector<EngineTrack> queue, int index,
                            Duration position) override {
        QStringList names;
        for (const auto& t : queue) names << baseName(t.path);
        calls << QStringLiteral("playQueue %1 @%2 %3ms")
                     .arg(names.join(u','))
                     .arg(index)
                     .arg(position.count() / 1000);
        co_await gate(QStringLiteral("playQueue"));
        tracks = std::move(queue);
        // An index outside the queue, which includes any index into an empty one, leaves nothing
        // loaded, and position() then returns 0.
        if (index >= 0 && index < int(tracks.size())) {
            loaded = index;
            playing = true;
            setPosition(position);
        } else {
            loaded.reset();
            playing = false;
        }
    }
    QCoro::Task<> replaceQueue(std::vector<EngineTrack> queue, int index) override {
        QStringList names;
        for (const auto& t : queue) names << baseName(t.path);
        calls << QStringLiteral("replaceQueue %1 @%2").arg(names.join(u',')).arg(index);
        co_await gate(QStringLiteral("replaceQueue"));
        tracks = std::move(queue);
        // Only the index moves with the new list; position and playing stay as they are. With
        // nothing loaded, the index is ignored.
        if (loaded) loaded = index;
    }
    QCoro::Task<> pause() override {
        calls << QStringLiteral("pause");
        co_await gate(QStringLiteral("pause"));
        if (loaded && playing) {
            // Must come before playing is cleared: position() returns the old base once playback
            // is off, and the time played since then would be lost.
            setPosition(position());
            playing = false;
        }
    }
    QCoro::Task<> resume() override {
        calls << QStringLiteral("resume");
        co_await gate(QStringLiteral("resume"));
        if (loaded && !playing) {
            // Counts again from now, so the length of the pause is not added. Paused at 5 s and
            // resumed a minute later, the song goes on at 5 s.
            setPosition(_base);
            playing = true;
        }
    }
    QCoro::Task<> seek(Duration position) override {
        calls << QStringLiteral("seek %1ms").arg(position.count() / 1000);
        co_await gate(QStringLiteral("seek"));
        if (loaded) setPosition(position);
    }
    QCoro::Task<> stop() override {
        calls << QStringLiteral("stop");
        co_await gate(QStringLiteral("stop"));
        loaded.reset();
        playing = false;
        setPosition(Duration{0});
    }
    QCoro::Task<> setStopAfterCurrent(bool on) override {
        calls << QStringLiteral("setStopAfterCurrent %1").arg(on ? "on" : "off");
        co_await gate(QStringLiteral("setStopAfterCurrent"));
        stopAfterCurrent = on;
    }
    QCoro::Task<> holdFiles(QSet<QString> paths) override {
        calls << QStringLiteral("holdFiles %1").arg(sorted(paths));
        co_await gate(QStringLiteral("holdFiles"));
        held.unite(paths);
    }
    QCoro::Task<> releaseFiles(QSet<QString> paths) override {
        calls << QStringLiteral("releaseFiles %1").arg(sorted(paths));
        co_await gate(QStringLiteral("releaseFiles"));
        held.subtract(paths);
    }
    void setVolume(double v) override {
        // The log receives the limited value: 1.2 is stored as 1.0. Volume changes go only into
        // volumeLog, not into calls.
        volume = std::clamp(v, 0.0, 1.0);
        volumeLog.emplace_back(_clock.elapsedMs(), volume);
    }
    QCoro::Task<> recover() override {
        ++recoverCount;
        calls << QStringLiteral("recover");
        // Unlike the other operations, this clears the state before the gate, so a recovery that
        // hangs or fails has already unloaded the song.
        loaded.reset();
        playing = false;
        setPosition(Duration{0});
        co_await gate(QStringLiteral("recover"));
    }
    Duration position() const override {
        if (!loaded) return Duration{0};
        // A stalled engine stays at the last base, not at the position reached when stalled was
        // switched on.
        if (!playing || stalled) return _base;
        return _base + std::chrono::milliseconds(_clock.elapsedMs() - _since);
    }
    std::optional<int> currentIndex() const override { return loaded; }
    std::optional<Duration> duration() const override {
        if (!loaded) return std::nullopt;
        return length;
    }
    bool isPlaying() const override { return loaded.has_value() && playing; }
    Duration gap() const override { return _gap; }
    void setGap(Duration gap) override { _gap = gap; }
    // The scratch voice only writes its calls ("scratchBegin a @1500ms 48000",
    // "scratchMoveBy 0.450", "scratchEnd").
    QCoro::Task<> scratchBegin(QString path, Duration at, int rate) override {
        // The scratch calls do not pass gate() and leave the loaded song, its position and playing
        // untouched.
        calls << QStringLiteral("scratchBegin %1 @%2ms %3")
                     .arg(baseName(path)).arg(at.count() / 1000).arg(rate);
        co_return;
    }
    void scratchMoveBy(double seconds) override {
        calls << QStringLiteral("scratchMoveBy %1").arg(seconds, 0, 'f', 3);
    }
    QCoro::Task<> scratchEnd() override {
        calls << QStringLiteral("scratchEnd");
        co_return;
    }

private:
    // Always suspends, and leaves the handle in _waiting, where openGates() finds it.
    struct GateAwaiter {
        FakeAudioEngine* engine;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { engine->_waiting.push_back(h); }
        void await_resume() const noexcept {}
    };

    // Decides what happens to a call of op. A stale failure comes first, is used up by one call,
    // and reaches the caller through its co_await. Otherwise one hang is used up: after
    // hangNext(op, 2) the first two calls wait and the third passes straight through.
    QCoro::Task<> gate(const QString& op) {
        if (_stale.remove(op)) throw EngineStaleError();
        auto it = _hang.find(op);
        if (it == _hang.end() || it->second <= 0) co_return;
        --it->second;
        co_await GateAwaiter{this};
    }

    // Cuts at the first dot of the file name, so "/m/a.b.mp3" becomes "a".
    static QString baseName(const QString& path) {
        QString name = path.section(u'/', -1);
        return name.section(u'.', 0, 0);
    }
    // A QSet has no fixed order; sorting keeps the lines in calls the same from run to run.
    static QString sorted(const QSet<QString>& paths) {
        QStringList list(paths.begin(), paths.end());
        list.sort();
        return list.join(u',');
    }

    Clock& _clock;
    Duration _base{0};
    qint64 _since = 0;
    Duration _gap{0};
    std::map<QString, int> _hang;
    // A set, so asking twice for a failure of the same operation before it is called still gives
    // only one.
    QSet<QString> _stale;
    std::vector<std::coroutine_handle<>> _waiting;
};

}  // namespace orlun::testing
