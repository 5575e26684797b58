/*
 * Turns each frame into acts and a gait. While playing, tick() feeds the band levels to sections()
 * and combos(), then fires a due follow-up and the long-play stretch, and last picks the gait from
 * the section and timers those steps left behind. sections() gathers windows of about 0.1 s, and
 * each finished window runs drop() before section(), because a drop forces the chorus and locks
 * section() for a while. Two clocks must not be mixed: _clock runs in every tick and times pauses
 * and holds, while _songTime runs only during playback, restarts with the song and times windows,
 * sections and drops.
 */
#include "ui/animal_music/motion_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlun {

namespace {

// Just under 0.1, so that frame times whose sum rounds to slightly less, such as six of 1/60 s,
// still close the window without waiting for another frame.
constexpr double kWindowSeconds = 0.099999999;
// Must exceed the 4.5 s that drop() looks back, or its oldest windows would be missing.
constexpr double kHistorySeconds = 4.7;
// About ten minutes of windows; after that the quantiles rest on the song's first ten minutes.
constexpr size_t kMaxLevels = 6000;
constexpr double kLevelScale = 70;
constexpr double kEps = 1e-9;
constexpr double kLongPlay = 1200;
constexpr double kLowEnergy = 25;
constexpr double kCalmFactor = 1.6;
constexpr double kNearEndMs = 3000;

}  // namespace

MotionEngine::MotionEngine(bool onRecord)
    : _onRecord(onRecord), _actGaps(defaultActGaps()), _random(std::random_device{}()) {}

MotionEngine::Acts MotionEngine::tick(const MotionFrame& frame, double dt) {
    _clock += dt;
    Acts out;
    auto append = [&out](const Acts& acts) { out.insert(out.end(), acts.begin(), acts.end()); };
    if (!enabled) {
        _state.gait = Gait::sit;
        _state.look = false;
        _state.drive = 0;
        _state.wag = 0;
        _state.backwards = false;
        return out;
    }
    if (_playing) {
        _songTime += dt;
        _playTime += dt;
    }
    // Taken before the type is decided below, so a new type takes effect from the next frame.
    const TypeStyle& style = typeStyle(_songType);

    if (_playing && frame.bands) {
        if (!_typeDecided) {
            _meter.add(*frame.bands);
            if (_songTime >= 20) {
                _songType = _meter.decide(frame.bpm);
                _typeDecided = true;
            }
        }
        append(sections(frame, dt));
        append(combos(*frame.bands, style));
    }

    if (_pendingAct && _clock >= _pendingAt) {
        const MotionAct act = *_pendingAct;
        // Cleared before firing: a follow-up that fire() refuses is dropped, not tried again.
        _pendingAct.reset();
        append(fire(act));
    }

    if (_playing && _playTime >= _longPlayAt) {
        _longPlayAt += kLongPlay;
        hold(Gait::sit, 2.4);
        // Fired as a user act so that a running pause cannot swallow it; the sit hold lasts as
        // long as the stretch's default 2.4 s.
        append(fire(MotionAct::stretch, false, true));
    }

    // Calm songs count as low in energy below 25 x 1.6 = 40.
    const double threshold = style.calm ? kLowEnergy * kCalmFactor : kLowEnergy;
    if (frame.energy < threshold)
        _lowEnergyTime += dt;
    else
        _lowEnergyTime = 0;

    const bool sound = (frame.bands && std::any_of(frame.bands->begin(), frame.bands->end(),
                                                   [](double l) { return l > 0.0001; })) ||
                       frame.energy >= 2;
    _silenceTime = sound ? 0 : _silenceTime + dt;

    // A duration of 0 counts as unknown and never as near the end. With 200000 ms in all, the end
    // begins at 197000 ms.
    const bool nearEnd = _duration.count() > 0 && double((_duration - _position).count()) <= kNearEndMs;

    Gait gait;
    // A held gait beats everything below, even the pointer or silence.
    if (_heldGait && _clock < _holdUntil) {
        gait = *_heldGait;
    } else {
        _heldGait.reset();
        const MotionSection s = _state.section;
        if (!_playing || hover || _silenceTime > 0.5)
            gait = Gait::sit;
        else if (nearEnd || (s != MotionSection::chorus && (s == MotionSection::quiet || _lowEnergyTime >= 3)))
            gait = Gait::walk;
        else
            gait = Gait::gallop;
    }

    _state.gait = gait;
    _state.backwards = _clock < _backwardsUntil;
    if (_bassRun && _clock - _lastLowOnlyAt > 0.8) _bassRun = false;
    // The larger factor counts, not the product: a bass run within a chorus still gives 1.3, so a
    // fierce song runs at 1.15 x 1.3 = 1.495.
    _state.speed = style.speed * std::max(_bassRun ? 1.3 : 1.0,
                                          _state.section == MotionSection::chorus ? 1.3 : 1.0);
    _state.look = hover || _clock < _lookUntil;
    _state.drive = (_playing || _clock < _nodUntil) ? 1 : 0;
    _state.wag = _clock < _wagUntil ? 1 : 0;
    return out;
}

void MotionEngine::setPlaying(bool playing) {
    // Repeating the same state does nothing, so a call in every frame cannot renew the hold or
    // reset the play time.
    if (playing == _playing) return;
    _playing = playing;
    if (playing) {
        hold(Gait::walk, 1);
    } else {
        hold(Gait::walk, 0.5);
        _playTime = 0;
    }
}

void MotionEngine::setPosition(Millis position, Millis duration) {
    _position = position;
    _duration = duration;
}

void MotionEngine::trackChanged(const QString& key, bool back) {
    _trackKey = key;
    // Song time restarts at 0, so everything stamped with it must be reset below. A section lock
    // left at 100 s, say, would freeze section() for the new song's first 100 s. The act pauses
    // run on _clock and stay.
    _songTime = 0;
    _songType = SongType::groovy;
    _typeDecided = false;
    _meter = SongTypeMeter();
    _history.clear();
    _levels.clear();
    _winLow = _winLevel = _winTime = 0;
    _winCount = 0;
    _quantCache.clear();
    _quantClearedAt = -10;
    _chorusTime = _exitTime = _quietTime = 0;
    _chorusBeats = 0;
    _prevLog = {};
    _fluxMean = {};
    _fluxM2 = {};
    _fluxCount = 0;
    clearCombos();
    _sectionHoldUntil = -1e9;
    _lastDropAt = -1e9;
    _musicStartAt = -1;
    setSection(MotionSection::normal);
    if (back) {
        _backwardsUntil = _clock + 1.2;
        hold(Gait::walk, 1.2);
    } else {
        hold(Gait::sit, 0.4);
    }
}

void MotionEngine::hold(Gait gait, double seconds) {
    _heldGait = gait;
    _holdUntil = _clock + seconds;
}

MotionEngine::Acts MotionEngine::sections(const MotionFrame& frame, double dt) {
    Acts out;
    const MotionBandLevels& bands = *frame.bands;
    _winLow += bands[0];
    _winLevel += (bands[0] + bands[1] + bands[2] + bands[3]) / 4;
    _winCount += 1;
    _winTime += dt;
    if (_winTime >= kWindowSeconds) {
        // Dividing by the frame count makes the window's level independent of the display rate.
        const double low = _winLow / _winCount * kLevelScale;
        const double level = _winLevel / _winCount * kLevelScale;
        const double w = _winTime;
        _winLow = _winLevel = _winTime = 0;
        _winCount = 0;
        if (_musicStartAt < 0 && level > 10) _musicStartAt = _songTime;
        _history.push_back({_songTime, low, level});
        while (!_history.empty() && _songTime - _history.front().time > kHistorySeconds)
            _history.pop_front();
        if (_levels.size() < kMaxLevels) _levels.push_back(level);
        out = drop();
        section(w);
    }
    // Runs in every frame, not once per window, so that no beat is missed. Beats 2 and 6 ask for a
    // small jump, 4 and 8 for a big one; fire() may still refuse them.
    if (_state.section == MotionSection::chorus && frame.beat) {
        _chorusBeats += 1;
        if (_chorusBeats % 2 == 0) {
            const Acts acts =
                fire(_chorusBeats % 4 == 0 ? MotionAct::bigJump : MotionAct::smallJump);
            out.insert(out.end(), acts.begin(), acts.end());
        }
    }
    return out;
}

// The loudness below which the share q of the song's windows lies. Sorting up to 6000 levels is
// costly, so answers are kept for 1 s and may lag by that much. With 11 levels, q = 0.8 picks
// index 8.
double MotionEngine::quant(double q) {
    if (_clock - _quantClearedAt >= 1) {
        _quantCache.clear();
        _quantClearedAt = _clock;
    }
    if (auto it = _quantCache.find(q); it != _quantCache.end()) return it->second;
    double value = std::numeric_limits<double>::infinity();
    if (!_levels.empty()) {
        std::vector<double> sorted = _levels;
        std::sort(sorted.begin(), sorted.end());
        value = sorted[size_t(std::round(double(sorted.size() - 1) * q))];
    }
    _quantCache.emplace(q, value);
    return value;
}

// Mean of the windows that ended between a and b seconds ago. The small margin lets both ends
// count despite rounding: avg(0.5, 0) with 0.1 s windows takes six.
std::optional<MotionEngine::Avg> MotionEngine::avg(double a, double b) const {
    const double from = _songTime - a - kEps, to = _songTime - b + kEps;
    double low = 0, level = 0;
    int n = 0;
    for (const Window& w : _history) {
        if (w.time > from && w.time <= to) {
            low += w.low;
            level += w.level;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return Avg{low / n, level / n};
}

// The bass peak before the present half second, as a 90 % quantile so that single hits don't set
// it: of 41 windows the four highest are passed over. Without windows, infinity makes the caller's
// test fail.
double MotionEngine::lowPeak(double lookBack) const {
    const double from = _songTime - lookBack - kEps, to = _songTime - 0.5 + kEps;
    std::vector<double> lows;
    for (const Window& w : _history)
        if (w.time > from && w.time <= to) lows.push_back(w.low);
    if (lows.empty()) return std::numeric_limits<double>::infinity();
    std::sort(lows.begin(), lows.end());
    return lows[size_t(std::round(double(lows.size() - 1) * 0.9))];
}

// Moves between sections by timers that add up window lengths and restart when their condition
// breaks, so short swings change nothing. Entering a chorus is judged on the last 4 s, leaving it
// on the last 1.5 s, which reacts sooner.
void MotionEngine::section(double w) {
    if (_songTime < _sectionHoldUntil) return;
    // Before 40 s only a drop can start a chorus, and it ends here as soon as the drop's lock runs
    // out.
    if (_songTime < 40 && _state.section == MotionSection::chorus) setSection(MotionSection::normal);
    if (_songTime < 20) return;
    const std::optional<Avg> recent = avg(4, 0);
    if (!recent) return;
    const double d = recent->level;

    // With the 0.8 quantile at 40 and the median at 36, an average of 41 passes both tests. The
    // distance to the median keeps an evenly loud song from counting as all chorus.
    if (_songTime >= 40 && d >= quant(0.8) && d - quant(0.5) >= 3)
        _chorusTime += w;
    else
        _chorusTime = 0;

    const std::optional<Avg> shortAvg = avg(1.5, 0);
    const double g = shortAvg ? shortAvg->level : d;
    if (g >= quant(0.6) && g - quant(0.5) >= 1.5)
        _exitTime = 0;
    else
        _exitTime += w;

    if (d < quant(0.4) && quant(0.9) - d >= 6)
        _quietTime += w;
    else
        _quietTime = 0;

    if (_state.section == MotionSection::chorus) {
        if (_exitTime >= 1.5)
            setSection(_quietTime >= 2 ? MotionSection::quiet : MotionSection::normal);
    } else if (_chorusTime >= 3) {
        setSection(MotionSection::chorus);
    } else if (_quietTime >= 2) {
        // Quiet needs 2 s to begin, but a single window that breaks its condition ends it.
        setSection(MotionSection::quiet);
    } else if (_state.section == MotionSection::quiet) {
        setSection(MotionSection::normal);
    }
}

void MotionEngine::setSection(MotionSection s) {
    // Staying in the chorus, as on a second drop, keeps the beat count running.
    if (s == _state.section) return;
    _state.section = s;
    if (s == MotionSection::chorus) _chorusBeats = 0;
}

// Compares the last 0.5 s with the 4 s before it. It waits for 5 s of music so that the earlier
// stretch is filled with sound, not with the silent lead-in.
MotionEngine::Acts MotionEngine::drop() {
    if (_musicStartAt < 0 || _songTime - _musicStartAt < 5) return {};
    constexpr double lookBack = 4.5;
    const std::optional<Avg> now = avg(0.5, 0);
    const std::optional<Avg> before = avg(lookBack, 0.5);
    if (!now || !before) return {};
    Acts out;
    const double since = _songTime - _lastDropAt;
    if (since >= 20) {
        if (now->low - before->low >= 8 && now->level - before->level >= 4 &&
            now->level >= quant(0.6)) {
            // Splits the earlier stretch at 2.5 s ago, to see whether the loudness was climbing
            // towards the drop.
            const double mid = (lookBack + 0.5) / 2;
            const std::optional<Avg> early = avg(lookBack, mid);
            const std::optional<Avg> late = avg(mid, 0.5);
            const bool both = early && late;
            const bool buildUp =
                before->level <= quant(0.4) || (both && late->level - early->level >= 2.5);
            if (buildUp && (now->low - lowPeak(lookBack) >= 3 ||
                            (both && late->level - early->level >= 5)))
                out = dropNow(now->low);
        }
    } else if (since >= 1) {
        // Within 20 s of a drop only the bass is compared, with the peak of that drop: after a
        // peak of 30 it must reach 38.
        if (now->low - _dropLow >= 8 && now->level >= quant(0.6)) out = dropNow(now->low);
    }
    // The bass may still swell in the first second, so the peak follows it.
    if (_songTime - _lastDropAt < 1) _dropLow = std::max(_dropLow, now->low);
    return out;
}

MotionEngine::Acts MotionEngine::dropNow(double low) {
    _lastDropAt = _songTime;
    _dropLow = low;
    setSection(MotionSection::chorus);
    _chorusTime = 3;
    _exitTime = 0;
    // section() is locked for 4 s and its timers stand still, so the averages, still full of the
    // build-up, cannot end the chorus at once.
    _sectionHoldUntil = _songTime + 4;
    return fire(MotionAct::drop, true);
}

}  // namespace orlun
