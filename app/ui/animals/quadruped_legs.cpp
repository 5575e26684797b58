// The four legs of the quadruped pose: each foot from its gait or posed entry, the bones
// solved from the hip or shoulder down to it, kept above their ground clamps.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/animals/leg_reach.h"
#include "ui/animals/pose_frame.h"

namespace orlun {

// Reads f.hip and f.shoulder, so both anchors must be placed before the call. A hind leg writes
// four caps; a fore leg adds a cap from the spine to the shoulder and a paw dot.
void emitLeg(PoseFrame& f, RigPartWriter& out, int leg, bool hind) {
    static const char* const names[4] = {"hn", "hf", "fn", "ff"};
    const RigShape& sh = f.shape;
    const auto& entry = f.clip.legs[static_cast<size_t>(leg)];
    if (!entry)
        throw std::logic_error("rig clip " + f.clip.name + ": leg " + names[leg] + " is missing");
    const LegState st = legState(f.clip, *entry, hind, f.t);

    const RigWidths& toeW = hind ? sh.wToeH : sh.wToeF;
    const double floor = std::max(sh.pad, toeW.w1 / 2 + 0.002);
    // A raised body takes swinging feet up with it by 0.9 of the rise; planted feet stay down, and
    // a lowered body pushes no foot into the ground.
    const double extraLift = st.planted ? 0.0 : 0.9 * std::max(0.0, f.ex.exDy);
    const double c = hind ? -0.5 : 0.5;
    // Foot x equal to c lands at the spine's end, and only the distance from c is scaled by xs.
    // With c 0.5, spineLen 0.8, xs 0.5 and st.x 0.6 the foot is at 0.4 + 0.05 = 0.45.
    double fx = sh.spineLen * c + (st.x - c) * sh.xs;
    const double fy = (st.lift + extraLift) * sh.hs + floor;

    const double m = hind ? sh.meta : sh.metc;
    Vec2 q{fx - m * std::sin(st.angle), fy + m * std::cos(st.angle)};
    const Vec2 root = hind ? f.hip : f.shoulder;
    const double a = hind ? sh.femur : sh.hum;
    const double b = hind ? sh.tibia : sh.rad;

    // A planted foot beyond 98.5 % of the upper bones' reach slides toward the body.
    if (st.planted) {
        const double L = 0.985 * (a + b);
        const double v = root.y - q.y;
        // Horizontal reach left at this height, 0 when the height alone uses up L. With a + b =
        // 0.4 and v = 0.3, L is 0.394 and hmax about 0.255, so a foot 0.3 ahead slides back by
        // about 0.045.
        const double hmax = std::sqrt(std::max(0.0, L * L - v * v));
        const double dx = q.x - root.x;
        if (hmax < std::abs(dx)) {
            const double shift = (dx > 0 ? 1.0 : dx < 0 ? -1.0 : 0.0) * hmax - dx;
            // The ankle and the foot shift together, so the lowest bone keeps its angle.
            q.x += shift;
            fx += shift;
        }
    }

    LegReach reach = legReach(root, q, a, b, hind ? 1.0 : -1.0);
    Vec2 knee = reach.knee;
    Vec2 e = reach.end;
    const RigWidths& upper = hind ? sh.wThigh : sh.wArm;
    const RigWidths& lower = hind ? sh.wShank : sh.wFore;
    knee.y = std::max(knee.y, upper.w2 / 2 + 0.004);
    e.y = std::max(e.y, lower.w2 / 2 + 0.004);

    // Only a shortened reach carries the foot along; a clamped ankle alone leaves it.
    Vec2 foot = reach.shortened ? Vec2{fx + e.x - q.x, fy + e.y - q.y} : Vec2{fx, fy};
    foot.y = std::max(foot.y, floor);

    // A lifted toe continues the line of the lowest bone, turned up a little; a planted one lies
    // flat. The angle is taken after the clamps so that it fits the joints as drawn.
    double tau = std::atan2(foot.y - e.y, foot.x - e.x);
    tau = st.planted ? 0.0 : tau + (hind ? 0.5 : 0.35);
    const double lambda = hind ? sh.toeH : sh.toeF;
    const Vec2 toe{foot.x + lambda * std::cos(tau),
                   std::max(toeW.w2 / 2 + 0.002, foot.y + lambda * std::sin(tau))};
    // emitAcorn places the nut by this point, so this leg must be emitted before it.
    if (leg == RigClip::kFn) f.fnToe = toe;

    if (hind) {
        out.cap(root, knee, sh.wThigh.w1, sh.wThigh.w2);
        out.cap(knee, e, sh.wShank.w1, sh.wShank.w2);
        out.cap(e, foot, sh.wMeta.w1, sh.wMeta.w2);
        out.cap(foot, toe, sh.wToeH.w1, sh.wToeH.w2);
        return;
    }
    const SpineSample top = f.at(sh.shU - 0.04);
    out.cap(top.point(), root, sh.wScap.w1, sh.wScap.w2);
    out.cap(root, knee, sh.wArm.w1, sh.wArm.w2);
    out.cap(knee, e, sh.wFore.w1, sh.wFore.w2);
    out.cap(e, foot, sh.wMetc.w1, sh.wMetc.w2);
    out.cap(foot, toe, sh.wToeF.w1, sh.wToeF.w2);
    const double tf = sh.wToeF.w1;
    const double pawBig = f.clip.pawBig.at(f.t, 0);
    out.dot((foot.x + toe.x) / 2, std::max(0.002 + 0.62 * tf, (foot.y + toe.y) / 2),
            0.62 * tf * (1 + 0.5 * pawBig));
}

}  // namespace orlun
