#pragma once
// The driver that makes one animal view follow the player and the music. It owns the
// AnimalController it hands to the view and a MotionEngine. Once per frame the view calls
// the rules through the controller: they watch the player (start and stop, song changes,
// position jumps beyond 2 s count as seeks), feed the engine the frame's band levels and
// beat, turn the engine's acts into the kind's act names, add idle acts while the animal
// sits, and write gait, speed, look and intensity back into the controller.
//
// facingChanged() tells the owner when the animal should face backwards (it went back to an
// earlier song). Owned by the band animal or the turntable's record runner; main thread.
// Nothing throws beyond allocation.

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

#include "ui/animal_music/motion_engine.h"
#include "ui/animals/animal_controller.h"

namespace orlun {

class Clock;
class Player;
struct AnimalKind;

class AnimalRules : public QObject {
    Q_OBJECT
public:
    // A position that moved this much further than the time that passed is a seek.
    static constexpr std::chrono::milliseconds seekDrift{2000};

    // `clock` measures the time between frames for the seek test; it must outlive the
    // rules. `onRecord`: the animal runs on the turntable's record (it only hops).
    explicit AnimalRules(Clock& clock, bool onRecord = false, QObject* parent = nullptr);
    ~AnimalRules() override;

    // From every build of the owner: whether the platform allows animations, the kind id
    // ("dog" reads as "shiba", an unknown id as "cat"), the player to watch (may be null)
    // and whether the animal should run. A new kind re-reads its act durations.
    void update(bool animationsEnabled, const QString& kindId, Player* player, bool running);
    // The pointer entered (true) or left (false) the animal: it sits and looks.
    void hover(bool on);
    // The user clicked the animal: a big jump.
    void click();
    // Unhooks the rules from their controller and stops the facing notifications.
    // Idempotent; the destructor calls it.
    void dispose();

    AnimalController& controller() noexcept { return _controller; }
    const MotionEngine& engine() const noexcept { return _engine; }
    MotionEngine& engine() noexcept { return _engine; }
    bool facing() const noexcept { return _facing; }
    const QString& kindId() const noexcept { return _kindId; }

    // The kind's act name for a motion act, or none (look, nod and wag work through the
    // controller's look and intensity).
    static std::optional<QString> actName(const AnimalKind& kind, MotionAct act);
    // A seated idle act when one is due: only with animations on, while the animal sits
    // without looking and has stop acts; the first after 6 s seated, then every 8 to 15 s,
    // and never in a frame that brought a motion act.
    std::optional<QString> sitTick(bool actsFired, Gait gait, bool look, double dt);

Q_SIGNALS:
    void facingChanged(bool backwards);

private:
    void tick(double dt);
    void watch();
    void apply(const MotionEngine::Acts& acts);
    void readActDurations();
    // Time since the last position reading.
    std::chrono::milliseconds stopwatch() const;

    Clock& _clock;
    AnimalController _controller;
    MotionEngine _engine;
    bool _facing = false;
    bool _disposed = false;
    QString _kindId;
    std::mt19937 _random;
    double _sitTimer = 6;
    bool _animationsEnabled = true;
    bool _running = false;
    QPointer<Player> _player;
    bool _wasRunning = false;
    std::optional<qint64> _lastTrackId;
    std::optional<int> _lastIndex;
    std::chrono::milliseconds _lastPosition{0};
    std::optional<qint64> _stopwatchStartMs;
    double _lastPhase = 0;
};

}  // namespace orlun
