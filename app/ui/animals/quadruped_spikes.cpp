// Optional parts of the quadruped pose: the rump pom, back bristles and rump spikes, the
// saw spikes that close into a ball with its plug, the held nut and the bark rays.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/animals/pose_frame.h"

namespace orlun {

namespace {

constexpr double kPi = std::numbers::pi;

// Halves round away from zero: 2.5 gives 3.
int nearest(double v) { return static_cast<int>(std::round(v)); }

// The four corners of a saw tooth standing on the stretch from a to e.
std::array<Vec2, 4> tooth(Vec2 a, Vec2 e, double lean, double height) {
    const Vec2 d = e - a;
    double len = d.length();
    // Avoids a division by zero. With no length the normal is zero as well, and all four corners
    // fall on a.
    if (len == 0) len = 1;
    // The normal points to the left of the path. Along the back, walked from front to rump, and
    // round the ball, walked counterclockwise, that is inward, so the tip goes the other way.
    const Vec2 n = Vec2{-d.y, d.x} / len;
    return {a + n * 0.09, a, a + d * lean - n * height, e + n * 0.09 - d * 0.15};
}

// Varies the teeth by index, not by time, within 24 % of H, so each keeps its height from frame to
// frame. Tooth 0 gets about 1.084 H.
double toothHeight(double H, int j) {
    return H * (1 + 0.14 * std::sin(2.3 * j) + 0.1 * std::sin(0.9 * j + 1));
}

// Cuts the back line into n equal stretches with a tooth on each, then moves the teeth toward the
// ball by the clip's ball amount. Needs the outline, its mean and the rump cap.
void emitSaw(PoseFrame& f, RigPartWriter& out, double H) {
    const RigShape& sh = f.shape;
    std::vector<Vec2> path;
    for (int i = std::clamp(nearest(20 * sh.spikeHi), 0, 20); i >= 0; --i) path.push_back(f.top[i]);
    // sawEnd sets how far the saw runs down the rump: 0 adds no cap point, 1 adds all five, and
    // 0.6 gives F 2 and adds points 5, 4 and 3.
    const int F = nearest(5 * (1 - sh.sawEnd));
    for (int k = 5; k >= F + 1 && k >= 1; --k) path.push_back(f.cap[k]);
    std::vector<double> c(path.size(), 0.0);
    // Running length at each path point, so that `at` can place teeth by distance although the
    // points are unevenly spaced.
    for (size_t j = 1; j < path.size(); ++j) c[j] = c[j - 1] + (path[j] - path[j - 1]).length();
    const double total = c.back();
    auto at = [&](double s) {
        if (path.size() == 1) return path[0];
        s = std::clamp(s, 0.0, total);
        size_t i = 1;
        while (i < path.size() - 1 && !(s <= c[i])) ++i;
        double div = c[i] - c[i - 1];
        // Two equal neighbouring points would otherwise divide by zero.
        if (div == 0) div = 1;
        return path[i - 1] + (path[i] - path[i - 1]) * ((s - c[i - 1]) / div);
    };

    const int n = sh.spikeN;
    const double step = n > 0 ? total / n : 0;
    const double lean = sh.sawLean + 0.5;
    std::vector<std::array<Vec2, 4>> saw;
    saw.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int j = 0; j < n; ++j) saw.push_back(tooth(at(j * step), at((j + 1) * step), lean, toothHeight(H, j)));

    // The ball: the saw teeth move onto a circle, the extra teeth grow out of its centre.
    const double b = f.clip.ball.at(f.t, 0);
    const Vec2 centre = f.outlineMean;
    const int K = n + sh.ballN;
    const double rho = sh.ballR;
    // The circle starts in the direction of the saw's first point, so tooth 0 moves outward or
    // inward without circling the body.
    const Vec2 start = at(0) - centre;
    const double psi = std::atan2(start.y, start.x);
    std::vector<std::array<Vec2, 4>> extra;
    for (int l = 0; l < K; ++l) {
        const Vec2 a = centre + Vec2::unitOf(psi + 2 * kPi * l / K) * rho;
        const Vec2 e = centre + Vec2::unitOf(psi + 2 * kPi * (l + 1) / K) * rho;
        const std::array<Vec2, 4> q = tooth(a, e, lean, toothHeight(H, l));
        if (l < n) {
            // Corner by corner, b 0 leaves the tooth on the back and b 1 puts it on the circle.
            for (size_t k = 0; k < 4; ++k) saw[l][k] = saw[l][k] + (q[k] - saw[l][k]) * b;
        } else {
            std::array<Vec2, 4> grown{};
            // At b 0 the extra teeth are points at the centre. They are still written, so the part
            // count does not change as the ball closes.
            for (size_t k = 0; k < 4; ++k) grown[k] = centre + (q[k] - centre) * b;
            extra.push_back(grown);
        }
    }
    for (const auto& t : saw) out.poly({t[0], t[1], t[2], t[3]}, true, sh.spikeLw);
    out.dot(centre, rho * b);
    for (const auto& t : extra) out.poly({t[0], t[1], t[2], t[3]}, true, sh.spikeLw);
    // roll reads these two to set the ball on the ground; with b 0 the radius is 0 and it uses the
    // body outline instead.
    f.ballRadius = rho * b;
    f.ballSpikeH = H * b;
}

void emitBristles(PoseFrame& f, RigPartWriter& out, double H) {
    const RigShape& sh = f.shape;
    const double t = f.t;
    const int n = sh.spikeN;
    for (int i = 0; i < n; ++i) {
        // Spreads the spikes evenly with one on each end: 5 spikes from 0.2 to 0.8 stand 0.15
        // apart. A single spike stands at spikeLo.
        const double u = sh.spikeLo + (sh.spikeHi - sh.spikeLo) * (n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
        // Spikes too flat to see shrink to a point on the spine but keep their place in the list.
        if (f.beta < 0.01) {
            const Vec2 p = f.at(u).point();
            out.poly({p, p, p}, true);
            continue;
        }
        const double g = f.gt(u) * f.gS;
        const double k = H * (1 + sh.spikeShim * (0.53 * std::sin(7.3 * i + 140 * t) + 0.35 * std::sin(2.1 * i)));
        auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
        // The feet of the spike sink 0.02 below the back line so that no gap shows, and the tip
        // leans toward the rump by spikeLean. Clamping keeps all three positions on the spine.
        out.poly({PoseFrame::off(f.at(clamp01(u - sh.spikeW)), g - 0.02),
                  PoseFrame::off(f.at(clamp01(u - sh.spikeW - sh.spikeLean)), g + k),
                  PoseFrame::off(f.at(clamp01(u + sh.spikeW)), g - 0.02)},
                 true, sh.spikeLw);
    }
    const int rs = sh.rumpSpikes;
    for (int i = 0; i < rs; ++i) {
        // Fans the spikes round the back of the rump, from near the top down toward the bottom.
        // With 4 spikes they lie from 0.89 pi to 0.25 pi away from the bottom direction.
        const double mu = f.rumpPhi - (1 - (i + 0.5) * 0.86 / rs) * kPi;
        const Vec2 q = f.rumpCentre + Vec2::unitOf(mu) * (0.9 * f.rumpR);
        const Vec2 e = Vec2::normalOf(mu) * 0.032;
        // The spike starts at 0.9 of the rump radius; the added tenth brings it out to the edge
        // before its own height counts.
        const double len =
            H * (0.95 + sh.spikeShim * (0.5 * std::sin(3.1 * i + 140 * t) + 0.3 * std::sin(1.7 * i))) +
            0.1 * f.rumpR;
        out.poly({q + e, q + Vec2::unitOf(mu) * len - Vec2{0.015, 0}, q - e}, true,
                 sh.spikeLw);
    }
    // Tells roll that there is no ball.
    f.ballRadius = 0;
    f.ballSpikeH = 0;
}

}  // namespace

void emitPom(const PoseFrame& f, RigPartWriter& out) {
    const RigShape& sh = f.shape;
    if (sh.pom == 0) return;
    // 108 degrees from the bottom direction, round the back: for a level spine this points
    // backwards and slightly up.
    const double a = f.rumpPhi - 0.6 * kPi;
    out.dot(f.rumpCentre + Vec2::unitOf(a) * (1.02 * f.rumpR), sh.pom * f.gS, true);
}

// Needs the final beta, and either branch sets the ball size that roll reads.
void emitSpikes(PoseFrame& f, RigPartWriter& out) {
    const double H = f.beta * f.shape.spikeH;
    if (f.shape.saw)
        emitSaw(f, out, H);
    else
        emitBristles(f, out, H);
}

void emitAcorn(const PoseFrame& f, RigPartWriter& out) {
    if (!f.shape.acorn) return;
    // An amount of 1 gives 1.35 and radii of about 0.065 and 0.079. Below 0.01 the nut waits at
    // the shoulder as a speck, so its two parts exist in each frame.
    const double a = f.clip.acorn.at(f.t, 0) * 1.35;
    const Vec2 c = a >= 0.01 ? f.fnToe + Vec2{0.045, 0.05} : f.shoulder;
    out.ell(c.x, c.y, 0.048 * a + 0.0005, 0.058 * a + 0.0005, 0.3, true, true);
    const double w = 0.062 * a + 0.0005;
    out.cap(c.x - 0.028 * a, c.y + 0.04 * a, c.x + 0.012 * a, c.y + 0.052 * a, w, w,
            true, true);
}

void emitPlug(const PoseFrame& f, RigPartWriter& out) {
    if (!f.shape.saw) return;
    const double p = f.clip.plug.at(f.t, 0);
    // Halfway between the rump end of the spine and the head centre, so the head must be placed
    // first. The eight corners grow from this point with the plug amount.
    const Vec2 centre = (f.spine[0].point() + Vec2{f.hx, f.hy}) * 0.5;
    std::vector<Vec2> pts;
    pts.reserve(8);
    for (int k = 0; k < 8; ++k) {
        Vec2 q = centre + Vec2::unitOf(k * kPi / 4) * p;
        q.y = std::max(q.y, 0.02);
        pts.push_back(q);
    }
    out.poly(pts);
}

void emitBark(const PoseFrame& f, RigPartWriter& out) {
    if (!f.shape.bark) return;
    const RigBark& bark = *f.shape.bark;
    // Negative values count as silence. At 0 each ray shrinks to a point of zero width; above 0
    // the small e keeps the tips from vanishing.
    const double k = std::max(0.0, f.clip.bark.at(f.t, 0));
    const double S = bark.size * k;
    const double g = bark.gap * (0.6 * k + 0.4);
    const double e = k > 0 ? 0.0005 : 0.0;
    const Vec2 o = f.R(bark.at);
    for (const double ray : bark.rays) {
        const double gamma = ray + f.h;
        const Vec2 u = Vec2::unitOf(gamma), v = Vec2::normalOf(gamma);
        // Each ray is a zigzag of three caps, stepping to one side, across to the other and out to
        // the tip. Neighbouring caps share a width where they meet.
        const Vec2 p0 = o + u * g;
        const Vec2 p1 = o + u * (g + 0.42 * S) + v * (0.2 * S);
        const Vec2 p2 = o + u * (g + 0.52 * S) - v * (0.16 * S);
        const Vec2 p3 = o + u * (g + S) + v * (0.04 * S);
        out.cap(p0, p1, 0.05 * S + e, 0.085 * S + e, true, true);
        out.cap(p1, p2, 0.085 * S + e, 0.07 * S + e, true, true);
        out.cap(p2, p3, 0.07 * S + e, 0.012 * S + e, true, true);
    }
}

}  // namespace orlun
