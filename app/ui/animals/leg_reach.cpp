/*
 * Computes a foot's state from a clip and, independently, solves a two-bone limb for its middle
 * joint. legState reads posed legs from their own curves and gait legs by phase, asking need for a
 * curve only when the phase uses it. legReach is plain geometry that the bird rigs call too.
 */
#include "ui/animals/leg_reach.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orlun {

namespace {

const KeyList& need(const std::optional<KeyList>& keys, const char* name) {
    if (!keys) throw std::logic_error(std::string("rig clip: ") + name + " is missing");
    return *keys;
}

const RigSwing& need(const std::optional<RigSwing>& swing, const char* name) {
    if (!swing) throw std::logic_error(std::string("rig clip: ") + name + " is missing");
    return *swing;
}

}  // namespace

LegState legState(const RigClip& clip, const RigLeg& entry, bool hind, double t) {
    LegState st;
    if (entry.posed) {
        st.x = curve(entry.px, true, t);
        const double y = std::max(0.0, curve(entry.py, true, t));
        st.lift = y;
        // Without an angle curve the angle follows the lift and stops changing at 0.3. A hind foot
        // at 0.15 gets 0.45 - 0.675 = -0.225.
        const double k = std::min(1.0, y / 0.3);
        if (entry.pa)
            st.angle = curve(*entry.pa, true, t);
        else
            st.angle = hind ? 0.45 - 1.35 * k : 0.05 - 0.85 * k;
        st.planted = y < 0.012;
        return st;
    }
    // Phase since touchdown, wrapped into one cycle so that a stance may run across the end of the
    // clip.
    const double ph = (t - entry.ts) - std::floor(t - entry.ts);
    if (ph < entry.D) {
        const double k = ph / entry.D;
        st.x = entry.td + k * (entry.lo - entry.td);
        st.lift = 0;
        st.angle = curve(hind ? need(clip.hindAlphaSt, "hindAlphaSt")
                              : need(clip.foreAlphaSt, "foreAlphaSt"),
                         false, k);
        st.planted = true;
        return st;
    }
    const double s = (ph - entry.D) / (1 - entry.D);
    const RigSwing& swing =
        hind ? need(clip.hindSwing, "hindSwing") : need(clip.foreSwing, "foreSwing");
    const double X = curve(swing.x, false, s);
    // Dividing by the curve's last value makes the foot land exactly on td in whatever unit the
    // curve is written, so that value must not be 0.
    const double A = swing.x.value(swing.x.size() - 1);
    st.x = entry.lo + X * (entry.td - entry.lo) / A;
    st.lift = std::max(0.0, curve(swing.y, false, s));
    st.angle = curve(hind ? need(clip.hindAlphaSw, "hindAlphaSw")
                          : need(clip.foreAlphaSw, "foreAlphaSw"),
                     false, s);
    st.planted = false;
    return st;
}

// Finds the upper bone's angle from the law of cosines: lengths 3 and 4 at distance 5 give a
// cosine of 0.6, about 53 degrees off the line to the target.
LegReach legReach(Vec2 root, Vec2 target, double a, double b, double bend) noexcept {
    const Vec2 dv = target - root;
    const double e = dv.length();
    // Keeps the triangle from going flat and d above 0 for the division below. Two bones of length
    // 1 with a target 3 away use 1.999 and report shortened. A target that is too near stays the
    // end; just the knee is computed from the larger distance.
    const double d = std::min(std::max(e, std::abs(a - b) + 0.001), a + b - 0.001);
    const double cosk = std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0, 1.0);
    const double gamma = std::atan2(dv.y, dv.x) + bend * std::acos(cosk);
    LegReach out;
    out.knee = root + Vec2::unitOf(gamma) * a;
    if (e > d) {
        out.end = root + dv * (d / e);
        out.shortened = true;
    } else {
        out.end = target;
    }
    return out;
}

}  // namespace orlun
