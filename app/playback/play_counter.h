#pragma once
// PlayCounter: decides when a playback counts as a play. It follows the player with a tick
// every 500 ms and with the player's finished tracks, measures how long the current song was
// really listened to (only time that advanced while playing, in plausible steps no longer
// than the time that really passed), and calls onCounted once per play that reaches the
// threshold: half of a long song (at most 240 s) on a tick, 90 % of a short song (30 s or
// less) when it finishes. A jump back into the first 3 s, or another song, starts a new play.
//
// Thread: the main loop. The clock times the ticks and is the counter's wall time.

#include "core/clock.h"
#include "library/track.h"
#include "playback/player.h"

#include <QMetaObject>
#include <chrono>
#include <functional>
#include <optional>

namespace orlun {

class PlayCounter {
public:
    using Duration = std::chrono::microseconds;
    static constexpr qint64 kTickMs = 500;
    static constexpr Duration kShortLimit{30'000'000};
    static constexpr Duration kLongCap{240'000'000};
    static constexpr Duration kMaxStep{2'000'000};
    static constexpr Duration kWallSlack{500'000};
    static constexpr Duration kRestartWindow{3'000'000};

    PlayCounter(Player& player, std::function<void(const Track&)> onCounted,
                Clock& clock = Clock::system());
    ~PlayCounter();
    PlayCounter(const PlayCounter&) = delete;
    PlayCounter& operator=(const PlayCounter&) = delete;

    // Starts the ticks and follows finished tracks; stop ends both.
    void start();
    void stop();

    // Above 0 and at most 30 s.
    static bool isShort(Duration length);
    // Listening a long song needs: half its length, at most 240 s; none for a song that is
    // not long (30 s or less).
    static std::optional<Duration> needed(Duration length);
    // Listening a short song needs: 90 % of its length, rounded.
    static Duration shortNeeded(Duration length);

    // For tests and views: the play being followed.
    std::optional<qint64> currentId() const noexcept { return _currentId; }
    Duration listened() const noexcept { return _listened; }
    bool counted() const noexcept { return _counted; }

    void _tick();
    void _onEnded(const TrackRef& track);

private:
    bool _plausible(Duration step) const;
    void _reset(Duration position);
    Duration _lengthOf(const Track& track) const;
    Duration _wall() const;

    Player& _player;
    std::function<void(const Track&)> _onCounted;
    Clock& _clock;
    ClockTimer _tickTimer;
    std::optional<qint64> _currentId;
    Duration _lastPosition{0};
    Duration _listened{0};
    bool _counted = false;
    Duration _knownLength{0};
    qint64 _wallStartMs;
    Duration _lastWall{0};
    QMetaObject::Connection _endedSubscription;
};

}  // namespace orlun
