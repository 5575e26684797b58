#pragma once
// The music's decisions for one animal that follows the player: its gait (gallop, walk,
// sit), running speed, looking around, and the acts to play now. Fed once per display
// frame with the four band levels, the beat and the frame time, and told of playback
// events (start and stop, position, song changes, seeks, clicks).
//
// Within a song it finds onsets per band and groups them into patterns that become acts at
// a paced rate (the combo stage), tracks the loudness in 0.1 s windows to tell normal,
// chorus and quiet sections and to find drops, decides the song's type after 20 s, and
// asks for a stretch after every further 20 minutes of uninterrupted playing. It keeps no
// timers: every time is a sum of the frame times handed to tick(), so a whole song can be
// simulated at any speed.
//
// Plain object owned by its animal rules; main thread. Nothing throws beyond allocation.

#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "ui/animal_music/motion_act.h"
#include "ui/animal_music/motion_frame.h"
#include "ui/animal_music/motion_state.h"
#include "ui/animal_music/motion_table.h"
#include "ui/animal_music/song_type_meter.h"

namespace orlun {

class MotionEngine {
public:
    using Acts = std::vector<MotionAct>;
    using Millis = std::chrono::milliseconds;

    explicit MotionEngine(bool onRecord = false);

    // Written by the owner.
    bool enabled = true;  // animations allowed; off: the animal sits still, no acts
    bool hover = false;   // the pointer is over the animal: it sits and looks

    // One display frame: dt in seconds since the previous one. Answers the acts to play
    // now, in the order they fired, and rewrites state().
    Acts tick(const MotionFrame& frame, double dt);

    // Playback events, called before tick() in the frame they were seen.
    void setPlaying(bool playing);
    void setPosition(Millis position, Millis duration);
    void trackChanged(const QString& key, bool back);
    // The position jumped: a roll. The user clicked the animal: a big jump.
    Acts seek();
    Acts click();

    const MotionState& state() const noexcept { return _state; }
    bool onRecord() const noexcept { return _onRecord; }
    double actGap(MotionAct act) const noexcept { return _actGaps[size_t(act)]; }
    void setActGap(MotionAct act, double seconds) noexcept { _actGaps[size_t(act)] = seconds; }

    // Read access for tests and diagnostics.
    double clock() const noexcept { return _clock; }
    double songTime() const noexcept { return _songTime; }
    SongType songType() const noexcept { return _songType; }
    bool typeDecided() const noexcept { return _typeDecided; }
    bool bassRun() const noexcept { return _bassRun; }
    double lastDropAt() const noexcept { return _lastDropAt; }
    int chorusBeats() const noexcept { return _chorusBeats; }
    // The firing chance of the last combo match.
    double lastChance() const noexcept { return _lastChance; }

    // Test seams: seeds the generator; replaces the uniform [0, 1) draws.
    void seedForTest(unsigned seed) { _random.seed(seed); }
    void setUniformForTest(std::function<double()> draw) { _uniformForTest = std::move(draw); }

private:
    struct Window {
        double time, low, level;
    };
    struct Avg {
        double low, level;
    };

    // Loudness windows, sections and drops (motion_engine.cpp).
    Acts sections(const MotionFrame& frame, double dt);
    Acts drop();
    void section(double w);
    void setSection(MotionSection s);
    double quant(double q);
    std::optional<Avg> avg(double a, double b) const;
    double lowPeak(double lookBack) const;
    Acts dropNow(double low);
    void hold(Gait gait, double seconds);

    // Onsets, combos and firing (motion_combos.cpp).
    unsigned onsets(const MotionBandLevels& bands);
    Acts combos(const MotionBandLevels& bands, const TypeStyle& style);
    std::vector<QString> quirkRows() const;
    Acts fire(MotionAct act, bool force = false, bool user = false);
    double uniform();
    void clearCombos();

    bool _onRecord;
    MotionState _state;
    ActGaps _actGaps;
    std::mt19937 _random;
    std::function<double()> _uniformForTest;

    double _clock = 0;
    bool _playing = false;
    QString _trackKey;
    double _songTime = 0;
    double _playTime = 0;
    double _longPlayAt = 1200;
    SongType _songType = SongType::groovy;
    bool _typeDecided = false;
    SongTypeMeter _meter;
    Millis _position{0}, _duration{0};
    std::optional<Gait> _heldGait;
    double _holdUntil = 0;
    double _backwardsUntil = 0, _lookUntil = 0, _nodUntil = 0, _wagUntil = 0;
    double _nextActAt = 0, _nextQuirkAt = 0;
    std::optional<MotionAct> _pendingAct;
    double _pendingAt = 0;
    double _lowEnergyTime = 0;
    double _silenceTime = 0;

    std::deque<Window> _history;
    std::vector<double> _levels;
    double _winLow = 0, _winLevel = 0, _winTime = 0;
    int _winCount = 0;
    std::map<double, double> _quantCache;
    double _quantClearedAt = -10;
    double _lastDropAt = -1e9;
    double _sectionHoldUntil = -1e9;
    double _musicStartAt = -1;
    double _dropLow = 0;
    double _chorusTime = 0, _exitTime = 0, _quietTime = 0;
    int _chorusBeats = 0;

    std::array<double, 4> _prevLog{}, _fluxMean{}, _fluxM2{};
    int _fluxCount = 0;

    unsigned _pendingBands = 0;
    double _gatherStart = -1;
    std::vector<std::pair<QString, std::vector<double>>> _comboTimes;
    std::vector<std::pair<QString, int>> _comboCounts;  // in first-match order
    double _lastLowOnlyAt = -10;
    double _lowRunStart = -10;
    bool _bassRun = false;
    double _lastChance = 0;
};

}  // namespace orlun
