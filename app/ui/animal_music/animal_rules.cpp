/*
 * Turns what the player and the music do into commands for one animal view. Each controller tick
 * first compares the player with the last reading to find starts, stops, song changes and seeks,
 * then runs the motion engine on the frame's sound and copies the engine's state back into the
 * controller. Acts from clicks, seeks and ticks all pass through one translation into the kind's
 * act names. The owner supplies the player and kind through update(), and the changes it brings in
 * playing state reach the engine on the next driven tick.
 */
#include "ui/animal_music/animal_rules.h"

#include <cmath>

#include "core/clock.h"
#include "playback/player.h"
#include "ui/animal_music/motion_bands.h"
#include "ui/animals/animal_kind.h"
#include "ui/animals/rig_table.h"

namespace orlun {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Tempo readings below this confidence are left out of the engine's frame; the limit itself still
// counts.
constexpr double kConfidentTempo = 0.15;

// The "dur" entry of the rig clip the kind plays for `act`, when it has one.
std::optional<double> actDuration(const AnimalKind& kind, const QString& act) {
    // There are two ways to have no duration: the kind has no clip for the act, or the rig table
    // lacks that clip. The table is asked before the clip is read.
    const std::string* clip = kind.actClip(act);
    if (!clip || !rigTable().hasClip(*clip)) return std::nullopt;
    return rigTable().clip(*clip).dur;
}

}  // namespace

// The callback holds a plain this, which is why dispose() clears it.
AnimalRules::AnimalRules(Clock& clock, bool onRecord, QObject* parent)
    : QObject(parent), _clock(clock), _engine(onRecord), _random(std::random_device{}()) {
    _controller.onTick = [this](double dt) { tick(dt); };
}

AnimalRules::~AnimalRules() { dispose(); }

void AnimalRules::dispose() {
    _controller.onTick = nullptr;
    _disposed = true;
}

void AnimalRules::update(bool animationsEnabled, const QString& kindId, Player* player,
                         bool running) {
    _running = running;
    _player = player;
    _animationsEnabled = animationsEnabled;
    _engine.enabled = animationsEnabled;
    // The id is resolved before the comparison, so an alias of the present kind does not count as
    // a change. The stored id starts empty, so the first call reads the durations.
    const QString id = animalKindOf(kindId).id;
    if (id != _kindId) {
        _kindId = id;
        readActDurations();
    }
}

void AnimalRules::hover(bool on) { _engine.hover = on; }

void AnimalRules::click() { apply(_engine.click()); }

// Tells the engine how long each act takes for this kind. The fallbacks follow actName: a kind
// without a roll answers a roll with a jump or hop, so it gets the hop's length. Where the clip's
// duration is unknown, 1 s stands for a hop, 1.8 s for a roll and 2.4 s for a stretch.
void AnimalRules::readActDurations() {
    const AnimalKind& kind = animalKindOf(_kindId);
    const QString hopName = QStringLiteral("hop"), rollName = QStringLiteral("roll");
    const double hop = kind.actClip(hopName) ? actDuration(kind, hopName).value_or(1) : 1;
    double roll = hop;
    if (kind.actClip(rollName)) roll = actDuration(kind, rollName).value_or(1.8);
    const double stretch = actDuration(kind, kind.stretchAct).value_or(2.4);
    _engine.setActGap(MotionAct::bigJump, hop);
    _engine.setActGap(MotionAct::smallJump, hop);
    _engine.setActGap(MotionAct::roll, roll);
    _engine.setActGap(MotionAct::drop, roll);
    _engine.setActGap(MotionAct::stretch, stretch);
}

// Tries the names in order of preference and takes the first one the kind has a clip for.
std::optional<QString> AnimalRules::actName(const AnimalKind& kind, MotionAct act) {
    auto first = [&kind](std::initializer_list<const char*> names) -> std::optional<QString> {
        for (const char* n : names) {
            const QString name = QString::fromLatin1(n);
            if (kind.actClip(name)) return name;
        }
        return std::nullopt;
    };
    switch (act) {
        case MotionAct::bigJump: return first({"jump", "hop"});
        case MotionAct::smallJump: return first({"hop", "jump"});
        case MotionAct::roll:
        case MotionAct::drop: return first({"roll", "jump", "hop"});
        case MotionAct::stretch:
            if (kind.actClip(kind.stretchAct)) return kind.stretchAct;
            return std::nullopt;
        case MotionAct::look:
        case MotionAct::nod:
        case MotionAct::wag: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> AnimalRules::sitTick(bool actsFired, Gait gait, bool look, double dt) {
    const AnimalKind& kind = animalKindOf(_kindId);
    if (!_animationsEnabled || gait != Gait::sit || look || kind.stopActs.empty())
        return std::nullopt;
    // The timer runs down only in seated frames and keeps its value while the animal moves. If it
    // is due in a frame with a motion act, it stays at or below 0 and the idle act follows in the
    // next seated frame without one.
    _sitTimer -= dt;
    if (_sitTimer > 0 || actsFired) return std::nullopt;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    _sitTimer = 8 + 7 * u(_random);
    std::uniform_int_distribution<size_t> pick(0, kind.stopActs.size() - 1);
    return kind.stopActs[pick(_random)];
}

void AnimalRules::apply(const MotionEngine::Acts& acts) {
    const AnimalKind& kind = animalKindOf(_kindId);
    // The controller holds one requested act, so the last act with a name wins.
    for (MotionAct act : acts)
        if (auto name = actName(kind, act)) _controller.requestedAct = *name;
}

std::chrono::milliseconds AnimalRules::stopwatch() const {
    return milliseconds(_stopwatchStartMs ? _clock.elapsedMs() - *_stopwatchStartMs : 0);
}

void AnimalRules::watch() {
    // The time since the last reading counts towards the expected position only when the
    // player was running through it: after a pause the position has stood still.
    const bool ranSinceLastFrame = _wasRunning;
    if (_running != _wasRunning) {
        _wasRunning = _running;
        _engine.setPlaying(_running);
    }
    if (!_player) return;
    const TrackRef song = _player->current();
    const std::optional<qint64> id = song ? std::optional<qint64>(song->id) : std::nullopt;
    const milliseconds position = duration_cast<milliseconds>(_player->position());
    // No song in two frames running also counts as unchanged.
    if (id == _lastTrackId) {
        const milliseconds passed = ranSinceLastFrame ? stopwatch() : milliseconds(0);
        // With a last reading of 10 s, 16 ms passed and a position of 15 s, the drift is 4.984 s
        // and counts as a seek. The absolute value catches jumps backwards too.
        const milliseconds drift = position - (_lastPosition + passed);
        if (std::chrono::abs(drift) > seekDrift) apply(_engine.seek());
        _lastPosition = position;
        _stopwatchStartMs = _clock.elapsedMs();
        _engine.setPosition(position, duration_cast<milliseconds>(_player->duration()));
    } else {
        const int idx = _player->index();
        // Going back needs an earlier reading and a valid index below it; the first song seen is
        // never a step back.
        const bool back = _lastIndex && idx >= 0 && idx < *_lastIndex;
        _lastTrackId = id;
        _lastIndex = idx;
        if (id) _engine.trackChanged(QString::number(*id), back);
        _lastPosition = position;
        _stopwatchStartMs = _clock.elapsedMs();
    }
}

void AnimalRules::tick(double dt) {
    AnimalController& c = _controller;
    // Without beat driving the controller gets neutral values and the player is not watched.
    if (!c.beatDriven) {
        c.gait.reset();
        c.driven = false;
        c.speed = 1;
        return;
    }
    c.driven = true;
    watch();

    MotionFrame frame;
    if (c.spectrum) frame.bands = motionBandsFromFft(*c.spectrum);
    // A beat is a whole number crossed upwards: 3.98 to 4.02 is one, a phase that falls back is
    // not.
    frame.beat = std::floor(c.beatPhase) > std::floor(_lastPhase);
    _lastPhase = c.beatPhase;
    if (c.confidence >= kConfidentTempo) frame.bpm = c.tempo;
    frame.energy = c.energy;

    const MotionEngine::Acts acts = _engine.tick(frame, dt);
    apply(acts);
    const MotionState& s = _engine.state();
    // Runs after the motion acts and is told about them, so an idle act cannot replace one
    // requested in this tick.
    if (auto idle = sitTick(!acts.empty(), s.gait, s.look, dt)) c.requestedAct = *idle;

    static const QString gaits[] = {QStringLiteral("gallop"), QStringLiteral("walk"),
                                    QStringLiteral("sit")};
    // The names are indexed by the enum's value, so their order must follow Gait.
    c.gait = gaits[int(s.gait)];
    c.speed = s.speed;
    c.look = s.look;
    // A wag shows even when the drive is low: drive 0.2 and wag 0.5 give 0.3.
    c.intensity = std::max(s.drive, 0.6 * s.wag);
    if (s.backwards != _facing) {
        _facing = s.backwards;
        if (!_disposed) Q_EMIT facingChanged(_facing);
    }
}

}  // namespace orlun
