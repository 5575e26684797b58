/*
 * Measures listening by comparing the player's position from one tick to the next. A tick adopts a
 * new song, restarts the play after a jump back, or adds the step since the previous tick. Long
 * songs are counted there; short ones when trackEnded arrives, using the position and length the
 * ticks left behind, so a short song no tick has seen is not counted. Both paths share _counted,
 * which keeps one play from being reported twice.
 */
#include "playback/play_counter.h"

#include <algorithm>
#include <cmath>

namespace orlun {

PlayCounter::PlayCounter(Player& player, std::function<void(const Track&)> onCounted, Clock& clock)
    : _player(player),
      _onCounted(std::move(onCounted)),
      _clock(clock),
      _tickTimer(clock),
      _wallStartMs(clock.elapsedMs()) {}

// The connection's context object is the player, so without the disconnect the lambda could run
// after the counter it captures is gone.
PlayCounter::~PlayCounter() { stop(); }

void PlayCounter::start() {
    _tickTimer.startRepeating(kTickMs, [this] { _tick(); });
    QObject::disconnect(_endedSubscription);
    _endedSubscription = QObject::connect(&_player, &Player::trackEnded, &_player,
                                          [this](const TrackRef& track) { _onEnded(track); });
}

void PlayCounter::stop() {
    _tickTimer.stop();
    QObject::disconnect(_endedSubscription);
}

bool PlayCounter::isShort(Duration length) {
    return length > Duration{0} && length <= kShortLimit;
}

std::optional<PlayCounter::Duration> PlayCounter::needed(Duration length) {
    // A length of zero also gives none, so a song of unknown length cannot count at once. A 600 s
    // song needs 240 s, a 100 s song 50 s.
    if (length <= kShortLimit) return std::nullopt;
    return std::min(Duration{length.count() / 2}, kLongCap);
}

PlayCounter::Duration PlayCounter::shortNeeded(Duration length) {
    return Duration{std::llround(double(length.count()) * 0.9)};
}

PlayCounter::Duration PlayCounter::_wall() const {
    return std::chrono::milliseconds(_clock.elapsedMs() - _wallStartMs);
}

// A forward seek of 1.5 s made 0.5 s after the last tick fails, because 0.5 s plus the 0.5 s slack
// is below 1.5 s.
bool PlayCounter::_plausible(Duration step) const {
    return step > Duration{0} && step <= kMaxStep && _wall() - _lastWall + kWallSlack >= step;
}

void PlayCounter::_reset(Duration position) {
    _lastPosition = position;
    _lastWall = _wall();
    _listened = Duration{0};
    _counted = false;
    _knownLength = Duration{0};
}

PlayCounter::Duration PlayCounter::_lengthOf(const Track& track) const {
    if (_currentId == track.id && _knownLength > Duration{0}) return _knownLength;
    return std::chrono::duration_cast<Duration>(track.duration);
}

void PlayCounter::_tick() {
    const TrackRef current = _player.current();
    if (!current) return;
    const Duration position = _player.position();
    if (_currentId != current->id) {
        _currentId = current->id;
        _reset(position);
        return;
    }
    if (position < _lastPosition - kRestartWindow && position < kRestartWindow) {
        _reset(position);
        return;
    }
    if (_player.isPlaying()) {
        const Duration step = position - _lastPosition;
        if (_plausible(step)) _listened += step;
    }
    _lastPosition = position;
    _lastWall = _wall();
    const Duration length = _player.duration();
    if (length > Duration{0}) _knownLength = length;
    if (_counted) return;
    const auto need = needed(length);
    if (need && _listened >= *need) {
        _counted = true;
        _onCounted(*current);
    }
}

void PlayCounter::_onEnded(const TrackRef& track) {
    if (!track || _currentId != track->id || _counted) return;
    const Duration length = _lengthOf(*track);
    if (!isShort(length)) return;
    // The tail since the last tick: a 20 s song needs 18 s, so 17.8 s heard up to position 19.6 s
    // plus 0.4 s counts.
    const Duration step = length - _lastPosition;
    const Duration total = _plausible(step) ? _listened + step : _listened;
    if (total >= shortNeeded(length)) {
        _counted = true;
        _onCounted(*track);
    }
}

}  // namespace orlun
