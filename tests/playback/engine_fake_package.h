/*
 * Runs the engine against in-memory maps in place of real audio output. A load turns a path into a
 * source handle, playing turns the source into a voice, and calls records the order for the
 * checks. Coroutine methods run to their end at once unless their path is gated; then they park in
 * _waiting until openGate resumes them. A voice ends through the test, stop or shutdown, never
 * because its length has passed. Shutdown also empties sources, so source handles from before it
 * can no longer be played or disposed.
 */
#pragma once
// A stand-in audio package for the engine adapter's tests: a virtual engine clock that the
// test moves, loads that succeed, fail or wait for the test, voices that end when the test
// says so, and a log of every call. The equaliser keeps the real attribute bounds.

#include <QCoreApplication>
#include <QStringList>
#include <coroutine>
#include <map>
#include <set>
#include <vector>

#include "audio/audio_package.h"
#include "audio/equaliser.h"
#include "core/errors.h"

namespace orlun::testing {

class FakePackage final : public audio::AudioPackage {
public:
    using Duration = audio::AudioPackage::Duration;

    // Entries stay in voices after they end, with valid cleared, so a test can still read the
    // start time and last seek target of a finished voice.
    struct Voice {
        SourceHandle source = 0;
        QString path;
        Duration at{0};
        bool paused = false;
        bool valid = true;
        std::optional<Duration> seekedTo;
    };

    // ---- what the test sets ----
    Duration now{0};
    std::map<QString, QString> failing;  // path -> error text of its load
    std::map<QString, Duration> lengths;  // default: defaultLength
    Duration defaultLength = std::chrono::seconds(10);
    std::set<QString> gated;              // loads of these paths wait for openGate()
    bool failStartDevice = false;

    // ---- what the test reads ----
    QStringList calls;
    bool initialised = false;
    int initialiseCount = 0;
    int shutdownCount = 0;
    std::map<VoiceHandle, Voice> voices;
    std::map<SourceHandle, QString> sources;  // loaded and not disposed
    audio::EqualiserParams eq;
    bool eqActive = false;
    std::vector<std::pair<int, double>> eqLog;
    double volume = 1.0;
    bool visualising = false;

    // ---- controls ----
    void openGate(const QString& path) {
        // The gate is lifted and the waiters are moved out before any resume, because a resumed
        // load runs inside this call and may lead to another load of the same path. That one then
        // passes straight through instead of changing the list being walked. Waiters resume in
        // arrival order.
        gated.erase(path);
        auto waiting = std::move(_waiting[path]);
        _waiting.erase(path);
        for (auto h : waiting) h.resume();
    }
    // Counts suspended coroutines across all paths, including readSamples calls held by the same
    // gates.
    int waitingLoads() const {
        int n = 0;
        for (const auto& [p, hs] : _waiting) n += int(hs.size());
        return n;
    }
    // The voice played to its end: invalid, and its end event goes out.
    void endVoice(VoiceHandle voice) {
        auto& v = voices.at(voice);
        // Cleared before the signal, so a directly connected slot that asks isValidVoiceHandle
        // already gets false.
        v.valid = false;
        Q_EMIT voiceEnded(v.source, voice);
    }
    // The voice became invalid without any event (a lost end).
    void loseVoice(VoiceHandle voice) { voices.at(voice).valid = false; }
    // Handle of the latest voice playing path.
    VoiceHandle voiceOf(const QString& path) const {
        VoiceHandle found = 0;
        // The map is ordered by handle and handles only grow, so the last match is the newest. A
        // result of 0 means no valid voice, as numbering starts at 1.
        for (const auto& [h, v] : voices)
            if (v.path == path && v.valid) found = h;
        return found;
    }
    void sendFrame(const QVector<float>& frame) { Q_EMIT visualisation(frame); }

    // ---- AudioPackage ----
    bool isInitialised() const noexcept override { return initialised; }
    QCoro::Task<> initialise() override {
        calls << QStringLiteral("initialise");
        ++initialiseCount;
        initialised = true;
        // A new start forgets filter, volume and visualisation, so an engine that recovers has to
        // apply its settings again. Voices, sources and counters are kept.
        eq = audio::EqualiserParams();
        eqActive = false;
        volume = 1.0;
        visualising = false;
        co_return;
    }
    QCoro::Task<> shutdown() override {
        calls << QStringLiteral("shutdown");
        ++shutdownCount;
        initialised = false;
        // No voiceEnded goes out here; only isValidVoiceHandle shows the engine that the voices
        // are gone.
        for (auto& [h, v] : voices) v.valid = false;
        sources.clear();
        co_return;
    }
    QCoro::Task<> startDevice() override {
        calls << QStringLiteral("startDevice");
        if (failStartDevice) throw PlatformError(QStringLiteral("audioOutput"), QStringLiteral("device gone"));
        co_return;
    }
    Duration engineTime() const override {
        if (!initialised) throw StateError(QStringLiteral("not initialised"));
        return now;
    }
    QCoro::Task<SourceHandle> loadFile(QString path) override {
        // Logged before the gate and the failure checks, so calls shows that a load was attempted,
        // not that it succeeded.
        calls << QStringLiteral("load %1").arg(path);
        if (gated.count(path)) {
            // Named: GCC 12 destroys an aggregate temporary of a co_await expression twice.
            Gate gate{this, path};
            co_await gate;
        }
        // Checked after the gate, so a shutdown during the wait makes the resumed load fail and no
        // source is registered.
        if (!initialised) throw StateError(QStringLiteral("not initialised"));
        if (auto f = failing.find(path); f != failing.end()) throw FormatException(f->second);
        const SourceHandle h = _next++;
        sources[h] = path;
        co_return h;
    }
    Duration length(SourceHandle source) const override {
        const auto it = sources.find(source);
        if (it == sources.end()) throw StateError(QStringLiteral("unknown source"));
        const auto l = lengths.find(it->second);
        return l == lengths.end() ? defaultLength : l->second;
    }
    VoiceHandle playAt(SourceHandle source, Duration at) override {
        const QString path = sources.at(source);
        const VoiceHandle h = _next++;
        // Only records the start time: a voice due at 1150 ms is valid at once, even while now is
        // 0.
        voices[h] = Voice{source, path, at, false, true, std::nullopt};
        calls << QStringLiteral("playAt %1 %2ms").arg(path).arg(std::chrono::duration_cast<std::chrono::milliseconds>(at).count());
        return h;
    }
    VoiceHandle play(SourceHandle source) override {
        const VoiceHandle h = _next++;
        voices[h] = Voice{source, sources.at(source), now, false, true, std::nullopt};
        calls << QStringLiteral("play %1").arg(sources.at(source));
        return h;
    }
    bool isValidVoiceHandle(VoiceHandle voice) const noexcept override {
        const auto it = voices.find(voice);
        return it != voices.end() && it->second.valid;
    }
    QCoro::Task<> seek(VoiceHandle voice, Duration position) override {
        calls << QStringLiteral("seek %1 %2ms").arg(voices.at(voice).path).arg(std::chrono::duration_cast<std::chrono::milliseconds>(position).count());
        // Kept for the test to read; neither the voice's start time nor now changes.
        voices.at(voice).seekedTo = position;
        co_return;
    }
    void setPause(VoiceHandle voice, bool paused) override {
        // Refuses before logging, so a rejected pause leaves no entry in calls.
        if (!initialised || !isValidVoiceHandle(voice)) throw StateError(QStringLiteral("invalid voice"));
        calls << QStringLiteral("%1 %2").arg(paused ? QStringLiteral("pause") : QStringLiteral("unpause"), voices.at(voice).path);
        voices.at(voice).paused = paused;
    }
    QCoro::Task<> stop(VoiceHandle voice) override {
        // Unknown handles are ignored, while a voice that already ended is still logged.
        if (auto it = voices.find(voice); it != voices.end()) {
            calls << QStringLiteral("stop %1").arg(it->second.path);
            it->second.valid = false;
        }
        co_return;
    }
    QCoro::Task<> dispose(SourceHandle source) override {
        const auto it = sources.find(source);
        if (it == sources.end()) throw StateError(QStringLiteral("unknown source"));
        calls << QStringLiteral("dispose %1").arg(it->second);
        // Voices playing this source stay valid. A second dispose of the same handle throws, which
        // exposes a double release.
        sources.erase(it);
        co_return;
    }
    void setGlobalVolume(double v) override {
        if (!initialised) throw StateError(QStringLiteral("not initialised"));
        volume = v;
    }
    void activateEqualiser() override { eqActive = true; }
    void setEqualiserAttribute(int attribute, double value) override {
        if (!initialised || !eqActive) throw StateError(QStringLiteral("no equaliser"));
        // Logged before eq.set handles the value, so eqLog shows what was asked for and eq shows
        // what was kept.
        eqLog.emplace_back(attribute, value);
        eq.set(attribute, value);
    }
    void enableVisualisation(bool on) override { visualising = on; }
    QCoro::Task<std::vector<float>> readSamples(QString path, int count, double start, double end) override {
        calls << QStringLiteral("read %1 %2 %3..%4").arg(path).arg(count).arg(start).arg(end);
        if (gated.count(path)) {
            Gate gate{this, path};
            co_await gate;
        }
        std::vector<float> out(size_t(std::max(0, count)));
        // A ramp of i / count: count 4 gives 0, 0.25, 0.5, 0.75. A negative count gives an empty
        // result, and start and end affect only the log.
        for (int i = 0; i < count; ++i) out[size_t(i)] = float(i) / float(count);
        co_return out;
    }
    SourceHandle createBufferStream(int rate, int channels, double room) override {
        const SourceHandle h = _next++;
        sources[h] = QStringLiteral("stream");
        streams[h] = {};
        calls << QStringLiteral("stream %1 %2 %3").arg(rate).arg(channels).arg(room);
        return h;
    }
    void addStreamData(SourceHandle stream, const std::vector<float>& samples) override {
        auto it = streams.find(stream);
        // Both maps are checked because dispose and shutdown remove only the sources entry; the
        // data in streams outlives them.
        if (it == streams.end() || !sources.count(stream)) throw StateError(QStringLiteral("unknown stream"));
        it->second.insert(it->second.end(), samples.begin(), samples.end());
        appends.push_back(samples.size());
    }

    std::map<SourceHandle, std::vector<float>> streams;
    std::vector<size_t> appends;

private:
    struct Gate {
        FakePackage* package;
        QString path;
        // The caller looks at gated before awaiting, so this suspends without checking again.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { package->_waiting[path].push_back(h); }
        void await_resume() const noexcept {}
    };
    std::map<QString, std::vector<std::coroutine_handle<>>> _waiting;
    // Shared by sources, voices and streams, so no two handles are equal: the first load gets 1
    // and its voice 2.
    quint64 _next = 1;
};

// Lets queued work (the operation chain resumes through the event loop) run.
inline void settle() {
    // Each pass returns without waiting once nothing is pending. A step may queue the next one, so
    // repeated passes give a chain room to finish; a gated load stays suspended.
    for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace orlun::testing
