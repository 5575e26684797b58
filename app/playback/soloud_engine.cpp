/*
 * Plays a queue through the audio package with two voices at most: the current song and the next
 * one, already scheduled at an exact engine time. Public operations go through serial(), which
 * runs them as steps of one lane, and the end of a voice is appended as such a step too. Loading
 * the next song runs outside the lane, so `_token` is raised whenever a load in progress has lost
 * its purpose, and `_generation` does the same for queued steps at a recovery. Position is never
 * counted up; it is engine time minus the voice's `startAt`, which pause, resume and seek must
 * keep true. Held files make the queue wait, either at once or when planning reaches them.
 */
#include "playback/soloud_engine.h"

#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "core/path_key.h"
#include "core/dual_text.h"

namespace orlun {

namespace {

using std::chrono::duration_cast;

constexpr double kBandQ = 1.41421356;

QString errorText(const std::exception& e) {
    if (const auto* o = dynamic_cast<const OrlunError*>(&e)) return o->message();
    return QString::fromUtf8(e.what());
}

// For clean-up steps: the result is dropped and a failure does not keep the caller from its next
// step.
template <typename T>
QCoro::Task<> ignoreFailure(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace

SoloudEngine::Voice SoloudEngine::Voice::moved(std::optional<int> newIndex,
                                               std::optional<PackageTime> newStartAt) const {
    // The copy shares the `events` pointer, so disconnecting through either copy ends the same
    // connection.
    Voice v = *this;
    if (newIndex) v.index = *newIndex;
    if (newStartAt) v.startAt = *newStartAt;
    return v;
}

SoloudEngine::SoloudEngine(audio::AudioPackage& package, Clock& clock, QObject* parent)
    : AudioEngine(parent), _package(package), _clock(clock), _watchdog(clock),
      _scratcher(package, clock) {}

SoloudEngine::~SoloudEngine() {
    _watchdog.stop();
    for (auto* v : {&_current, &_next})
        if (*v && (*v)->events) QObject::disconnect(*(*v)->events);
    QObject::disconnect(_visualisation);
}

// ---- the chain ----

QCoro::Task<> SoloudEngine::serial(std::function<QCoro::Task<>()> op) {
    // Read when the operation is called, not when its turn comes; otherwise a step queued before a
    // recovery would take the new number and run.
    const int generation = _generation;
    QPointer<SoloudEngine> self(this);
    // A step queued before a recovery fails as stale once its turn comes.
    std::function<QCoro::Task<>()> step = [self, generation, op = std::move(op)]() -> QCoro::Task<> {
        if (!self || generation != self->_generation) throw EngineStaleError();
        co_await op();
    };
    auto task = _lane.run<void>(std::move(step));
    co_await std::move(task);
}

// For callbacks that cannot await. The step still takes its turn behind those already in the lane.
void SoloudEngine::appendDetached(std::function<QCoro::Task<>()> op) {
    startDetached(serial(std::move(op)));
}

// ---- loading ----

SoloudEngine::PackageTime SoloudEngine::nowPlusStartAhead() const {
    return _package.engineTime() + duration_cast<PackageTime>(kStartAhead);
}

QCoro::Task<SoloudEngine::Voice> SoloudEngine::startEntry(int index, StartRule rule) {
    // The token and the path are copied before the load, because a load outside the lane can see
    // the queue replaced meanwhile.
    const int token = _token;
    const QString path = _queue.at(size_t(index)).path;
    QPointer<SoloudEngine> self(this);
    const auto source = co_await _package.loadFile(path);
    if (!self) throw EngineStaleError();
    // The load was overtaken. Its source belongs to nobody yet, so it is disposed of here before
    // the stale error tells callers to give up.
    if (token != _token) {
        co_await ignoreFailure(_package.dispose(source));
        throw EngineStaleError();
    }
    // The start time is asked for only now, since nobody can tell beforehand how long the load
    // takes.
    const PackageTime at = rule();
    const PackageTime length = _package.length(source);
    const auto handle = _package.playAt(source, at);
    Voice voice{source, handle, at, length, index, std::make_shared<QMetaObject::Connection>()};
    // The voice's end appends its end step to the chain.
    *voice.events = connect(&_package, &audio::AudioPackage::voiceEnded, this,
                            [this, handle](quint64, quint64 ended) {
                                // The signal reports the end of other voices as well, the next
                                // song's for one.
                                if (ended != handle) return;
                                // The handle is enough: onVoiceEnded() compares it and takes
                                // everything else from `_current`, whose index or start may have
                                // changed by then.
                                Voice v;
                                v.handle = handle;
                                appendDetached([this, v] { return onVoiceEnded(v); });
                            });
    co_return voice;
}

void SoloudEngine::emitLoadError(int index, const QString& error) {
    // The index is checked again because the queue may have become shorter; the path is then left
    // empty.
    const QString path = index >= 0 && index < int(_queue.size()) ? _queue[size_t(index)].path : QString();
    Q_EMIT events(EngineError{dt(QStringLiteral("読み込めませんでした: {path}（{e}）"),
                                    QStringLiteral("Couldn't load: {path} ({e})"))
                                     .replace(QStringLiteral("{path}"), path)
                                     .replace(QStringLiteral("{e}"), error)});
}

QCoro::Task<std::optional<SoloudEngine::Voice>> SoloudEngine::firstLoadable(
    int from, StartRule rule, bool heldStops, std::optional<int>* heldAt) {
    QPointer<SoloudEngine> self(this);
    // Unreadable entries are reported and passed over: from 2, with entry 2 broken and 3 readable,
    // one error goes out and the voice has index 3. The loop tests `self` because a listener of
    // that error may delete the engine.
    for (int i = std::max(0, from); self && i < int(_queue.size()); ++i) {
        if (heldStops && isHeld(i)) {
            if (heldAt) *heldAt = i;
            break;
        }
        std::optional<QString> failure;
        try {
            co_return co_await startEntry(i, rule);
        } catch (const EngineStaleError&) {
            // A stale load says nothing about the file. Reporting it would blame a good song and
            // go on loading for a queue that is no longer wanted.
            throw;
        } catch (const std::exception& e) {
            failure = errorText(e);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!self) throw EngineStaleError();
        emitLoadError(i, *failure);
    }
    co_return std::nullopt;
}

QCoro::Task<> SoloudEngine::releaseVoice(Voice voice) {
    // Disconnected first, so that an end signal caused by the stop cannot append an end step. Stop
    // and dispose fail separately: a failed stop still leads to the dispose.
    if (voice.events) QObject::disconnect(*voice.events);
    co_await ignoreFailure(_package.stop(voice.handle));
    co_await ignoreFailure(_package.dispose(voice.source));
}

QCoro::Task<> SoloudEngine::releaseNext() {
    // `_next` is emptied before the await, so no other step can release the same voice during it.
    if (auto next = std::exchange(_next, std::nullopt)) co_await releaseVoice(*next);
}

QCoro::Task<> SoloudEngine::dropAll() {
    _waitingIndex.reset();
    _heldAhead.reset();
    // Both members are emptied before the first await; the getters report no song while the voices
    // are still being released.
    auto current = std::exchange(_current, std::nullopt);
    auto next = std::exchange(_next, std::nullopt);
    if (current) co_await releaseVoice(*current);
    if (next) co_await releaseVoice(*next);
}

QCoro::Task<> SoloudEngine::wakeOutput() {
    if (!_package.isInitialised()) co_return;
    QPointer<SoloudEngine> self(this);
    std::optional<QString> failure;
    try {
        co_await _package.startDevice();
    } catch (const std::exception& e) {
        // A device that does not start is reported as an event and not thrown, so the calling
        // operation carries on.
        failure = errorText(e);
    }
    if (failure && self) Q_EMIT events(EngineError{*failure});
}

bool SoloudEngine::isHeld(int index) const {
    // An index outside the queue counts as not held. Paths are compared by pathKey(), the form in
    // which `_held` stores them.
    return index >= 0 && index < int(_queue.size()) && _held.contains(pathKey(_queue[size_t(index)].path));
}

void SoloudEngine::scheduleNext() {
    // Called after every change that may call for a next song; it does nothing unless a song
    // plays, none is planned and the queue may go on.
    if (!_current || !_playing || _stopAfterCurrent || _next) return;
    const int following = _current->index + 1;
    // A held neighbour needs no record here: heldAfter() finds it by itself when the current song
    // ends.
    if (following >= int(_queue.size()) || isHeld(following)) return;
    // Not awaited and not a lane step, so a slow load does not hold up pause or seek.
    startDetached(scheduleNextTask(following, _current->handle));
}

std::optional<int> SoloudEngine::heldAfter(const Voice& current) const {
    const int following = current.index + 1;
    if (following < int(_queue.size()) && isHeld(following)) return following;
    // The record counts only for the voice it was made for. Example: song 3 plays, 4 is unreadable
    // and 5 is held; the search stopped at 5, so the queue waits for 5 after song 3.
    if (_heldAhead && _heldAhead->voice == current.handle && _heldAhead->index > current.index &&
        isHeld(_heldAhead->index))
        return _heldAhead->index;
    return std::nullopt;
}

QCoro::Task<> SoloudEngine::scheduleNextTask(int from, audio::AudioPackage::VoiceHandle after) {
    QPointer<SoloudEngine> self(this);
    // Start where the current song ends plus the gap, or shortly from now when that has
    // passed; evaluated when each load completes.
    StartRule rule = [this] {
        const PackageTime soon = nowPlusStartAhead();
        if (!_current) return soon;
        // A song started at 10 s with a length of 200 s and a gap of 2 s puts the next start at
        // 212 s. If the load finishes at 215 s, `soon` wins. startEntry() checks that the engine
        // still exists before calling this, which the plain `this` relies on.
        return std::max(_current->startAt + _current->length + duration_cast<PackageTime>(_gap), soon);
    };
    std::optional<Voice> voice;
    std::optional<int> heldAt;
    try {
        // A held file stops the search wherever it stands: the queue waits for it rather
        // than opening a later file, or one that is being rewritten.
        voice = co_await firstLoadable(from, rule, true, &heldAt);
    } catch (const EngineStaleError&) {
        co_return;
    }
    if (!self) co_return;
    // Recorded only while the song that the search was made for is still current; the index means
    // nothing for another one.
    if (heldAt && _current && _current->handle == after) _heldAhead = HeldAhead{after, *heldAt};
    if (!voice) co_return;
    // The situation may have changed without a new token (another schedule already
    // delivered a next song, or the queue is to end after the current one): a voice that is
    // not wanted is let go rather than left playing unseen.
    if (_next || !_current || !_playing || _stopAfterCurrent) {
        co_await releaseVoice(*voice);
        co_return;
    }
    _next = voice;
}

// ---- the watchdog and the end of a voice ----

void SoloudEngine::checkEnded() {
    if (!_current || !_playing) return;
    try {
        const Voice v = *_current;
        // Backs up the end signal: a voice has ended when its handle is no longer valid or it has
        // overrun its length by the grace time. Later ticks may append the same end again, which
        // onVoiceEnded() ignores.
        const bool ended = !_package.isValidVoiceHandle(v.handle) ||
                           _package.engineTime() - v.startAt > v.length + duration_cast<PackageTime>(kEndGrace);
        if (ended) appendDetached([this, v] { return onVoiceEnded(v); });
    } catch (...) {
        // Checked again at the next tick.
    }
}

QCoro::Task<> SoloudEngine::onVoiceEnded(Voice voice) {
    // The signal and the watchdog may both report one end. The first step replaces or clears
    // `_current`, so the second finds another handle and does nothing.
    if (!_current || _current->handle != voice.handle) co_return;
    const Voice ended = *_current;
    QPointer<SoloudEngine> self(this);
    co_await releaseVoice(ended);
    if (!self || !_current || _current->handle != ended.handle) co_return;
    // Taken after the await, so a next song delivered while the old voice was being released still
    // counts.
    std::optional<Voice> next = std::exchange(_next, std::nullopt);
    const std::optional<int> held = heldAfter(ended);
    _heldAhead.reset();
    // The queue waits without a QueueEnded event; doReleaseFiles() starts the entry in
    // `_waitingIndex` once its file is free.
    if (!next && !_stopAfterCurrent && held) {
        _current.reset();
        _playing = false;
        _waitingIndex = held;
        co_return;
    }
    if (!next) {
        _current.reset();
        _playing = false;
        // A next song still loading would otherwise start behind an ended queue.
        ++_token;
        Q_EMIT events(QueueEnded{});
        co_return;
    }
    // The next voice was given its start time when it was loaded, so nothing is started here; only
    // the bookkeeping and the event follow.
    _current = next;
    Q_EMIT events(TrackAdvanced{next->index, true});
    if (!self) co_return;
    ++_token;
    scheduleNext();
}

// ---- operations ----

QCoro::Task<> SoloudEngine::init() {
    // Started before the early return below, so the watchdog also runs on a package that was
    // initialised already.
    if (!_watchdog.isActive()) _watchdog.startRepeating(kWatchdogMs, [this] { checkEnded(); });
    if (_package.isInitialised()) co_return;
    QPointer<SoloudEngine> self(this);
    co_await _package.initialise();
    if (!self) co_return;
    _package.activateEqualiser();
    // This overwrites `_lastEq` with a flat, disabled setting, so a caller that wants the old one
    // back must copy it before init().
    setEq(EqSettings::flat().withEnabled(false));
    _package.enableVisualisation(true);
    // Keeps repeated calls from connecting twice and delivering each frame twice; recover() clears
    // the connection so that it is made anew.
    if (!_visualisation)
        _visualisation = connect(&_package, &audio::AudioPackage::visualisation, this,
                                 [this](const QVector<float>& frame) { Q_EMIT fft(frame); });
}

void SoloudEngine::setEq(const EqSettings& eq) {
    // Stored before the writes, so recover() can apply it again even if the package rejects a
    // value now.
    _lastEq = eq;
    const auto& bands = eq.bands();
    // Gains use attributes 2 to 11, frequencies start at 12 and Q values at 22. An eleventh band
    // would write its gain over the first frequency.
    const int count = std::min<int>(int(bands.size()), 10);
    _package.setEqualiserAttribute(1, eq.preampDb());
    for (int i = 0; i < count; ++i) _package.setEqualiserAttribute(2 + i, bands[i].gain());
    for (int i = 0; i < count; ++i) _package.setEqualiserAttribute(12 + i, bands[i].freq());
    for (int i = 0; i < count; ++i) _package.setEqualiserAttribute(22 + i, kBandQ);
    // Written last, so an equaliser being switched on starts with its new values.
    _package.setEqualiserAttribute(0, eq.enabled() ? 1.0 : 0.0);
}

QCoro::Task<> SoloudEngine::playQueue(std::vector<EngineTrack> tracks, int index, Duration position) {
    return serial([this, tracks = std::move(tracks), index, position]() {
        // The list is handed over by value, so the coroutine owns its copy and does not depend on
        // this lambda's captures.
        return doPlayQueue(tracks, index, position);
    });
}

QCoro::Task<> SoloudEngine::doPlayQueue(std::vector<EngineTrack> tracks, int index, Duration position) {
    QPointer<SoloudEngine> self(this);
    co_await wakeOutput();
    if (!self) co_return;
    // Turns away a next-song load still running for the old queue, which could otherwise add its
    // voice after dropAll().
    ++_token;
    co_await dropAll();
    if (!self) co_return;
    _queue = std::move(tracks);
    std::optional<Voice> voice;
    try {
        voice = co_await firstLoadable(index, [this] { return nowPlusStartAhead(); });
    } catch (const EngineStaleError&) {
        co_return;
    }
    if (!self) co_return;
    // Each failed entry has been reported already; the engine stays without a song and sends no
    // QueueEnded here.
    if (!voice) {
        _current.reset();
        _playing = false;
        co_return;
    }
    PackageTime start = duration_cast<PackageTime>(std::max(position, Duration{0}));
    if (voice->index != index) {
        // Another entry took the place of the requested one, and the position belonged to that
        // one, so this song starts from 0. `_current` is set before the event so that listeners
        // can already query it.
        start = PackageTime{0};
        _current = voice;
        Q_EMIT events(TrackAdvanced{voice->index, false});
        if (!self) co_return;
    }
    if (start > PackageTime{0}) {
        co_await _package.seek(voice->handle, start);
        if (!self) co_return;
        // Moving the start back makes the position come out right: a voice due at 100 s and sought
        // to 30 s gets start 70 s, so engine time 100 s reads as 30 s.
        voice = voice->moved(std::nullopt, voice->startAt - start);
    }
    _current = voice;
    _playing = true;
    _pausedPosition = start;
    scheduleNext();
}

QCoro::Task<> SoloudEngine::replaceQueue(std::vector<EngineTrack> tracks, int index) {
    return serial([this, tracks = std::move(tracks), index]() { return doReplaceQueue(tracks, index); });
}

QCoro::Task<> SoloudEngine::doReplaceQueue(std::vector<EngineTrack> tracks, int index) {
    ++_token;
    _queue = std::move(tracks);
    // The recorded index refers to the old list.
    _heldAhead.reset();
    if (!_current) co_return;
    // The song plays on untouched and only its index changes, so `index` must be the place of that
    // same song in the new list.
    _current = _current->moved(index, std::nullopt);
    QPointer<SoloudEngine> self(this);
    // The planned song came from the old list and may no longer follow; it is dropped and planning
    // starts over.
    co_await releaseNext();
    if (self) scheduleNext();
}

QCoro::Task<> SoloudEngine::pause() {
    return serial([this] { return pauseNow(); });
}

QCoro::Task<> SoloudEngine::pauseNow() {
    // A song that has just played to its end (its end step is queued behind this one) is
    // not paused: the end step moves on as it would have without the pause.
    if (_current && _playing && !_package.isValidVoiceHandle(_current->handle)) co_return;
    ++_token;
    QPointer<SoloudEngine> self(this);
    // The next voice starts at a fixed engine time that pausing this voice does not move, so it
    // would begin during the pause.
    co_await releaseNext();
    if (!self || !_current || !_playing) co_return;
    try {
        // A voice is scheduled slightly ahead, so a pause right after a start would otherwise give
        // a negative position.
        _pausedPosition = std::clamp(_package.engineTime() - _current->startAt, PackageTime{0}, _current->length);
    } catch (...) {
        _pausedPosition = PackageTime{0};
    }
    _package.setPause(_current->handle, true);
    _playing = false;
}

QCoro::Task<> SoloudEngine::resume() {
    return serial([this] { return resumeNow(); });
}

QCoro::Task<> SoloudEngine::resumeNow() {
    if (!_current || _playing) co_return;
    ++_token;
    QPointer<SoloudEngine> self(this);
    if (!_package.isInitialised()) {
        co_await init();
        if (!self) co_return;
    }
    co_await wakeOutput();
    // Tested again because the state may have changed while the device was starting.
    if (!self || !_current || _playing) co_return;
    const PackageTime now = _package.engineTime();
    _package.setPause(_current->handle, false);
    // Shifts the start by the length of the pause: paused at 40 s and resumed at engine time 500
    // s, the start becomes 460 s.
    _current = _current->moved(std::nullopt, now - _pausedPosition);
    _playing = true;
    // The pause dropped the planned song, so it is loaded again for the new end time.
    scheduleNext();
}

QCoro::Task<> SoloudEngine::seek(Duration position) {
    return serial([this, position] { return doSeek(position); });
}

QCoro::Task<> SoloudEngine::doSeek(Duration position) {
    // An ended song has no place to move to; its end step follows.
    if (!_current || !_package.isValidVoiceHandle(_current->handle)) co_return;
    QPointer<SoloudEngine> self(this);
    const bool wasPlaying = _playing;
    if (wasPlaying) {
        // Pausing drops the next song, whose start time the seek makes wrong, and resuming plans
        // it again. The inner functions are called directly: a nested lane step would wait behind
        // this one, which waits for it.
        co_await pauseNow();
        if (!self || !_current) co_return;
    }
    const PackageTime target = duration_cast<PackageTime>(std::max(position, Duration{0}));
    co_await _package.seek(_current->handle, target);
    if (!self) co_return;
    // position() reads this while paused, and resumeNow() derives the new start from it.
    _pausedPosition = target;
    if (wasPlaying) co_await resumeNow();
}

QCoro::Task<> SoloudEngine::stop() {
    return serial([this] { return doStop(); });
}

QCoro::Task<> SoloudEngine::doStop() {
    ++_token;
    QPointer<SoloudEngine> self(this);
    // This also clears a wait for a held file, so releasing that file later starts nothing.
    co_await dropAll();
    if (self) _playing = false;
}

QCoro::Task<> SoloudEngine::setStopAfterCurrent(bool on) {
    return serial([this, on] { return doSetStopAfterCurrent(on); });
}

QCoro::Task<> SoloudEngine::doSetStopAfterCurrent(bool on) {
    // No new token is needed: a load still running finds this flag set in scheduleNextTask() and
    // gives its voice back.
    _stopAfterCurrent = on;
    if (on)
        co_await releaseNext();
    else
        scheduleNext();
}

QCoro::Task<> SoloudEngine::holdFiles(QSet<QString> paths) {
    return serial([this, paths = std::move(paths)] { return doHoldFiles(paths); });
}

QCoro::Task<> SoloudEngine::doHoldFiles(QSet<QString> paths) {
    // The current song plays on even when its own file is among these; only what comes after it is
    // affected.
    for (const QString& p : paths) _held.insert(pathKey(p));
    if (!_next || !_current) co_return;
    // The planned song is dropped when it, or an entry between it and the current song, is
    // held now; the queue then waits for the first held entry.
    for (int i = _current->index + 1; i <= _next->index && i < int(_queue.size()); ++i) {
        if (!isHeld(i)) continue;
        // Example: song 2 plays, 3 was unreadable and 4 is planned. Holding 3 drops the voice of
        // 4, and the queue will wait at 3, which may be readable once it is released.
        _heldAhead = HeldAhead{_current->handle, i};
        ++_token;
        co_await releaseNext();
        co_return;
    }
}

QCoro::Task<> SoloudEngine::releaseFiles(QSet<QString> paths) {
    return serial([this, paths = std::move(paths)] { return doReleaseFiles(paths); });
}

QCoro::Task<> SoloudEngine::doReleaseFiles(QSet<QString> paths) {
    for (const QString& p : paths) _held.remove(pathKey(p));
    // The queue had run into a held entry and stands still. It goes on only when that very entry
    // is free and still within the queue.
    if (_waitingIndex && *_waitingIndex < int(_queue.size()) && !isHeld(*_waitingIndex)) {
        const int index = *std::exchange(_waitingIndex, std::nullopt);
        ++_token;
        QPointer<SoloudEngine> self(this);
        std::optional<Voice> voice;
        std::optional<QString> failure;
        try {
            voice = co_await startEntry(index, [this] { return nowPlusStartAhead(); });
        } catch (const EngineStaleError&) {
            co_return;
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (!self) co_return;
        if (failure) {
            // A failed load is reported and followed by QueueEnded, without trying the entries
            // behind it.
            emitLoadError(index, *failure);
            if (self) Q_EMIT events(QueueEnded{});
            co_return;
        }
        _current = voice;
        _playing = true;
        _pausedPosition = PackageTime{0};
        Q_EMIT events(TrackAdvanced{index, true});
        if (self) scheduleNext();
        co_return;
    }
    if (_current && _playing && !_next) {
        // Planning goes on from the entry that was waited for: the ones before it have
        // already been tried.
        if (_heldAhead && _heldAhead->voice == _current->handle && !isHeld(_heldAhead->index) &&
            !_stopAfterCurrent && _heldAhead->index < int(_queue.size())) {
            // Example: song 3 plays, 4 was unreadable and 5 has just been released. Searching from
            // 5 avoids a second error for 4.
            const int from = std::exchange(_heldAhead, std::nullopt)->index;
            // If the direct neighbour is held by now, no search starts; heldAfter() will make the
            // queue wait for it.
            if (!isHeld(_current->index + 1)) startDetached(scheduleNextTask(from, _current->handle));
            co_return;
        }
        scheduleNext();
    }
}

void SoloudEngine::applyEngineVolume(double volume) {
    // NaN and infinity become silence. The value is kept even before the package is initialised,
    // and recover() writes it again.
    _engineVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    if (!_package.isInitialised()) return;
    try {
        _package.setGlobalVolume(_engineVolume);
    } catch (...) {
    }
}

void SoloudEngine::setVolume(double volume) { applyEngineVolume(volume); }

QCoro::Task<> SoloudEngine::recover() {
    // Runs outside the lane, since a step there may be the one that never returns. Raising both
    // numbers first makes queued steps and running loads stale before anything is awaited.
    ++_generation;
    ++_token;
    _lane.detach();  // operations queued before now fail as stale
    for (auto* v : {&_current, &_next})
        if (*v && (*v)->events) QObject::disconnect(*(*v)->events);
    // The voices are forgotten without stop or dispose calls. With no current song resume() does
    // nothing, so playback needs a new playQueue().
    _current.reset();
    _next.reset();
    _heldAhead.reset();
    _playing = false;
    _pausedPosition = PackageTime{0};
    QPointer<SoloudEngine> self(this);
    co_await ignoreFailure(_scratcher.end());
    if (!self) co_return;
    QObject::disconnect(_visualisation);
    _visualisation = {};
    // Copied now because init() sets a flat equaliser, which replaces `_lastEq`.
    const std::optional<EqSettings> eq = _lastEq;
    if (_package.isInitialised()) {
        co_await ignoreFailure(_package.shutdown());
        if (!self) co_return;
    }
    co_await init();
    if (!self) co_return;
    if (eq) setEq(*eq);
    // init() does not set the volume, so the last one is written to the restarted package.
    applyEngineVolume(_engineVolume);
    // The output may have come back on its silent fallback only: the device is tried
    // again now, and a failure is reported like one at play or resume.
    co_await wakeOutput();
}

// ---- getters ----

AudioEngine::Duration SoloudEngine::position() const {
    if (!_current) return Duration{0};
    if (!_playing) return duration_cast<Duration>(_pausedPosition);
    try {
        // The clamp gives 0 until the scheduled start is reached and the full length between the
        // song's end and its end step.
        const PackageTime p = std::clamp(_package.engineTime() - _current->startAt, PackageTime{0}, _current->length);
        return duration_cast<Duration>(p);
    } catch (...) {
        return Duration{0};
    }
}

std::optional<int> SoloudEngine::currentIndex() const {
    if (!_current) return std::nullopt;
    return _current->index;
}

std::optional<AudioEngine::Duration> SoloudEngine::duration() const {
    if (!_current) return std::nullopt;
    return duration_cast<Duration>(_current->length);
}

std::optional<int> SoloudEngine::nextIndex() const {
    if (!_next) return std::nullopt;
    return _next->index;
}

std::optional<SoloudEngine::PackageTime> SoloudEngine::currentStartAt() const {
    if (!_current) return std::nullopt;
    // After a pause or seek this is a calculated time, not the moment the voice was started;
    // engine time minus it gives the position.
    return _current->startAt;
}

std::optional<SoloudEngine::PackageTime> SoloudEngine::nextStartAt() const {
    if (!_next) return std::nullopt;
    return _next->startAt;
}

// ---- scratch ----

QCoro::Task<> SoloudEngine::scratchBegin(QString path, Duration position, int sampleRate) {
    // The scratch calls bypass the lane, so they do not wait behind queued playback operations.
    return _scratcher.begin(std::move(path), position, sampleRate);
}

void SoloudEngine::scratchMoveBy(double seconds) { _scratcher.moveBy(seconds); }

QCoro::Task<> SoloudEngine::scratchEnd() { return _scratcher.end(); }

// ---- DesktopSoloudEngine ----

void DesktopSoloudEngine::setUserVolume(double volume) {
    _userVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    // The user's volume and the factor from setVolume() multiply: 0.5 and 0.4 give 0.2. Each is
    // stored separately, so a fade that brings the factor back to 1 restores the user's volume.
    applyEngineVolume(_userVolume * _factor);
}

void DesktopSoloudEngine::setVolume(double volume) {
    _factor = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    applyEngineVolume(_userVolume * _factor);
}

}  // namespace orlun
