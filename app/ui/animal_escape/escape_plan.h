#pragma once
// The timeline and path of one trip of the band's animal between the turntable's record and
// the play band (the "escape"): the animal jumps down from the record and runs into the
// band, or runs to the turntable and leaps onto the record. A reversed trip starts where the
// animal was, facing as it faced.
//
// The plan holds no clock and caches nothing: the caller keeps the elapsed time and passes
// the spots of the moment to every question, so a spot that moves during a trip (the band
// is resized) is followed at once. Both spots are always given in the order record spot,
// band spot. Coordinates are the play band's logical pixels (y downwards), angles radians,
// times seconds.
//
// Immutable value; any thread. Nothing throws beyond allocation.

#include <optional>
#include <vector>

#include "ui/animal_escape/animal_spot.h"
#include "ui/animal_escape/escape_frame.h"
#include "ui/animal_escape/escape_layout.h"
#include "ui/animal_escape/escape_style.h"
#include "ui/animals/animal_kind.h"
#include "ui/animals/animal_pose_at.h"

namespace orlun {

class EscapePlan {
public:
    using Poses = std::vector<AnimalPoseAt>;

    // `kind` lives in the constant kind table. `from`: where a reversed trip starts (none
    // for a fresh one); `startScaleX`: the mirror of the last frame shown before the reversal.
    EscapePlan(const AnimalKind& kind, std::optional<AnimalSpot> from, bool toBand,
               double startScaleX = 1);

    const AnimalKind& kind() const noexcept { return *_kind; }
    bool toBand() const noexcept { return _toBand; }
    const std::optional<AnimalSpot>& from() const noexcept { return _from; }
    double startScaleX() const noexcept { return _startScaleX; }
    const EscapeStyle& style() const noexcept { return *_style; }

    // Seconds the whole trip lasts for these spots.
    double duration(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot) const;
    // The animal t seconds into the trip (negative t counts as 0; past the end: the target
    // spot, the rest pose, own facing, no glitch).
    EscapeFrame at(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot, double t) const;
    // The trip laid out for these spots.
    EscapeLayout lay(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot) const;

    // The first travelling pose of the kind.
    Poses first() const;
    // The kind's sit clip at time 0.
    Poses rest() const;

    // Fades from list a to list b: a unchanged for t <= 0, b unchanged for t >= 1; between,
    // a's weights normalised and scaled by 1 - t followed by b's scaled by t.
    static Poses blend(const Poses& a, const Poses& b, double t);
    // Smooth step of x clamped to 0..1.
    static double sm(double x) noexcept;
    // "ROLL" clip time for x rolls: between 0.14 and 0.86, 0.36 per roll.
    static double rollT(double x) noexcept;
    // Hops a rabbit makes over `distance`: nearest to distance / 1.7 units, at least 1.
    static int hops(double distance, double unit) noexcept;

private:
    struct Travel {
        double progress = 0;
        Poses poses;
        double lift = 0;
    };
    Poses crouchPose(double u) const;
    Poses leapPose(double u, double local) const;
    Travel travel(const EscapeLayout& l, double u, double local, double seconds) const;
    Poses endPose(const EscapeLayout& l, const QString& name, double seconds) const;
    Poses settlePose(const EscapeLayout& l, const std::optional<EscapeSeg>& previous,
                     double local, double seconds) const;
    double travelSeconds(double run, double unit) const;

    const AnimalKind* _kind;
    std::optional<AnimalSpot> _from;
    bool _toBand;
    double _startScaleX;
    const EscapeStyle* _style;
};

}  // namespace orlun
