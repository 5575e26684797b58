/*
 * Turns the two current spots and a time into one frame of a trip. at() has lay() build the timed
 * segments, finds the one holding the time, and derives position, size, angle and poses from the
 * share of it that has passed. The layout is redone on each call, so spots that move during a trip
 * shift its path and length at once. duration() sums the same layout, which keeps its end in step
 * with at().
 */
#include "ui/animal_escape/escape_plan.h"

#include <algorithm>
#include <cmath>

namespace orlun {

namespace {

// at() chooses its branch by these names and handles any other name as the settle, so lay() must
// build its segments from the same constants.
const QString kPrep = QStringLiteral("prep");
const QString kTravel = QStringLiteral("travel");
const QString kCrouch = QStringLiteral("crouch");
const QString kLeap = QStringLiteral("leap");
const QString kSettle = QStringLiteral("settle");

constexpr double kPi = 3.14159265358979323846;

double mix(double a, double b, double t) noexcept { return a + (b - a) * t; }

}  // namespace

// Keeps the address of the kind, so the kind must outlive the plan. Without `from` the trip starts
// at the spot opposite its target.
EscapePlan::EscapePlan(const AnimalKind& kind, std::optional<AnimalSpot> from, bool toBand,
                       double startScaleX)
    : _kind(&kind),
      _from(from),
      _toBand(toBand),
      _startScaleX(startScaleX),
      _style(&EscapeStyle::of(kind.id)) {}

// Eases with zero slope at both ends and clamps first, so callers may pass shares outside 0..1:
// 0.25 gives about 0.156, 3 gives 1.
double EscapePlan::sm(double x) noexcept {
    const double v = std::clamp(x, 0.0, 1.0);
    return v * v * (3 - 2 * v);
}

double EscapePlan::rollT(double x) noexcept { return 0.14 + 0.72 * (x / 2 - std::floor(x / 2)); }

int EscapePlan::hops(double distance, double unit) noexcept {
    // 280 px at unit 56 is 2.94 strides of 1.7 units, so 3 hops. The cap keeps the cast to int in
    // range, and NaN falls through to 1.
    const double n = std::round(distance / (1.7 * unit));
    return n >= 1 ? int(std::min(n, 1e6)) : 1;
}

EscapePlan::Poses EscapePlan::blend(const Poses& a, const Poses& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    auto sum = [](const Poses& list) {
        double s = 0;
        for (const AnimalPoseAt& p : list) s += p.weight;
        return s > 0 ? s : 1.0;
    };
    // Dividing by each list's own sum makes the share t hold whatever the weights add up to: lists
    // weighing 2 and 1 contribute 0.75 and 0.25 at t = 0.25.
    const double sa = sum(a), sb = sum(b);
    Poses out;
    out.reserve(a.size() + b.size());
    for (const AnimalPoseAt& p : a)
        out.emplace_back(p.clip, p.time, p.dy, p.pitch, p.weight / sa * (1 - t));
    for (const AnimalPoseAt& p : b)
        out.emplace_back(p.clip, p.time, p.dy, p.pitch, p.weight / sb * t);
    return out;
}

double EscapePlan::travelSeconds(double run, double unit) const {
    if (!(run > 0)) return 0;
    const EscapeStyle& st = *_style;
    if (st.go == EscapeGo::hops) return 0.36 * hops(run, unit);
    // A raw 3 s becomes 1 + 2 × 0.35 = 1.7 s; the scurry stop is added after that, so it is not
    // shortened.
    double s = run / (st.speed * unit);
    // Long runs are shortened: past one second only a third of the excess counts.
    if (s > 1) s = 1 + (s - 1) * 0.35;
    // The hamster stops half-way to look about.
    if (st.go == EscapeGo::scurry && s >= 0.45) s += 0.34;
    return s;
}

EscapeLayout EscapePlan::lay(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot) const {
    const EscapeStyle& st = *_style;
    EscapeLayout l;
    l.start = _from ? *_from : (_toBand ? recordSpot : bandSpot);
    l.target = _toBand ? bandSpot : recordSpot;
    l.floor = bandSpot.position.y();
    l.unit = std::max(bandSpot.size, 1.0);
    const QPointF s = l.start.position;
    const QPointF g = l.target.position;
    l.direction = g.x() - s.x() >= 0 ? 1 : -1;
    l.distance = std::abs(g.x() - s.x());
    const bool onFloor = std::abs(s.y() - l.floor) < 1.5;
    const bool there = std::hypot(g.x() - s.x(), g.y() - s.y()) < 3;
    // A trip to the band leaps only when it starts above the floor line.
    l.leaps = !there && (!_toBand || !onFloor);

    double e = 0;
    if (l.leaps) {
        e = st.go == EscapeGo::fly
                ? std::max(st.reach * l.distance, std::min(l.distance, 2 * l.unit))
                : std::min(l.distance, st.reach * l.unit);
        // A remaining run under 0.6 units is absorbed into the leap: with unit 50, distance 120
        // and e = 100, the 20 left is under 30, so e becomes 120. A flight reaching beyond the
        // distance is cut back here too, so the run can't go negative.
        if (l.distance - e < 0.6 * l.unit || (!_toBand && !onFloor)) e = l.distance;
    }
    l.run = there ? 0 : l.distance - e;

    if (_toBand) {
        l.leapStart = s;
        l.leapEnd = QPointF(s.x() + l.direction * e, l.leaps && e >= l.distance ? g.y() : l.floor);
    } else {
        l.leapStart = onFloor ? QPointF(g.x() - l.direction * e, l.floor) : s;
        l.leapEnd = g;
    }

    const double travel = travelSeconds(l.run, l.unit);
    const double climb = std::abs(l.leapEnd.y() - l.leapStart.y());
    // Height lengthens the leap, up or down: three units add 0.09 s, and the addition stops at
    // 0.25 s.
    const double leap = st.leap + std::min(0.03 * climb / l.unit, 0.25);
    // Already in the air or up on the record: no crouch.
    const bool skipCrouch = _from && !onFloor;

    auto& segs = l.segments;
    if (!there && onFloor) segs.push_back({kPrep, _toBand && _from ? 0.14 : 0.22});
    if (!_toBand && l.run > 0) segs.push_back({kTravel, travel});
    if (l.leaps && !skipCrouch) segs.push_back({kCrouch, st.crouch});
    if (l.leaps) segs.push_back({kLeap, leap});
    const bool runAfterLeap = _toBand && l.run > 0;
    if (runAfterLeap) segs.push_back({kTravel, travel});
    // The settle is added in every case, so the list is never empty and at() can take its last
    // index.
    segs.push_back({kSettle, l.leaps && !runAfterLeap ? 0.44 : 0.3});
    return l;
}

double EscapePlan::duration(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot) const {
    return lay(recordSpot, bandSpot).total();
}

EscapeFrame EscapePlan::at(const AnimalSpot& recordSpot, const AnimalSpot& bandSpot,
                           double t) const {
    const EscapeLayout l = lay(recordSpot, bandSpot);
    const EscapeStyle& st = *_style;
    if (!(t > 0)) t = 0;

    // The segment that holds t; the last one holds every later time.
    size_t index = l.segments.size() - 1;
    double begin = 0;
    for (size_t i = 0; i < l.segments.size(); ++i) {
        if (begin + l.segments[i].seconds > t) {
            index = i;
            break;
        }
        if (i + 1 < l.segments.size()) begin += l.segments[i].seconds;
    }
    const EscapeSeg& seg = l.segments[index];
    // With a prep of 0.22 s and a crouch of 0.2 s, t = 0.3 lies 0.08 s into the crouch, so u =
    // 0.4. Times past the end are held at u = 1.
    const double local = std::min(t - begin, seg.seconds);
    const double u = seg.seconds > 0 ? local / seg.seconds : 1;
    const std::optional<EscapeSeg> previous =
        index > 0 ? std::optional<EscapeSeg>(l.segments[index - 1]) : std::nullopt;

    const double x0 = _toBand ? l.leapEnd.x() : l.start.position.x();
    const double x1 = _toBand ? l.target.position.x() : l.leapStart.x();

    EscapeFrame f;
    if (seg.name == kPrep) {
        f.position = l.start.position;
        f.size = l.start.size;
        f.angle = l.start.angle;
        const Poses from = _from ? Poses{AnimalPoseAt(_kind->gallopClip, 0.6)} : rest();
        f.poses = blend(from, first(), sm(u));
    } else if (seg.name == kCrouch) {
        f.position = l.leapStart;
        f.size = _toBand ? l.start.size : l.unit;
        f.angle = _toBand ? l.start.angle : 0;
        f.poses = crouchPose(u);
    } else if (seg.name == kLeap) {
        const QPointF a = l.leapStart, b = l.leapEnd;
        const double dy = b.y() - a.y();
        const double h = st.leapHeight * l.unit;
        // y grows downwards, so the lift is subtracted. In the second form, dy = -100 and h = 50
        // put the animal 50 + 80 = 130 px above its start at u = 0.5.
        const double y = st.go == EscapeGo::fly
                             ? a.y() + dy * sm(u) - h * std::sin(kPi * u) * (1 - 0.4 * u)
                             : a.y() + dy * u - (0.3 * std::abs(dy) + h) * 4 * u * (1 - u);
        f.position = QPointF(mix(a.x(), b.x(), u), y);
        const double s0 = _toBand || _from ? l.start.size : l.unit;
        const double s1 = _toBand ? l.unit : l.target.size;
        f.size = mix(s0, s1, sm(u));
        const double a0 = _toBand || _from ? l.start.angle : 0;
        const double a1 = _toBand ? 0 : l.target.angle;
        // Leaving the record the turn is over early; landing on it, it comes late.
        f.angle = mix(a0, a1, _toBand ? sm(u / 0.45) : sm((u - 0.45) / 0.55));
        f.poses = leapPose(u, local);
    } else if (seg.name == kTravel) {
        const Travel tr = travel(l, u, local, seg.seconds);
        f.position = QPointF(mix(x0, x1, tr.progress), l.floor - tr.lift);
        f.size = l.unit;
        f.angle = 0;
        f.poses = tr.poses;
    } else {
        f.position = l.target.position;
        f.size = l.target.size;
        f.angle = l.target.angle;
        f.poses = settlePose(l, previous, local, seg.seconds);
    }

    // Each move takes over from the end of the one before within 0.08 s.
    if (seg.name != kPrep && seg.name != kSettle && previous)
        f.poses = blend(endPose(l, previous->name, previous->seconds), f.poses, sm(local / 0.08));

    // Turn towards the way within 0.14 s; back to its own facing just before the end.
    const double left = l.total() - t;
    // With 0.165 s left the share is sm(0.5) = 0.5, so a trip facing -1 is just passing through 0;
    // from 0.09 s before the end the scale is 1.
    if (left >= 0.24)
        f.scaleX = mix(_startScaleX, l.direction, sm(t / 0.14));
    else
        f.scaleX = mix(l.direction, 1, sm(1 - (left - 0.09) / 0.15));
    f.glitch = t < 0.09 ? 0.45 : 0;
    return f;
}

}  // namespace orlun
