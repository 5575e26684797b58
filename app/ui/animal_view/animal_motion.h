#pragma once
// The behaviour state of one animal on screen: blends the gallop, walk, sit and look clips
// with weights that ease over fractions of a second, times the gait clips against the beat,
// starts idle acts, turns a requested jump into a leap (crouch, flight, landing), lays acts
// over the gait and makes short random glitch bursts. Each step leaves the parts to paint,
// the beat flash and the glitch level.
//
// Owned by one AnimalView; main thread. step() throws std::logic_error or
// std::out_of_range only when the rig tables are broken (which their tests rule out).

#include <QString>
#include <optional>
#include <random>
#include <vector>

#include "ui/animals/animal_kind.h"
#include "ui/animals/animal_pose_at.h"
#include "ui/animals/rig_clip.h"
#include "ui/animals/rig_part.h"

namespace orlun {

class AnimalMotion {
public:
    struct Act {
        QString name;
        const RigClip* clip = nullptr;
        double dur = 1;
        double progress = 0;
        std::optional<double> fade;  // set to 1 when a fade-out begins
    };
    struct Leap {
        double from = 0;        // gallop clip time at the start of the crouch
        bool inStride = false;  // took off from the stride: replaces the gait pose fully
        double time = 0;        // seconds since the leap began
    };
    // The phases of a leap at a tempo, in seconds (height in body units).
    struct LeapTiming {
        double crouch, air, height, landing, total;
    };
    static LeapTiming leapTiming(double tempo) noexcept;

    explicit AnimalMotion(const AnimalKind& kind);

    // One displayed frame. gait is "gallop", "walk" or "sit"; beat is the ever-growing beat
    // count; tempo in beats per minute.
    void step(bool ownActs, const QString& gait, bool running, double dt, double beat,
              double tempo, bool glitches = true);
    // Jumps the gait weights to one gait (all 0 for another name) and zeroes the intensity.
    void settle(const QString& gait);
    void cancelAct();
    void fadeOutAct();
    // Requests an act; ignored while one plays.
    void play(const QString& name);
    // Reseeds the generator of idle acts and glitch bursts (tests).
    void seed(unsigned long long s) { _random.seed(s); }

    const AnimalKind& kind;
    double gallopWeight = 0;
    double walkWeight = 0;
    double sitWeight = 1;
    double lookWeight = 0;
    double intensity = 0;
    bool look = false;
    double wantIntensity = 0;
    std::optional<std::vector<AnimalPoseAt>> poseOverride;
    double overrideGlitch = 0;
    double speed = 1;
    double speedNow = 1;
    double phaseShift = 0;
    double idleTime = 0;
    double lastBeat = 0;
    std::optional<Act> act;
    std::optional<QString> pendingAct;
    double actTimer = 4;
    std::optional<Leap> leap;
    bool leapPending = false;
    double gallopLag = 0;
    double glitchTimer = 3;
    double glitchLeft = 0;
    RigParts parts;
    double flash = 0;
    double glitch = 0;

private:
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(_random); }
    QString draw(const std::vector<QString>& names);
    void poseOverridden();
    std::mt19937_64 _random;
};

}  // namespace orlun
