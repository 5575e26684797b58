// The poses of a trip: what the animal's rig clips show in each part of the escape. The clip
// times chain up: the run's travel ends at gallop time 0.6, the crouch runs 0.6 to 0.84, the
// leap 0.84 to 1.17 and the landing 1.17 to 1.3; a hop spends 28 % of its time on the
// ground (1.17 to 1.84) and 72 % in the air (0.84 to 1.17).

#include <algorithm>
#include <cmath>

#include "ui/animal_escape/escape_plan.h"

namespace orlun {

namespace {

const std::string kGallop = "GALLOP";
const std::string kRoll = "ROLL";
const std::string kFlap = "DUCK_FLAP";

constexpr double kPi = 3.14159265358979323846;

double frac(double x) noexcept { return x - std::floor(x); }

// Nearest integer, halves away from zero.
double nearest(double x) noexcept { return std::round(x); }

}  // namespace

// The sit clip carries full weight here, so this is also the list that settlePose fades towards
// and that endPose falls back on.
EscapePlan::Poses EscapePlan::rest() const { return {AnimalPoseAt(_kind->sitClip, 0)}; }

// These times match where the ordinary travel starts: a hop's ground phase opens at 1.17, the
// flying gait at 0.25 and the roll at rollT(0). The run uses 0.6, which is the phase its whole
// strides begin and end on.
EscapePlan::Poses EscapePlan::first() const {
    switch (_style->go) {
        case EscapeGo::roll: return {AnimalPoseAt(kRoll, rollT(0))};
        case EscapeGo::fly: return {AnimalPoseAt(_kind->gallopClip, 0.25)};
        case EscapeGo::hops: return {AnimalPoseAt(kGallop, 1.17)};
        case EscapeGo::run:
        case EscapeGo::scurry: break;
    }
    return {AnimalPoseAt(_kind->gallopClip, 0.6)};
}

// u is the share of the crouch done, 0 to 1. Whatever the gait, the pose at u = 1 has to equal
// leapPose at its start, or the animal jerks at take-off: fly ends at flap time 0.3, roll at 0.14,
// and the others at gallop phase 0.84 with 0.3 as the fourth value.
EscapePlan::Poses EscapePlan::crouchPose(double u) const {
    switch (_style->go) {
        case EscapeGo::fly: return {AnimalPoseAt(kFlap, 0.3 * u)};
        case EscapeGo::roll: {
            if (!_toBand) return {AnimalPoseAt(kRoll, 0.14)};
            // Curls up on the record.
            const double b = sm(u / 0.7);
            // The two weights add up to 1 throughout. The roll has taken over fully at u = 0.7,
            // and the remaining time holds it still.
            return {AnimalPoseAt(_kind->walkClip, 0.1, 0, 0, 1 - b), AnimalPoseAt(kRoll, 0.14, 0, 0, b)};
        }
        case EscapeGo::hops:
            // The clip ends at 1.84, one whole cycle past the 0.84 where the leap starts, so the
            // legs do not jump.
            return {AnimalPoseAt(kGallop, 1.3 + 0.54 * u, -0.15 * std::sin(kPi * u),
                                 0.3 * sm((u - 0.5) / 0.5))};
        case EscapeGo::run:
        case EscapeGo::scurry: break;
    }
    // The body sinks along a quarter sine to -0.17 at u = 0.8 and rises in a straight line to 0 at
    // u = 1. Both branches give -0.17 at the switch, and ending on 0 suits the leap, which has no
    // dy.
    const double dy = u < 0.8 ? -0.17 * std::sin((kPi / 2) * u / 0.8) : -0.17 * (1 - (u - 0.8) / 0.2);
    return {AnimalPoseAt(kGallop, 0.6 + 0.24 * u, dy, 0.3 * sm((u - 0.5) / 0.5))};
}

EscapePlan::Poses EscapePlan::leapPose(double u, double local) const {
    switch (_style->go) {
        case EscapeGo::roll: return {AnimalPoseAt(kRoll, rollT(u))};
        // One wing beat every 0.544 s.
        case EscapeGo::fly: return {AnimalPoseAt(kFlap, 0.3 + 0.32 * frac(local / 0.544))};
        default: break;
    }
    // The fourth value swings from 0.3 through 0 at mid-leap to -0.3, which is where settlePose's
    // landing picks it up.
    return {AnimalPoseAt(kGallop, 0.84 + 0.33 * u, 0, 0.3 * std::cos(kPi * u))};
}

// Gives the share of the path covered, the poses and the lift above it. Progress is kept apart
// from u because some gaits stop, hop or ease on the way, but it must reach 1 at u = 1 so that the
// next part starts from the right place.
EscapePlan::Travel EscapePlan::travel(const EscapeLayout& l, double u, double local,
                                      double seconds) const {
    const EscapeStyle& st = *_style;
    const bool landed = _toBand && l.leaps;  // the run follows a landing
    Travel out;
    switch (st.go) {
        case EscapeGo::run: {
            out.progress = u;
            if (landed) {
                // The dip after the landing lasts 0.416 clip cycles at any rate: 0.13 s at rate
                // 3.2, 0.16 s at rate 2.6. The clip itself goes on from 1.17, where the leap left
                // it.
                const double d = 0.13 * 3.2 / st.rate;
                const double dy = local < d ? -st.bob * std::sin(kPi * local / d) : 0;
                out.poses = {AnimalPoseAt(_kind->gallopClip, 1.17 + st.rate * local, dy)};
            } else {
                // Whole strides that arrive at 0.6, where the crouch begins.
                const double n = std::max(1.0, nearest(seconds * st.rate));
                // For 1 s at rate 3.2, n is 3 and the clip runs from -2.4 to 0.6. The lower bound
                // of 1 keeps the legs moving on a very short run.
                out.poses = {AnimalPoseAt(_kind->gallopClip, 0.6 - n * (1 - u))};
            }
            break;
        }
        case EscapeGo::scurry: {
            double clip = st.rate * local;
            double look = 0;
            out.progress = u;
            // A long enough scurry stops for 0.34 s to look around. With seconds = 1.34, g is 1 s
            // of real running and p is 0.42 s: the animal stands at 42 % of the path from 0.42 s
            // to 0.76 s, then covers the rest and arrives at 1.
            if (seconds >= 0.79) {
                const double g = seconds - 0.34;
                const double p = 0.42 * g;
                if (local < p) {
                    out.progress = local / g;
                } else if (local < p + 0.34) {
                    clip = st.rate * p;
                    out.progress = 0.42;
                    // The smaller of the two ramps wins, so the look fades in over the first 0.09
                    // s of the stop and out over the last 0.09 s.
                    look = sm(std::min((local - p) / 0.09, (0.34 - (local - p)) / 0.09));
                } else {
                    // Taking the stop out of the clock lets the gait resume at exactly the clip
                    // time it was held at.
                    clip = st.rate * (local - 0.34);
                    out.progress = (local - 0.34) / g;
                }
            }
            out.poses = {AnimalPoseAt(_kind->gallopClip, clip, 0, 0, 1 - look)};
            if (look > 0) out.poses.emplace_back(_kind->lookClip, 0, 0, 0, look);
            break;
        }
        case EscapeGo::hops: {
            const int n = hops(l.run, l.unit);
            // At u = 1 the floor would give n, a hop that does not exist. The cap keeps the last
            // hop, with v = 1 and progress 1.
            const double k = std::min<double>(n - 1, std::floor(u * n));
            const double v = u * n - k;
            // The ground phase covers 6 % of a hop's length and the air phase 94 %. With n = 3 and
            // u = 0.5, k is 1, v is 0.5 and w about 0.31, so progress is about 0.45 and the lift
            // about 0.53 units, near the 0.62 peak of the arc.
            if (v >= 0.28) {
                const double w = (v - 0.28) / 0.72;
                out.poses = {AnimalPoseAt(kGallop, 0.84 + 0.33 * w, 0, 0.3 * std::cos(kPi * w))};
                out.progress = (k + 0.06 + 0.94 * w) / n;
                out.lift = 0.62 * l.unit * 4 * w * (1 - w);
            } else {
                const double w = v / 0.28;
                out.poses = {AnimalPoseAt(kGallop, 1.17 + 0.67 * w, -0.13 * std::sin(kPi * w),
                                          0.25 * sm((w - 0.5) / 0.5))};
                out.progress = (k + 0.06 * w) / n;
            }
            break;
        }
        case EscapeGo::roll: {
            // One roll per 0.84 pi units.
            const double n = nearest(l.run / (0.84 * kPi * l.unit));
            // Without a landing before it, the roll starts and stops more gently than it moves in
            // the middle. The same v drives the turning and the progress, so the body turns in
            // step with the ground it covers.
            const double v = landed ? u : 0.75 * u + 0.25 * sm(u);
            out.poses = {AnimalPoseAt(kRoll, rollT(v * std::max(n, 1.0)))};
            out.progress = v;
            if (landed && local < 0.26) {
                const double s = local / 0.26;  // a bounce after landing
                out.lift = 0.3 * l.unit * 4 * s * (1 - s);
            }
            break;
        }
        case EscapeGo::fly:
            out.poses = {AnimalPoseAt(_kind->gallopClip, 0.25 + st.rate * local)};
            out.progress = u;
            break;
    }
    return out;
}

// The pose a part of the trip finishes on, found by asking that part's own method for u = 1. It
// gives settlePose something to fade from; an unlisted name yields the sit pose.
EscapePlan::Poses EscapePlan::endPose(const EscapeLayout& l, const QString& name,
                                      double seconds) const {
    if (name == QLatin1String("prep")) return first();
    if (name == QLatin1String("crouch")) return crouchPose(1);
    if (name == QLatin1String("leap")) return leapPose(1, seconds);
    if (name == QLatin1String("travel")) return travel(l, 1, seconds, seconds).poses;
    return rest();
}

EscapePlan::Poses EscapePlan::settlePose(const EscapeLayout& l,
                                         const std::optional<EscapeSeg>& previous, double local,
                                         double seconds) const {
    const EscapeGo go = _style->go;
    Poses held = previous ? endPose(l, previous->name, previous->seconds)
                          : Poses{AnimalPoseAt(_kind->gallopClip, 0.6)};
    // A trip that ends with its leap lands first (0.14 s), then sits down in the last 0.3 s.
    const double landing = seconds - 0.3;
    if (local >= landing) {
        // After a landing the fade to sitting must start from the landing's last pose, not from
        // the previous part's; a rolling animal keeps its held pose throughout.
        if (landing > 0) {
            if (go == EscapeGo::fly)
                held = {AnimalPoseAt(kFlap, 0.82)};
            else if (go != EscapeGo::roll)
                held = {AnimalPoseAt(kGallop, 1.3)};
        }
        return blend(held, rest(), sm((local - landing) / 0.3));
    }
    const double w = local / landing;
    Poses those;
    if (go == EscapeGo::fly)
        those = {AnimalPoseAt(kFlap, 0.62 + 0.2 * w)};
    else if (go == EscapeGo::roll)
        those = held;
    else
        those = {AnimalPoseAt(kGallop, 1.17 + 0.13 * w, -_style->bob * std::sin(kPi * w),
                              -0.3 * (1 - sm(w)))};
    // The previous part need not end where the landing begins. A flight of 0.85 s stops at flap
    // time 0.48 while the landing starts at 0.62, so the first 0.08 s fades across the gap.
    return local < 0.08 ? blend(held, those, sm(local / 0.08)) : those;
}

}  // namespace orlun
