#pragma once
// AudioEngine: the contract through which the Player drives sound. It plays a list of file
// paths from an index, moves on to the next entry by itself (gapless when the gap is zero),
// reports what happened as events and offers spectrum frames, the play position, an
// equaliser, a volume, a recovery step and a scratch voice for the turntable views.
//
// Thread: main thread only. Every operation that changes playback is asynchronous and runs
// after the ones called before it (call order). A load failure is reported as EngineError
// and skipped, never thrown. An operation overtaken by recover() fails when its turn comes
// with the engine's stale failure (EngineStaleError); callers do not act on it.

#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/errors.h"
#include "settings/eq_settings.h"

namespace orlun {

// One entry of the engine queue: the absolute path of an audio file as the library stores it.
struct EngineTrack {
    QString path;
    bool operator==(const EngineTrack&) const = default;
};

// The engine now plays another queue entry. isAuto: the previous song ended by itself, or a
// held song was started after its release; false when a start request landed on a later
// entry because the requested file could not be loaded.
struct TrackAdvanced {
    int index = 0;
    bool isAuto = false;
    bool operator==(const TrackAdvanced&) const = default;
};

// The queue played out (also after "stop after current"), or a held song that was to
// follow failed to load after its release.
struct QueueEnded {
    bool operator==(const QueueEnded&) const = default;
};

// A failure worth a notice: a file that could not be loaded (localised "Couldn't load"
// text) or an output device that could not be restarted (the failure's own text).
struct EngineError {
    QString message;
    bool operator==(const EngineError&) const = default;
};

using EngineEvent = std::variant<TrackAdvanced, QueueEnded, EngineError>;

// The failure of an operation that recover() overtook before it ran.
class EngineStaleError : public OrlunError {
public:
    EngineStaleError() : OrlunError(QStringLiteral("stale engine operation")) {}
};

class AudioEngine : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    explicit AudioEngine(QObject* parent = nullptr) : QObject(parent) {}
    ~AudioEngine() override = default;

    // Starts the engine if it is not running, installs the equaliser (flat, switched off),
    // enables spectrum analysis and starts the end watchdog. Safe to call again.
    // Throws what the engine start throws (PlatformError).
    virtual QCoro::Task<> init() = 0;

    // Applies on/off, preamp and the ten bands and remembers them for recover().
    // Runs at once. Throws PlatformError when the engine rejects a value.
    virtual void setEq(const EqSettings& eq) = 0;

    // Replaces the queue, drops whatever was loaded, starts the first loadable entry at or
    // after index (at position when above zero and it is the requested entry) and preloads
    // the next one.
    virtual QCoro::Task<> playQueue(std::vector<EngineTrack> tracks, int index,
                                    Duration position) = 0;
    // Swaps the queue under the playing song (now at index) without interrupting it.
    virtual QCoro::Task<> replaceQueue(std::vector<EngineTrack> tracks, int index) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    // Moves the current song; a paused song stays paused.
    virtual QCoro::Task<> seek(Duration position) = 0;
    // Releases the current and the preloaded voice; the queue stays.
    virtual QCoro::Task<> stop() = 0;
    // True: nothing is preloaded and the queue ends after the current song.
    virtual QCoro::Task<> setStopAfterCurrent(bool on) = 0;
    // Held files are not opened as the next entry (paths compared by pathKey()).
    virtual QCoro::Task<> holdFiles(QSet<QString> paths) = 0;
    // A song the queue was waiting for starts, or the next entry is preloaded again.
    virtual QCoro::Task<> releaseFiles(QSet<QString> paths) = 0;

    // Engine volume, clamped to 0..1. Runs at once; never throws.
    virtual void setVolume(double volume) = 0;

    // Tears the engine down and starts it again with the remembered equaliser and volume;
    // pending operations fail with EngineStaleError. Throws what the engine start throws.
    virtual QCoro::Task<> recover() = 0;

    // Position within the current song (zero with nothing loaded). Never throws.
    virtual Duration position() const = 0;
    // Queue index of the loaded song.
    virtual std::optional<int> currentIndex() const = 0;
    // Length of the loaded song.
    virtual std::optional<Duration> duration() const = 0;
    // True while a loaded song plays (not paused, not stopped).
    virtual bool isPlaying() const = 0;

    // Silence between songs: zero for gapless playback, 600 ms otherwise.
    virtual Duration gap() const = 0;
    virtual void setGap(Duration gap) = 0;

    // Scratch voice for the turntables: begin around a position of a file at its sample rate
    // (44100 when below 1), move the target by signed seconds, end.
    virtual QCoro::Task<> scratchBegin(QString path, Duration position, int sampleRate) = 0;
    virtual void scratchMoveBy(double seconds) = 0;
    virtual QCoro::Task<> scratchEnd() = 0;

Q_SIGNALS:
    // Broadcast stream of engine events, emitted on the main thread in order.
    void events(const orlun::EngineEvent& event);
    // One spectrum frame per analysis window of the output (see audio/spectrum.h for the
    // bin width and the magnitude scale).
    void fft(const QVector<float>& frame);
};

}  // namespace orlun

Q_DECLARE_METATYPE(orlun::EngineEvent)
