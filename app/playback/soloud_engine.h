#pragma once
// SoloudEngine: the AudioEngine over the audio package. It turns the package's single-voice
// calls into a queue player: songs stream from disk, the next song is loaded while the
// current one plays and scheduled on the engine clock exactly where the current one ends
// (plus the gap), an end is detected by the voice's end event and by a watchdog, every
// state-changing call runs in a strict one-at-a-time chain, and loads overtaken by later
// calls are discarded. It also drives the equaliser, forwards spectrum frames, keeps held
// files out of use, recovers the output and owns the scratch voice.
//
// Thread: main thread. The package must outlive the engine.

#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "audio/audio_package.h"
#include "core/async.h"
#include "core/clock.h"
#include "playback/audio_engine.h"
#include "playback/scratcher.h"

namespace orlun {

class SoloudEngine : public AudioEngine {
    Q_OBJECT
public:
    using PackageTime = audio::AudioPackage::Duration;

    static constexpr qint64 kWatchdogMs = 500;
    static constexpr std::chrono::milliseconds kStartAhead{150};
    static constexpr std::chrono::seconds kEndGrace{3};

    explicit SoloudEngine(audio::AudioPackage& package, Clock& clock = Clock::system(),
                          QObject* parent = nullptr);
    ~SoloudEngine() override;

    QCoro::Task<> init() override;
    void setEq(const EqSettings& eq) override;
    QCoro::Task<> playQueue(std::vector<EngineTrack> tracks, int index, Duration position) override;
    QCoro::Task<> replaceQueue(std::vector<EngineTrack> tracks, int index) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> seek(Duration position) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> setStopAfterCurrent(bool on) override;
    QCoro::Task<> holdFiles(QSet<QString> paths) override;
    QCoro::Task<> releaseFiles(QSet<QString> paths) override;
    void setVolume(double volume) override;
    QCoro::Task<> recover() override;
    Duration position() const override;
    std::optional<int> currentIndex() const override;
    std::optional<Duration> duration() const override;
    bool isPlaying() const override { return _current.has_value() && _playing; }
    Duration gap() const override { return _gap; }
    void setGap(Duration gap) override { _gap = gap; }
    QCoro::Task<> scratchBegin(QString path, Duration position, int sampleRate) override;
    void scratchMoveBy(double seconds) override;
    QCoro::Task<> scratchEnd() override;

    // State for tests and diagnostics.
    std::optional<int> waitingIndex() const noexcept { return _waitingIndex; }
    std::optional<int> nextIndex() const;
    // Engine times at which the current and the next song's first frames sound.
    std::optional<PackageTime> currentStartAt() const;
    std::optional<PackageTime> nextStartAt() const;
    Scratcher& scratcher() noexcept { return _scratcher; }

protected:
    // Gives the engine a volume (clamped to 0..1), kept for recover(); applied when the
    // package is initialised. Never throws.
    void applyEngineVolume(double volume);

private:
    struct Voice {
        audio::AudioPackage::SourceHandle source = 0;
        audio::AudioPackage::VoiceHandle handle = 0;
        PackageTime startAt{0};
        PackageTime length{0};
        int index = 0;
        std::shared_ptr<QMetaObject::Connection> events;
        Voice moved(std::optional<int> newIndex, std::optional<PackageTime> newStartAt) const;
    };
    using StartRule = std::function<PackageTime()>;

    QCoro::Task<> serial(std::function<QCoro::Task<>()> op);
    void appendDetached(std::function<QCoro::Task<>()> op);
    QCoro::Task<Voice> startEntry(int index, StartRule rule);
    // Stops before a held entry when heldStops is set (its index goes to heldAt).
    QCoro::Task<std::optional<Voice>> firstLoadable(int from, StartRule rule, bool heldStops = false,
                                                    std::optional<int>* heldAt = nullptr);
    QCoro::Task<> releaseVoice(Voice voice);
    QCoro::Task<> releaseNext();
    QCoro::Task<> dropAll();
    QCoro::Task<> wakeOutput();
    void scheduleNext();
    QCoro::Task<> scheduleNextTask(int from, audio::AudioPackage::VoiceHandle after);
    // The held entry the current song is to wait for at its end, if any.
    std::optional<int> heldAfter(const Voice& current) const;
    void checkEnded();
    void emitLoadError(int index, const QString& error);
    bool isHeld(int index) const;
    PackageTime nowPlusStartAhead() const;

    QCoro::Task<> doPlayQueue(std::vector<EngineTrack> tracks, int index, Duration position);
    QCoro::Task<> doReplaceQueue(std::vector<EngineTrack> tracks, int index);
    QCoro::Task<> pauseNow();
    QCoro::Task<> resumeNow();
    QCoro::Task<> doSeek(Duration position);
    QCoro::Task<> doStop();
    QCoro::Task<> doSetStopAfterCurrent(bool on);
    QCoro::Task<> doHoldFiles(QSet<QString> paths);
    QCoro::Task<> doReleaseFiles(QSet<QString> paths);
    QCoro::Task<> onVoiceEnded(Voice voice);

    audio::AudioPackage& _package;
    Clock& _clock;
    std::vector<EngineTrack> _queue;
    std::optional<Voice> _current;
    std::optional<Voice> _next;
    bool _playing = false;
    PackageTime _pausedPosition{0};
    QSet<QString> _held;
    std::optional<int> _waitingIndex;
    // A held entry found while planning the song after the voice `voice`: the queue waits
    // for it when that voice ends with nothing planned (entries before it failed to load).
    struct HeldAhead {
        audio::AudioPackage::VoiceHandle voice = 0;
        int index = 0;
    };
    std::optional<HeldAhead> _heldAhead;
    int _token = 0;
    SerialLane _lane;
    int _generation = 0;
    std::optional<EqSettings> _lastEq;
    double _engineVolume = 1.0;
    ClockTimer _watchdog;
    Scratcher _scratcher;
    bool _stopAfterCurrent = false;
    Duration _gap{0};
    QMetaObject::Connection _visualisation;
};

// The desktop program's engine: the engine volume is the user's volume times the
// application's own factor (lowered by the sleep-timer fade).
class DesktopSoloudEngine : public SoloudEngine {
    Q_OBJECT
public:
    using SoloudEngine::SoloudEngine;

    // The user's volume slider, clamped to 0..1.
    double userVolume() const noexcept { return _userVolume; }
    void setUserVolume(double volume);
    // The application's factor, set through setVolume.
    double volumeFactor() const noexcept { return _factor; }
    // Sets the application's factor (clamped to 0..1).
    void setVolume(double volume) override;

private:
    double _userVolume = 1.0;
    double _factor = 1.0;
};

}  // namespace orlun
