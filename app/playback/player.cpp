/*
 * Keeps the queue, its unshuffled order and the current index, and drives the engine from them.
 * Queue edits change the lists first and then hand the result over through syncEngineQueue; starts
 * go through startAt, at once or after a delay, and engine events move the index or end the queue.
 * _starting and _recovering decide how play and pause behave while an engine operation is under
 * way. Because the player may be destroyed during a wait, methods check a QPointer before touching
 * members again. A stall check restarts an engine whose position stands still.
 */
#include "playback/player.h"

#include <QRandomGenerator>
#include <algorithm>
#include <utility>

#include "core/async.h"
#include "playback/player_deadline.h"

namespace orlun {

namespace {

using std::chrono::duration_cast;

// An engine operation that a recovery overtook did nothing; the player carries on.
QCoro::Task<> unlessStale(QCoro::Task<> op) {
    // Only the stale failure is swallowed; a load or platform failure still reaches the caller.
    try {
        co_await std::move(op);
    } catch (const EngineStaleError&) {
    }
}

}  // namespace

Player::Player(AudioEngine& engine, Clock& clock, QObject* parent)
    : Observable(parent),
      _engine(engine),
      _clock(clock),
      _intro(clock),
      _sleepTimer(clock),
      _fade(clock),
      _stall(clock) {
    connect(&_engine, &AudioEngine::fft, this, &Player::fft);
}

Player::~Player() = default;

// ---- read access ----

TrackRef Player::current() const {
    if (_index >= 0 && _index < _queue.size()) return _queue[_index];
    return nullptr;
}

// A parked position wins because the engine has released the song by then and would report zero.
Player::Duration Player::position() const { return _parked ? *_parked : _engine.position(); }

Player::Duration Player::duration() const {
    // The engine's length is preferred; the library's value serves while nothing is loaded.
    if (auto d = _engine.duration()) return *d;
    if (auto song = current()) return duration_cast<Duration>(song->duration);
    return Duration{0};
}

// A song being started counts as playing, unless a pause was asked meanwhile.
bool Player::isPlaying() const { return _starting ? !_pauseWhenStarted : _engine.isPlaying(); }

bool Player::engineHasSong() const { return _engine.currentIndex().has_value(); }

Player::EngineQueue Player::engineQueue() const {
    EngineQueue out;
    // Repeating one song gives the engine a single entry, so it has no other song to preload or
    // move on to. With _index 5 the engine still gets index 0, so its indexes do not match _queue
    // in this mode.
    if (_loop == LoopMode::one) {
        if (auto song = current()) out.tracks.push_back(EngineTrack{song->path});
        out.index = 0;
        return out;
    }
    out.tracks.reserve(size_t(_queue.size()));
    for (const TrackRef& song : _queue) out.tracks.push_back(EngineTrack{song->path});
    out.index = _index;
    return out;
}

QCoro::Task<> Player::syncEngineQueue() {
    if (!engineHasSong()) co_return;  // the next start passes the whole queue
    EngineQueue q = engineQueue();
    co_await unlessStale(_engine.replaceQueue(std::move(q.tracks), q.index));
}

// ---- set-up and engine events ----

QCoro::Task<> Player::setup(EqSettings eq) {
    QPointer<Player> self(this);
    co_await _engine.init();
    if (!self) co_return;
    _engine.setEq(eq);
    // A second setup must not connect again, or each engine event would be handled twice.
    if (!_listening) {
        connect(&_engine, &AudioEngine::events, this, &Player::onEngineEvent);
        _listening = true;
    }
}

void Player::setEq(const EqSettings& eq) { _engine.setEq(eq); }

void Player::onEngineEvent(const EngineEvent& event) {
    if (const auto* advanced = std::get_if<TrackAdvanced>(&event)) {
        if (advanced->isAuto) {
            // Emitted before the index moves, while current() is still the song that finished.
            if (auto song = current()) Q_EMIT trackEnded(song);
        }
        // When one song repeats, the engine's index counts in its one-entry queue and would
        // wrongly send _index to 0.
        if (_loop != LoopMode::one) setIndex(advanced->index);
        notifyChanged();
    } else if (std::holds_alternative<QueueEnded>(event)) {
        if (auto song = current()) Q_EMIT trackEnded(song);
        startDetached(onQueueEnded());
    } else {
        notifyChanged();  // EngineError: the views repaint; no text is kept here
    }
}

QCoro::Task<> Player::onQueueEnded() {
    QPointer<Player> self(this);
    // The sleep request comes before the repeat modes, so playback stops even when repeating. It
    // is used up here, and the engine's stop flag is cleared so that later songs follow on again.
    if (_sleepEndOfTrack) {
        _sleepEndOfTrack = false;
        co_await unlessStale(_engine.setStopAfterCurrent(false));
        if (!self) co_return;
        // Tells play() that this song has finished, so that it continues with the following entry.
        _ended = true;
        notifyChanged();
    } else if (_loop == LoopMode::one && current()) {
        co_await startAt(_index);
    } else if (_loop == LoopMode::all && !_queue.isEmpty()) {
        co_await startAt(0);
    } else {
        _ended = true;
        notifyChanged();
    }
}

// ---- starting ----

void Player::setIndex(int index) {
    // _added counts the songs queued by hand directly after the current one. Moving forward uses
    // them up: from index 2 to 4 with _added 3 leaves 1. Moving back drops the count, and staying
    // on the same index keeps it.
    const int old = _index;
    if (old >= 0 && index > old) {
        _added = std::max(0, _added - (index - old));
    } else if (index < old) {
        _added = 0;
    }
    _index = index;
}

QCoro::Task<> Player::startAt(int index, Duration start) {
    QPointer<Player> self(this);
    _intro.stop();
    _ended = false;
    _parked.reset();
    // The delay serves one start only. When the intro timer calls startAt again it finds zero here
    // and takes the immediate branch.
    const Millis delay = std::exchange(_delay, Millis{0});

    if (delay <= Millis{0}) {
        setIndex(index);
        // Set before the first wait, so that isPlaying() already answers true, playList refuses a
        // second list and pause() leaves its wish in _pauseWhenStarted.
        _starting = true;
        _pauseWhenStarted = false;
        armStallCheck();
        notifyChanged();
        co_await orlun::sleepFor(_clock, 0);  // let the views show the start first
        if (!self) co_return;
        EngineQueue q = engineQueue();
        try {
            co_await unlessStale(_engine.playQueue(std::move(q.tracks), q.index, start));
        } catch (...) {
            // A failed start must clear both flags, or isPlaying() would go on reporting a song
            // that never started.
            if (self) {
                _starting = false;
                _pauseWhenStarted = false;
                armStallCheck();
                notifyChanged();
            }
            throw;
        }
        if (!self) co_return;
        if (_pauseWhenStarted) {
            // Paused while the song was starting: the engine only now has it to pause.
            co_await unlessStale(_engine.pause());
            if (!self) co_return;
            // The flag is read again because play() may have cleared it while the engine was
            // pausing.
            if (!_pauseWhenStarted) co_await unlessStale(_engine.resume());  // played again meanwhile
            if (!self) co_return;
            _pauseWhenStarted = false;
        }
        _starting = false;
        armStallCheck();
    } else {
        // The previous song falls silent for the length of the delay; the index already moves, so
        // the views show the coming song.
        co_await unlessStale(_engine.stop());
        if (!self) co_return;
        setIndex(index);
        _intro.start(delay.count(), [this] { startDetached(startAt(_index)); });
    }
    notifyChanged();
}

QCoro::Task<bool> Player::playList(QList<TrackRef> songs, int index, PlayOptions options) {
    // Null entries go first, as the queue code dereferences its songs without checking.
    songs.removeAll(nullptr);
    // A refusal leaves the present queue, label and delay untouched.
    if (songs.isEmpty() || _starting) co_return false;
    _intro.stop();
    _parked.reset();
    _delay = options.delay;
    _label = options.label;
    _name = options.name;
    _added = 0;
    _index = -1;
    _ordered = songs;
    _shuffled = options.shuffled;

    const int n = int(songs.size());
    int start = 0;
    if (_shuffled) {
        // With shuffle the chosen song moves to the front and the rest is shuffled behind it, so
        // the start is entry 0. A negative index picks a random song here, while without shuffle
        // it is clamped to the first.
        const int first = index < 0 ? int(QRandomGenerator::global()->bounded(n))
                                    : std::clamp(index, 0, n - 1);
        QList<TrackRef> others = songs;
        const TrackRef chosen = others.takeAt(first);
        _shuffle(others);
        _queue.clear();
        _queue.reserve(n);
        _queue.append(chosen);
        _queue.append(others);
    } else {
        _queue = songs;
        start = std::clamp(index, 0, n - 1);
    }
    co_await startAt(start);
    co_return true;
}

// ---- transport ----

QCoro::Task<> Player::play() {
    if (!current()) co_return;
    // Recovery also sets _starting, but it watches _pausedWhileRecovering instead of
    // _pauseWhenStarted, so it is left out here and in pause().
    if (_starting && !_recovering) {
        // The song being started plays on; a pause asked meanwhile is taken back.
        if (std::exchange(_pauseWhenStarted, false)) notifyChanged();
        co_return;
    }
    QPointer<Player> self(this);
    armStallCheck();
    if (engineHasSong()) {
        co_await unlessStale(_engine.resume());
        if (self) notifyChanged();
        co_return;
    }
    // Read before startAt, which clears the parked position.
    const Duration at = _parked.value_or(Duration{0});
    _parked.reset();
    // After a queue that ended at index 3 of 10 songs, play continues with index 4; after the last
    // song it starts that song again.
    const int index = (_ended && _index + 1 < _queue.size()) ? _index + 1 : _index;
    co_await startAt(index, at);
}

QCoro::Task<> Player::pause() {
    QPointer<Player> self(this);
    _intro.stop();
    if (_recovering) _pausedWhileRecovering = true;
    // cancelSleep also brings the volume back to full, so a pause in mid-fade does not leave the
    // next play quiet.
    if (_fade.isActive()) cancelSleep();  // a sleep timer still counting keeps running
    if (_starting && !_recovering) {
        // The engine may not have the song yet: the start pauses it once it has.
        _pauseWhenStarted = true;
        notifyChanged();
        co_return;
    }
    co_await unlessStale(_engine.pause());
    if (self) notifyChanged();
}

QCoro::Task<> Player::toggle() {
    if (isPlaying()) {
        co_await pause();
    } else {
        co_await play();
    }
}

QCoro::Task<> Player::next() {
    if (_queue.isEmpty()) co_return;
    if (_index + 1 < _queue.size()) {
        co_await startAt(_index + 1);
    } else if (_loop == LoopMode::all) {
        co_await startAt(0);
    }
}

QCoro::Task<> Player::previous() {
    if (_queue.isEmpty()) co_return;
    // Late in the song, or on the first entry, going back restarts the current song instead.
    if (position() <= previousRestartsAfter && _index > 0) {
        co_await startAt(_index - 1);
    } else {
        co_await seek(Duration{0});
    }
}

QCoro::Task<> Player::seek(Duration position) {
    QPointer<Player> self(this);
    if (engineHasSong()) {
        co_await unlessStale(_engine.seek(position));
        if (self) notifyChanged();
    } else if (current()) {
        // With nothing loaded there is no voice to move, so seeking starts the song at the
        // position.
        co_await startAt(_index, position);
    }
    if (self) Q_EMIT seeked();
}

// ---- queue edits ----

QCoro::Task<> Player::setShuffle(bool on) {
    QPointer<Player> self(this);
    _shuffled = on;
    if (current()) {
        QueueArrangement arranged = arrangeForShuffle(_queue, _index, _added, _ordered, on, _shuffle);
        _queue = std::move(arranged.queue);
        // Assigned directly, since setIndex would read the new place as a skip and shrink _added.
        _index = arranged.index;
        co_await syncEngineQueue();
        if (!self) co_return;
    }
    notifyChanged();
}

QCoro::Task<> Player::cycleRepeat() {
    QPointer<Player> self(this);
    switch (_loop) {
    case LoopMode::off: _loop = LoopMode::all; break;
    case LoopMode::all: _loop = LoopMode::one; break;
    case LoopMode::one: _loop = LoopMode::off; break;
    }
    // The engine needs a new queue here because engineQueue() sends one entry or the whole list
    // depending on the mode.
    co_await syncEngineQueue();
    if (self) notifyChanged();
}

QCoro::Task<> Player::insertSong(TrackRef song, std::function<void(const TrackRef&)> place) {
    if (!song) co_return;
    const TrackRef playing = current();
    if (!playing) {
        QList<TrackRef> one;
        one.append(song);
        co_await playList(std::move(one), 0);
        co_return;
    }
    QPointer<Player> self(this);
    // place runs before the count goes up, because addToQueue finds its insertion point from the
    // old _added.
    place(playing);
    ++_added;
    co_await syncEngineQueue();
    if (self) notifyChanged();
}

QCoro::Task<> Player::playNext(TrackRef song) {
    auto task = insertSong(song, [this, song](const TrackRef& playing) {
        _queue.insert(_index + 1, song);
        // The unshuffled order gets the song too, behind the playing one, or at the end if that is
        // not found, so switching shuffle off does not lose it.
        const int at = indexOfSame(_ordered, playing);
        _ordered.insert(at < 0 ? _ordered.size() : at + 1, song);
    });
    co_await std::move(task);
}

QCoro::Task<> Player::addToQueue(TrackRef song) {
    auto task = insertSong(song, [this, song](const TrackRef&) {
        // The anchor is the last song queued by hand, or the playing one when there is none. With
        // _index 2 and _added 2 it is entry 4, so the new song becomes entry 5 and the next call
        // adds behind it.
        const int anchorPos = _index + _added;
        const TrackRef anchor = anchorPos < _queue.size() ? _queue[anchorPos] : nullptr;
        _queue.insert(std::min<qsizetype>(anchorPos + 1, _queue.size()), song);
        const int at = anchor ? lastIndexOfSame(_ordered, anchor) : -1;
        _ordered.insert(at < 0 ? _ordered.size() : at + 1, song);
    });
    co_await std::move(task);
}

QCoro::Task<> Player::move(int from, int to) {
    const int n = int(_queue.size());
    if (from == to || from < 0 || from >= n || to < 0 || to >= n) co_return;
    QPointer<Player> self(this);
    _queue.move(from, to);
    // The index follows the playing song, not the slot: with _index 3, moving entry 1 to 5 makes
    // it 2, and moving entry 5 to 1 makes it 4.
    if (from == _index) {
        _index = to;
    } else if (from < _index && _index <= to) {
        --_index;
    } else if (to <= _index && _index < from) {
        ++_index;
    }
    if (!_shuffled) _ordered = _queue;
    co_await syncEngineQueue();
    if (self) notifyChanged();
}

QCoro::Task<> Player::playAt(int index) {
    if (index < 0 || index >= _queue.size()) co_return;
    auto starting = startAt(index);
    co_await std::move(starting);
}

QCoro::Task<> Player::removeAt(int index) {
    if (index < 0 || index >= _queue.size() || index == _index) co_return;
    QPointer<Player> self(this);
    // Worked out before anything is removed: with _index 2 and _added 3, entries 3 to 5 are the
    // ones queued by hand. The place to drop from _ordered also depends on the untouched queue.
    const bool inUpNext = _index < index && index <= _index + _added;
    const TrackRef song = _queue[index];
    const int drop = orderedPositionToDrop(_ordered, song, current(), inUpNext, _shuffled, index);
    if (drop >= 0) _ordered.removeAt(drop);
    _queue.removeAt(index);
    if (index < _index) --_index;
    if (inUpNext) --_added;
    co_await syncEngineQueue();
    if (self) notifyChanged();
}

QCoro::Task<int> Player::removeWhere(std::function<bool(const Track&)> test) {
    if (_queue.isEmpty()) co_return 0;
    const TrackRef playing = current();
    const int oldIndex = _index;
    const int oldAdded = _added;

    QList<TrackRef> queue;
    queue.reserve(_queue.size());
    int removed = 0;
    int index = _index;
    int added = _added;
    for (int j = 0; j < _queue.size(); ++j) {
        const TrackRef& song = _queue[j];
        // The playing song stays even when the test matches it, so playback is not cut off.
        if ((playing && song == playing) || !test(*song)) {
            queue.append(song);
            continue;
        }
        ++removed;
        // Places are compared with the old index and count, as the running values shift during the
        // loop. With _index 4 and _added 2, removing entries 1 and 5 leaves index 3 and count 1.
        if (oldIndex < j && j <= oldIndex + oldAdded) --added;
        if (j < oldIndex) --index;
    }
    QList<TrackRef> ordered;
    ordered.reserve(_ordered.size());
    for (const TrackRef& song : std::as_const(_ordered)) {
        if ((playing && song == playing) || !test(*song)) ordered.append(song);
    }
    if (removed == 0 && ordered.size() == _ordered.size()) co_return 0;

    QPointer<Player> self(this);
    _queue = std::move(queue);
    _ordered = std::move(ordered);
    _index = _queue.isEmpty() ? -1 : index;
    _added = std::max(0, added);
    co_await syncEngineQueue();
    if (self) notifyChanged();
    co_return removed;
}

// ---- sleep timer ----

void Player::setSleepTimer(std::optional<Millis> after) {
    cancelSleep();
    if (after) {
        _sleepFor = *after;
        _sleepAt = _clock.nowMs() + after->count();
        // The fade takes up the last part of the requested time. A time shorter than the fade
        // gives a wait of zero, so the fade begins at once and still runs its full length.
        const Millis wait = std::max(Millis{0}, *after - sleepFadeLength);
        _sleepTimer.start(wait.count(), [this] { startFade(); });
    }
    notifyChanged();
}

void Player::startFade() {
    _fadeStartedMs = _clock.elapsedMs();
    _fade.startRepeating(sleepFadeStep.count(), [this] { fadeStep(); });
}

void Player::fadeStep() {
    // Computed from elapsed time rather than from the number of steps, so late timer calls do not
    // stretch the fade. Halfway through, x is 0.5 and so is the volume.
    const double x = double(_clock.elapsedMs() - _fadeStartedMs) / double(sleepFadeLength.count());
    _engine.setVolume(std::max(0.0, 1.0 - x));
    if (x < 1.0) return;
    // The fade must be stopped before finishSleep, because pause() would otherwise see it active,
    // cancel the sleep and raise the volume before the song is silent.
    _fade.stop();
    _sleepAt.reset();
    _sleepFor.reset();
    startDetached(finishSleep());
}

QCoro::Task<> Player::finishSleep() {
    QPointer<Player> self(this);
    try {
        co_await pause();
    } catch (...) {
        // The volume comes back whatever the pause did.
    }
    if (!self) co_return;
    _engine.setVolume(1.0);
    notifyChanged();
}

void Player::cancelSleep() {
    _sleepTimer.stop();
    _fade.stop();
    _sleepAt.reset();
    _sleepFor.reset();
    if (_sleepEndOfTrack) {
        _sleepEndOfTrack = false;
        startDetached(_engine.setStopAfterCurrent(false));
    }
    _engine.setVolume(1.0);
}

QCoro::Task<> Player::setSleepEndOfTrack(bool on) {
    QPointer<Player> self(this);
    // Any earlier request is withdrawn first. The engine runs its operations in call order, so the
    // false this may send takes effect before the new value.
    cancelSleep();
    _sleepEndOfTrack = on;
    co_await unlessStale(_engine.setStopAfterCurrent(on));
    if (self) notifyChanged();
}

// ---- stall check and recovery ----

void Player::armStallCheck(int round) {
    if (_recovering) return;
    _stall.stop();
    // Remembers place and index now, for checkStall to compare after the interval. Starting the
    // check again replaces the pending one.
    const Duration position = _engine.position();
    const int index = _index;
    _stall.start(stallCheckAfter.count(),
                 [this, position, index, round] { checkStall(position, index, round); });
}

void Player::checkStall(Duration position, int index, int round) {
    if (_recovering || _intro.isActive() || !current()) return;
    if (!_engine.isPlaying() && !_starting) return;
    const Duration now = _engine.position();
    // Another index or a position that went backwards means a song change or a seek, not a stall,
    // so the check is armed again with fresh values.
    if (_index == index && now >= position) {
        // Progress of at least a third of the interval passes, which leaves room for slow starts,
        // and ends the checking until it is armed again.
        const Duration healthy = duration_cast<Duration>(stallCheckAfter) / 3;
        if (now - position >= healthy) return;
        // A song still starting, with the engine not yet playing, gets more time: a check at round
        // 1 is repeated as round 2, and that one recovers the engine.
        if (!_starting || _engine.isPlaying() || round > 1) {
            startDetached(recoverEngine());
            return;
        }
        ++round;
    }
    armStallCheck(round);
}

QCoro::Task<> Player::recoverEngine() {
    if (_recovering) co_return;
    QPointer<Player> self(this);
    _recovering = true;
    _pausedWhileRecovering = false;
    _stall.stop();
    // Taken before recover() tears the engine down and the position is lost.
    const Duration at = _parked ? *_parked : _engine.position();
    _parked.reset();
    try {
        const bool recovered = co_await finishWithin(_clock, recoverLimit.count(), _engine.recover());
        if (self && recovered && current() && _pausedWhileRecovering) {
            // Paused meanwhile: the song waits at its place for the next play.
            _parked = at;
        } else if (self && recovered && current()) {
            _starting = true;
            notifyChanged();
            co_await orlun::sleepFor(_clock, 0);
            if (self && current()) {
                // Built only after the waits, so that queue edits made during the recovery are
                // included.
                EngineQueue q = engineQueue();
                co_await finishWithin(_clock, recoverStartLimit.count(),
                                      _engine.playQueue(std::move(q.tracks), q.index, at));
                // Paused while the song started again: the pause holds.
                if (self && _pausedWhileRecovering) co_await unlessStale(_engine.pause());
            }
        }
    } catch (...) {
        // A failed recovery leaves the player stopped.
    }
    if (!self) co_return;
    // Cleared after a failure as well; while _recovering stays set, stall checks and further
    // recoveries are refused.
    _starting = false;
    _recovering = false;
    notifyChanged();
}

// ---- releasing files ----

QCoro::Task<bool> Player::letGoOfFiles(QSet<QString> keys) {
    // Returns whether the song was playing or about to start; the caller hands that to
    // takeUpFiles. Only the current song has to stop, while the other files are just held back
    // from being opened next.
    QPointer<Player> self(this);
    bool resume = false;
    const TrackRef playing = current();
    if (playing && keys.contains(pathKey(playing->path))) {
        if (_intro.isActive()) {
            // A song waiting out its delay is not loaded yet, so cancelling the timer is enough.
            _intro.stop();
            resume = true;
        } else if (engineHasSong()) {
            resume = _engine.isPlaying();
            // The place is saved before stop() releases the song, and play() later starts from it.
            _parked = _engine.position();
            co_await unlessStale(_engine.stop());
            if (!self) co_return false;
            notifyChanged();
        }
    }
    co_await unlessStale(_engine.holdFiles(keys));
    co_return resume;
}

QCoro::Task<> Player::takeUpFiles(QSet<QString> keys, bool resume) {
    QPointer<Player> self(this);
    // The hold is lifted before play, so that the song is free when it starts. With resume false,
    // the parked position waits for the next play.
    co_await unlessStale(_engine.releaseFiles(std::move(keys)));
    if (!self || !resume) co_return;
    try {
        co_await play();
    } catch (...) {
        // The rewrite stands even when playback cannot resume; the user presses play.
    }
}

}  // namespace orlun
