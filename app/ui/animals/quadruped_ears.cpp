// The ears of the quadruped pose: each ear from its profile geometry toward a symmetric
// front view as the face turns, placed through the head frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ui/animals/pose_frame.h"

namespace orlun {

namespace {

// Leaf stations from base to tip: the share of the length, then the share of the full half width.
constexpr std::array<std::array<double, 2>, 6> kLeafProfile{
    {{0.0, 0.38}, {0.18, 0.62}, {0.42, 0.88}, {0.66, 1.0}, {0.86, 0.86}, {0.97, 0.52}}};

// Where the ear sits along the head's x axis, whichever field its type keeps that in.
double baseX(const RigEar& e) {
    switch (e.type) {
    case RigEar::Type::Triangle: return e.ox;
    case RigEar::Type::Leaf:
    case RigEar::Type::Capsule: return e.base.x;
    case RigEar::Type::Dot: return e.dot.x;
    }
    return 0;
}

std::vector<Vec2> mirrored(std::vector<Vec2> pts) {
    for (Vec2& p : pts) p.x = -p.x;
    return pts;
}

}  // namespace

// Builds each ear twice, as seen from the side and from the front, blends the two by face and only
// then places the points through the head frame. The front view is made from the first ear alone
// and mirrored for the other, so the blend ends in a symmetric pair.
void emitEars(const PoseFrame& f, RigPartWriter& out) {
    const RigShape& sh = f.shape;
    const RigClip& clip = f.clip;
    const double face = f.face;
    // Pairs points by index over the length of a, so b needs at least as many points in the same
    // order.
    auto mix = [face](const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
        std::vector<Vec2> r(a.size());
        for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] + (b[i] - a[i]) * face;
        return r;
    };

    // Only positive flex lowers the ears, and only for shapes with a resting ear angle; a flex of
    // 0.5 takes off 0.05 radians.
    const double droop = sh.ear0 != 0 ? 0.1 * std::max(0.0, f.F) : 0.0;
    const double alpha = sh.ear0 - droop + clip.earBack.at(f.t, 0) * (sh.ear0 != 0 ? 1.0 : 0.4);
    const double lay = sh.earLay * clip.earLay;
    const double layCap = lay + 0.25 * alpha;
    const double layLeaf = lay * (1 - 0.35 * std::min(1.0, std::max(0.0, f.F))) + 0.25 * alpha;
    // Runs from 1 in profile to -1 in front view. The second leaf's normal points the other way
    // once mirrored, so its bend must change sign to look like a mirror image.
    const double g = 1 - 2 * face;

    const double C = sh.faceEar.value_or(0.55 * sh.headRx);
    // The ear that sits further forward goes to the positive side, so the two do not cross while
    // the face turns. A lone ear goes to the negative side.
    const double sigma =
        sh.ears.size() < 2 ? -1.0 : (baseX(sh.ears[0]) > baseX(sh.ears[1]) ? 1.0 : -1.0);
    // A shape with one ear gets a hidden twin that emerges as the face turns; with no ears the
    // loop does not run.
    const size_t count = sh.ears.size() == 1 ? 2 : sh.ears.size();
    auto earAngle = [&](size_t i) {
        return i < clip.earAngles.size() ? clip.earAngles[i].at(f.t, 0) : 0.0;
    };

    // Filled by the first pass and mirrored by the later one, so the ears must be handled in order
    // and the second must not have more points than the first.
    std::vector<Vec2> front0;  // the first ear's front geometry
    for (size_t i = 0; i < count; ++i) {
        const bool hidden = i >= sh.ears.size();
        const RigEar& e = sh.ears[hidden ? 0 : i];
        std::vector<Vec2> profile, front;
        switch (e.type) {
        case RigEar::Type::Triangle: {
            for (const Vec2& p : e.tri)
                profile.push_back(hidden ? Vec2{}
                                         : Vec2{p.x * std::cos(alpha) - p.y * std::sin(alpha) + e.ox,
                                                p.x * std::sin(alpha) + p.y * std::cos(alpha) + sh.earY});
            if (i == 0) {
                // Shifts the turned triangle so that its origin moves from ox to the front
                // position; its form stays the same.
                for (const Vec2& p : profile) front.push_back({p.x + sigma * C - e.ox, p.y});
                front0 = front;
            } else {
                front = mirrored(front0);
            }
            std::vector<Vec2> pts = mix(profile, front);
            for (Vec2& p : pts) p = f.R(p);
            out.poly(pts, true);
            break;
        }
        case RigEar::Type::Leaf: {
            const double theta = earAngle(i) + layLeaf;
            const Vec2 v = (e.tip - e.base).rotated(theta);
            // The second entry is the vector from base to tip, not a point. The twin's tiny 0.001
            // keeps its length above zero in profile, where the normal is divided by it.
            profile = hidden ? std::vector<Vec2>{{0, 0}, {0, 0.001}} : std::vector<Vec2>{e.base, v};
            if (i == 0) {
                const Vec2 up{0, v.length()};
                // faceEarUp is the share by which the ear straightens: 0 keeps its lean, 1 stands
                // it upright at the same length.
                front = {{sigma * C, e.base.y}, v + (up - v) * sh.faceEarUp};
                front0 = front;
            } else {
                front = mirrored(front0);
            }
            const std::vector<Vec2> bv = mix(profile, front);
            const Vec2 B = bv[0], V = bv[1];
            const double l = V.length();
            const Vec2 n = Vec2{-V.y, V.x} / l;
            std::array<Vec2, 6> left{}, right{};
            for (size_t k = 0; k < kLeafProfile.size(); ++k) {
                const double s = kLeafProfile[k][0];
                const double hw = kLeafProfile[k][1] * e.leafW / 2;
                // Shifts both edges the same way, so the leaf curves without getting wider; the
                // shift peaks at 0.06 of the length halfway along.
                const double bendK = 0.06 * l * std::sin(s * std::numbers::pi) * (i == 0 ? 1.0 : g);
                left[k] = B + V * s + n * (hw + bendK);
                right[k] = B + V * s - n * (hw - bendK);
            }
            std::vector<Vec2> pts;
            pts.reserve(13);
            for (const Vec2& p : left) pts.push_back(f.R(p));
            pts.push_back(f.R(B + V * 1.05));
            // Walks back down the other side so the outline closes. The test comes before the
            // decrement because k is unsigned.
            for (size_t k = right.size(); k-- > 0;) pts.push_back(f.R(right[k]));
            out.poly(pts, true);
            break;
        }
        case RigEar::Type::Capsule: {
            const double theta = earAngle(i) + layCap;
            profile = hidden ? std::vector<Vec2>{{0, 0}, {0, 0}}
                             : std::vector<Vec2>{e.base, e.base + (e.tip - e.base).rotated(theta)};
            if (i == 0) {
                // Both ends move by the same amount, so the capsule keeps its length and lean in
                // the front view.
                const double dx = sigma * C - e.base.x;
                front = {profile[0] + Vec2{dx, 0}, profile[1] + Vec2{dx, 0}};
                front0 = front;
            } else {
                front = mirrored(front0);
            }
            const std::vector<Vec2> pts = mix(profile, front);
            out.cap(f.R(pts[0]), f.R(pts[1]), e.capW.w1, e.capW.w2, e.sharp);
            break;
        }
        case RigEar::Type::Dot: {
            profile = {hidden ? Vec2{} : e.dot};
            if (i == 0) {
                front = {{sigma * C, e.dot.y}};
                front0 = front;
            } else {
                front = mirrored(front0);
            }
            const double r0 = sh.ears[0].r;
            // Both ears end at the first one's radius. The twin grows from 0, and a real second
            // ear of 0.06 beside a first of 0.1 is 0.08 at face 0.5.
            const double r = i == 0 ? r0 : hidden ? r0 * face : e.r + (r0 - e.r) * face;
            out.dot(f.R(mix(profile, front)[0]), r, true);
            break;
        }
        }
    }
}

}  // namespace orlun
