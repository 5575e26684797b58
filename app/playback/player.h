#pragma once
// Player: the one play queue of the application and the state behind every transport
// control. It keeps the queue and its order (shuffle, repeat, songs placed next or added),
// drives an AudioEngine and keeps the engine's queue in step with its own, runs the sleep
// timer and its fade, watches the first seconds after every start for a stalled output and
// recovers the engine, and lets go of files that another part is about to rewrite.
//
// Thread: main thread only. Every time rule runs on the given Clock. Operations are
// coroutines that may overlap; the engine serialises what reaches it. A failure of an
// engine operation overtaken by a recovery (EngineStaleError) is dropped here; any other
// engine failure reaches the caller of the operation. The engine and the clock must
// outlive the player.

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "core/observable.h"
#include "core/path_key.h"
#include "library/track.h"
#include "playback/audio_engine.h"
#include "playback/player_order.h"

namespace orlun {

// Repeat mode, in the order cycleRepeat() steps through.
enum class LoopMode { off, all, one };

// Named arguments of Player::playList.
struct PlayListOptions {
    std::chrono::milliseconds delay{0};  // delay of this start only
    QString label;  // where the list came from (a localisation key), for the views
    QString name;   // the album's, artist's or playlist's name
    bool shuffled = false;
};

class Player : public Observable {
    Q_OBJECT
public:
    using Duration = AudioEngine::Duration;
    using Millis = std::chrono::milliseconds;

    // Time after a start (or a check) at which the next stall check runs.
    static constexpr Millis stallCheckAfter{2500};
    // The sleep fade lasts this long, in steps of fadeStep.
    static constexpr Millis sleepFadeLength{8000};
    static constexpr Millis sleepFadeStep{100};
    // previous() goes back a song only up to this far into the current one.
    static constexpr Millis previousRestartsAfter{3000};
    // Time limits of a recovery: the engine's own recover, then the new start.
    static constexpr Millis recoverLimit{5000};
    static constexpr Millis recoverStartLimit{8000};

    using PlayOptions = PlayListOptions;

    explicit Player(AudioEngine& engine, Clock& clock = Clock::system(),
                    QObject* parent = nullptr);
    ~Player() override;

    // Engine init, the equaliser, then listening to the engine's events. Throws what the
    // engine start throws.
    QCoro::Task<> setup(EqSettings eq);

    // Plays `songs` from `index` (shuffled: that song first, the rest in random order; a
    // negative index then picks the first song at random). False, changing nothing, when
    // the list is empty or a start is under way.
    QCoro::Task<bool> playList(QList<TrackRef> songs, int index, PlayOptions options = {});
    // Resumes, or starts the current song (the next one after the queue ended).
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> toggle();
    QCoro::Task<> next();
    // Goes back a song within the first 3 s of the current one, else restarts it.
    QCoro::Task<> previous();
    QCoro::Task<> seek(Duration position);
    QCoro::Task<> setShuffle(bool on);
    // off -> all -> one -> off.
    QCoro::Task<> cycleRepeat();
    // Places a song directly after the current one (after those placed before it).
    QCoro::Task<> playNext(TrackRef song);
    // Places a song after every song placed next or added so far.
    QCoro::Task<> addToQueue(TrackRef song);
    // Moves the song at `from` to `to`; positions outside the queue change nothing.
    QCoro::Task<> move(int from, int to);
    // Removes the song at `index`; the current song cannot be removed.
    QCoro::Task<> removeAt(int index);
    // Plays the song at `index` of the play order now; an index outside it changes nothing.
    QCoro::Task<> playAt(int index);
    // Removes every song but the current one for which `test` holds; answers how many
    // entries left the queue.
    QCoro::Task<int> removeWhere(std::function<bool(const Track&)> test);

    // Pauses playback after `after` (fading out over the last 8 s; a time up to 8 s fades
    // at once). nullopt cancels the sleep timer and the stop at the end of the song.
    void setSleepTimer(std::optional<Millis> after);
    // Stops at the end of the current song instead; cancels a sleep timer.
    QCoro::Task<> setSleepEndOfTrack(bool on);

    // Lets go of the files at `paths` (compared by pathKey()) while `action` runs, then takes
    // them up again and resumes the current song at its position when it was playing.
    // Answers the action's result; its failure is passed on after the files are taken up
    // again.
    template <typename T>
    QCoro::Task<T> withFilesReleased(QStringList paths, std::function<QCoro::Task<T>()> action);

    // Forwarded to the engine. Throws PlatformError when the engine rejects a value.
    void setEq(const EqSettings& eq);

    // Restarts the engine and the current song at its position, each step within its time
    // limit. Failures and time-outs end the attempt quietly; the player is then stopped.
    QCoro::Task<> recoverEngine();

    // ---- read access (no side effects) ----
    TrackRef current() const;
    // The position parked for a file release, else the engine's.
    Duration position() const;
    // The engine's length of the loaded song, else the current song's stored length, else 0.
    Duration duration() const;
    // The engine plays, or a start is under way.
    bool isPlaying() const;
    const QList<TrackRef>& queue() const noexcept { return _queue; }
    // The list as chosen, plus songs placed next or added (restores the order after shuffle).
    const QList<TrackRef>& ordered() const noexcept { return _ordered; }
    int index() const noexcept { return _index; }
    // Songs placed directly after the current one and not reached yet.
    int added() const noexcept { return _added; }
    bool shuffled() const noexcept { return _shuffled; }
    LoopMode loop() const noexcept { return _loop; }
    const QString& label() const noexcept { return _label; }
    const QString& name() const noexcept { return _name; }
    bool isStarting() const noexcept { return _starting; }
    bool hasEnded() const noexcept { return _ended; }
    bool isRecovering() const noexcept { return _recovering; }
    // A delayed start is pending.
    bool isIntroPending() const noexcept { return _intro.isActive(); }
    // Sleep deadline, wall-clock milliseconds since the epoch.
    std::optional<qint64> sleepAt() const noexcept { return _sleepAt; }
    std::optional<Millis> sleepFor() const noexcept { return _sleepFor; }
    bool sleepEndOfTrack() const noexcept { return _sleepEndOfTrack; }
    // The fade before the sleep pause is running.
    bool isSleepFading() const noexcept { return _fade.isActive(); }

Q_SIGNALS:
    // A seek of the current song has ended (after changed()).
    void seeked();
    // The engine's spectrum frames, passed on unchanged.
    void fft(const QVector<float>& frame);
    // One song that finished playing; delivered synchronously, while current() still is
    // that song.
    void trackEnded(const orlun::TrackRef& track);

private:
    // Puts a song into the queue beside the current one (place edits the lists), or plays it
    // alone when nothing is current.
    QCoro::Task<> insertSong(TrackRef song, std::function<void(const TrackRef&)> place);
    struct EngineQueue {
        std::vector<EngineTrack> tracks;
        int index = 0;
    };

    void onEngineEvent(const EngineEvent& event);
    QCoro::Task<> onQueueEnded();
    QCoro::Task<> startAt(int index, Duration start = Duration{0});
    void setIndex(int index);
    EngineQueue engineQueue() const;
    bool engineHasSong() const;
    QCoro::Task<> syncEngineQueue();

    void armStallCheck(int round = 0);
    void checkStall(Duration position, int index, int round);

    void startFade();
    void fadeStep();
    QCoro::Task<> finishSleep();
    void cancelSleep();

    QCoro::Task<bool> letGoOfFiles(QSet<QString> keys);
    QCoro::Task<> takeUpFiles(QSet<QString> keys, bool resume);

    AudioEngine& _engine;
    Clock& _clock;
    Shuffler _shuffle = shuffleUniformly;

    QList<TrackRef> _ordered;
    QList<TrackRef> _queue;
    int _index = -1;
    int _added = 0;
    bool _shuffled = false;
    LoopMode _loop = LoopMode::off;
    QString _label;
    QString _name;
    bool _starting = false;
    bool _pauseWhenStarted = false;
    bool _ended = false;
    Millis _delay{0};
    ClockTimer _intro;

    std::optional<qint64> _sleepAt;
    std::optional<Millis> _sleepFor;
    bool _sleepEndOfTrack = false;
    ClockTimer _sleepTimer;
    ClockTimer _fade;
    qint64 _fadeStartedMs = 0;

    ClockTimer _stall;
    bool _recovering = false;
    // The user paused while the engine was being recovered: the recovery leaves the song
    // parked instead of starting it again.
    bool _pausedWhileRecovering = false;
    std::optional<Duration> _parked;
    bool _listening = false;
};

template <typename T>
QCoro::Task<T> Player::withFilesReleased(QStringList paths,
                                         std::function<QCoro::Task<T>()> action) {
    QSet<QString> keys;
    for (const QString& p : paths) keys.insert(pathKey(p));
    QPointer<Player> self(this);
    const bool resume = co_await letGoOfFiles(keys);

    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await action();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) co_await takeUpFiles(keys, resume);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await action());
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) co_await takeUpFiles(keys, resume);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

}  // namespace orlun
