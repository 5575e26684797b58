/*
 * Turns one clip time into the list of rig parts that make up a four-legged animal. poseInto
 * drives the work: it fills a PoseFrame with measures, fits pitch and height to the ground, builds
 * the spine, then lets the emit functions append their parts in a fixed order. The frame is the
 * shared state, and later steps read what earlier ones stored, such as the spine, the anchors, the
 * head centre and the ball size, so the order of calls matters. A clip with a roll turns the
 * completed list as a last step. Duck shapes leave early through duckDraw.
 */
#include "ui/animals/quadruped_pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ui/animals/bird_rig.h"
#include "ui/animals/pose_frame.h"

namespace orlun {

namespace {

constexpr double kPi = std::numbers::pi;

// Lays out 21 samples from the middle one outwards, so (cx, c) stays fixed whatever the pitch or
// bend. The angle falls evenly from p + bend / 2 at sample 0 to p - bend / 2 at sample 20: with p
// 0 and bend 0.4, from 0.2 to -0.2.
Spine build(double p, double c, double cx, double bend, double seg) {
    Spine s{};
    s[10] = SpineSample::of(cx, c, p);
    for (int i = 11; i <= 20; ++i) {
        // Each step runs along the angle halfway between its two samples, hence the half index;
        // the stored angle belongs to the sample itself.
        const double psi = p - ((i - 0.5) / 20 - 0.5) * bend;
        s[i] = SpineSample::of(s[i - 1].x + seg * std::cos(psi), s[i - 1].y + seg * std::sin(psi),
                               p - (i / 20.0 - 0.5) * bend);
    }
    for (int i = 9; i >= 0; --i) {
        const double psi = p - ((i + 0.5) / 20 - 0.5) * bend;
        s[i] = SpineSample::of(s[i + 1].x - seg * std::cos(psi), s[i + 1].y - seg * std::sin(psi),
                               p - (i / 20.0 - 0.5) * bend);
    }
    return s;
}

// A positive excess means that at least one anchor stands higher than its stretched leg can reach;
// lift is an upward shift and is 0 or more.
struct Fit {
    double excess = 0, lift = 0;
};

// The ground fit of one call. A spine built with pitch p is the spine of pitch 0 turned by p
// about its middle sample, and so are its outline, rump circle and anchors: they are built
// once and only turned for each pitch factor the fit tries.
class GroundFit {
public:
    // Reads gS, g0top, g0bot, gTop and gBot from the frame, so these must be filled in first. The
    // frame itself is not kept.
    GroundFit(const PoseFrame& f, double pitch0, double height, double cx, double bend, double seg)
        : _pitch0(pitch0), _height(height) {
        const RigShape& sh = f.shape;
        const Spine flat = build(0, height, cx, bend, seg);
        const Vec2 mid{cx, height};
        auto rel = [&](Vec2 p) { return p - mid; };
        // The circle spans the first top and bottom points. With girths 0.3 and 0.2 and gS 1, its
        // centre lies 0.05 above the spine and its radius is 0.25.
        _rel[0] = rel(PoseFrame::off(flat[0], (f.g0top - f.g0bot) / 2 * f.gS));
        _rumpR = (f.g0top + f.g0bot) / 2 * f.gS;
        for (int i = 0; i <= 20; ++i) {
            _rel[static_cast<size_t>(1 + 2 * i)] = rel(PoseFrame::off(flat[i], -f.gBot[i] * f.gS));
            _rel[static_cast<size_t>(2 + 2 * i)] = rel(PoseFrame::off(flat[i], f.gTop[i] * f.gS));
        }
        _hip = rel(PoseFrame::off(PoseFrame::atS(flat, sh.hipU), -sh.hipDown));
        _shoulder = rel(PoseFrame::off(PoseFrame::atS(flat, sh.shU), -sh.shDown));
        _reachH = sh.pad + 0.95 * (sh.femur + sh.tibia + sh.meta);
        _reachF = sh.pad + 0.95 * (sh.hum + sh.rad + sh.metc);
    }

    // How far the feet, stretched to 95 % of their legs, miss the ground, and the lift that
    // keeps the body 0.03 above it, for the pitch scaled by s.
    Fit at(double s) const {
        const double p = s * _pitch0;
        const double sn = std::sin(p), cs = std::cos(p);
        // Only the height of a turned point matters to the fit, so x is not computed.
        auto y = [&](Vec2 r) { return _height + r.x * sn + r.y * cs; };
        // Turning moves the circle's centre but not its radius, so its lowest point is centre
        // minus radius at any pitch.
        double low = y(_rel[0]) - _rumpR;
        for (size_t i = 1; i < _rel.size(); ++i) low = std::min(low, y(_rel[i]));
        // A lowest point at -0.02 gives a lift of 0.05; a body already 0.03 or more above the
        // ground gets none.
        const double lift = std::max(0.0, 0.03 - low);
        // The lift counts against the legs, since raising the body also raises the hip and the
        // shoulder. The worse of the two pairs decides.
        return {std::max(y(_hip) + lift - _reachH, y(_shoulder) + lift - _reachF), lift};
    }

private:
    double _pitch0, _height;
    std::array<Vec2, 43> _rel{};  // rump circle centre, then belly and back points
    double _rumpR = 0;
    Vec2 _hip, _shoulder;
    double _reachH = 0, _reachF = 0;
};

// Needs the final spine, and sets the head centre and both neck ends for the emit functions that
// follow.
void placeNeckAndHead(PoseFrame& f) {
    const RigShape& sh = f.shape;
    const SpineSample n = f.at(0.97);
    // Share of the head height taken from the shape's headY instead of the neck: at 1 the height
    // ignores the spine's end, at 0 it follows the neck fully.
    const double stab = f.clip.headStab.value_or(0.45);
    const bool lay = f.clip.tailFloor;
    const double nu = 0.5 * (1 - stab) * n.a + f.clip.neckUp.at(f.t, 0) + sh.neckUp * (lay ? 0.3 : 1);
    f.hx = n.x + sh.neckLen * std::cos(nu);
    double hy = lerp(n.y + sh.neckLen * std::sin(nu), sh.headY + f.ex.exDy * sh.hs, stab) +
                0.05 * sh.hs + f.clip.headDy.required(f.t, "headDy") * sh.hs;
    // Keeps both the head's half height and the neck's end radius 0.012 clear of the ground,
    // whichever is larger.
    f.hy = std::max(hy, std::max(sh.headRy, sh.neckW.w2 / 2) + 0.012);
    Vec2 k = PoseFrame::off(n, -0.07);
    k.y = std::max(k.y, sh.neckW.w1 / 2 + 0.005);
    f.neckFrom = k;
    f.neckTo = {f.hx - 0.04, f.hy - 0.02};
}

void emitHead(const PoseFrame& f, RigPartWriter& out) {
    const RigShape& sh = f.shape;
    if (sh.nape) {
        const RigNape& nape = *sh.nape;
        const Vec2 from = PoseFrame::off(f.at(nape.u), f.gt(nape.u) * f.gS - nape.inset);
        out.cap(from, f.R(nape.head), nape.w.w1, nape.w.w2);
    }
    if (!sh.headPoly) {
        // The backward shift fades as face goes to 1, where the ellipse is centred on x 0 of the
        // head.
        const Vec2 c = sh.headBack != 0 ? f.R(-sh.headBack * (1 - f.face), 0.01) : Vec2{f.hx, f.hy};
        out.ell(c.x, c.y, sh.headRx, sh.headRy, f.h);
    } else {
        std::vector<Vec2> pts;
        pts.reserve(sh.headPoly->size());
        for (const Vec2& p : *sh.headPoly) {
            // Each corner moves toward the ellipse point taken at its own polar angle: face 0
            // keeps the polygon, face 1 puts every corner on the ellipse. The corner count stays
            // the same, which blending needs.
            const double th = std::atan2(p.y, p.x);
            pts.push_back(f.R(p.x + (sh.headRx * std::cos(th) - p.x) * f.face,
                              p.y + (sh.headRy * std::sin(th) - p.y) * f.face));
        }
        out.poly(pts);
    }
}

void emitMuzzleAndJaw(const PoseFrame& f, RigPartWriter& out) {
    const RigShape& sh = f.shape;
    // Shortens the muzzle and jaw lengthwise as the face turns: at face 1 a point at x 0.2 is
    // drawn at 0.03, while its height is unchanged.
    const double q = 1 - 0.85 * f.face;
    for (const RigMuzzle& m : sh.muzzle) {
        if (m.isDot)
            out.dot(f.R(m.a.x * q, m.a.y), m.r);
        else
            out.cap(f.R(m.a.x * q, m.a.y), f.R(m.b.x * q, m.b.y), m.w.w1, m.w.w2);
    }
    // Opening the jaw by 1 drops its front end by 0.1 but its back end by just 0.02, so it swings
    // as if hinged at the back.
    const double j = f.clip.jaw.at(f.t, 0);
    out.cap(f.R(sh.jawA.x * q, sh.jawA.y - 0.02 * j),
            f.R((sh.jawB.x - 0.015 * j) * q, sh.jawB.y - 0.1 * j), sh.jawW.w1,
            sh.jawW.w2, true);
}

// Chains n segments of equal length from the rump, then adds two quills per segment, one on each
// side. The part count depends on n alone.
void emitTail(const PoseFrame& f, RigPartWriter& out) {
    const RigShape& sh = f.shape;
    const RigClip& clip = f.clip;
    const int n = static_cast<int>(std::round(sh.tailSeg));
    if (n < 1) return;
    const double ell = sh.tailLen / n;
    // A tail lying on the floor needs both the clip's flag and a shape whose tail is long enough
    // and does not droop too strongly.
    const bool floor = clip.tailFloor && sh.tailLen > 0.3 && sh.tailDroop > -1;
    const SpineSample& s0 = f.spine[0];
    std::vector<Vec2> p(static_cast<size_t>(n) + 1);
    p[0] = floor ? Vec2{s0.x + 0.02, 0.06} : Vec2{s0.x, s0.y};
    const bool waveOn = clip.tailWave.value_or(0.0) != 0;
    // The swing scale applies just while the wave is on; any value but 1 needs tailMean as the
    // centre to scale about.
    const double sigma = waveOn && sh.tailSwing ? *sh.tailSwing : 1.0;
    if (sigma != 1 && !sh.tailMean)
        throw std::logic_error("rig shape " + sh.name + ": tailMean is missing");
    const double wave = sh.tailWave * clip.tailWave.value_or(0.0);
    // Called for its check alone, before the loop reads the keys; the value is dropped.
    if (!clip.tailBase.isCurve()) clip.tailBase.required(f.t, "tailBase");
    for (int j = 1; j <= n; ++j) {
        const double P = static_cast<double>(j) / n;
        // Joints further out read the curve at an earlier time, so the tip trails the root. With
        // tailLag 0.1 and t 0.3 the tip uses the value of 0.2.
        double base = curve(clip.tailBase.keys(), true, f.t - sh.tailLag * P);
        if (sigma != 1) base = *sh.tailMean + (base - *sh.tailMean) * sigma;
        base += sh.tailLift;
        // The extra wag grows from about a third of its amplitude near the root to all of it at
        // the tip, which runs 0.35 of a cycle behind.
        const double wag = f.ex.exTail != 0
                               ? f.ex.exTail * std::sin(2 * kPi * (f.ex.exTph - 0.35 * P)) * (0.65 * P + 0.35)
                               : 0;
        const double b = base + wag;
        const double omega = std::sin(2 * kPi * (f.t - sh.tailWaveK * P));
        double theta;
        // On the floor the tail starts out straight back, at angle pi, and curls up toward the
        // tip. tailLift is taken out again and the wave is left out.
        if (floor)
            theta = kPi - 1.5 * P * P - (b - sh.tailLift) * P;
        else
            theta = s0.a + kPi - b * (0.65 * std::sin(1.9 * P) + 0.35) + sh.tailDroop * P * P +
                    wave * omega * (0.85 * P + 0.15);
        p[j] = p[j - 1] + Vec2::unitOf(theta) * ell;
        if (floor) p[j].y = std::max(p[j].y, 0.05);
    }
    const double puff = clip.tailPuff.at(f.t, 1);
    // Half width at joint k, which may be fractional; the caps take full widths, hence the
    // doubling. Neighbouring caps share the width at their joint.
    auto width = [&](double k) { return puff * (sh.tailW0 + (sh.tailW1 - sh.tailW0) * k / n); };
    for (int k = 0; k < n; ++k) out.cap(p[k], p[k + 1], 2 * width(k), 2 * width(k + 1));
    for (int k = 0; k < n; ++k) {
        const Vec2 m = (p[k] + p[k + 1]) * 0.5;
        for (const double side : {1.0, -1.0}) {
            // Flat quills are still written, as triangles shrunk to a point, because blending
            // pairs parts by index.
            if (f.beta < 0.01) {
                out.poly({m, m, m}, true);
                continue;
            }
            const double delta = std::atan2(p[k + 1].y - p[k].y, p[k + 1].x - p[k].x);
            const Vec2 e = Vec2::normalOf(delta) * side;
            const double half = width(k + 0.5);
            // The quill stands out from the tail's edge by 0.035 to 0.105 times beta, with a phase
            // that differs by segment and side and shimmers with time.
            const double len = half + f.beta * (0.07 + 0.035 * std::sin(side + 5.1 * k + 140 * f.t));
            out.poly({p[k] + e * (0.6 * half),
                      m + e * len + Vec2::unitOf(delta) * 0.03,
                      p[k + 1] + e * (0.6 * half)},
                     true);
        }
    }
}

// Expects the body outline as the first part. The centre of rotation is the mean of its points,
// which is also the centre of the ball, so a ball turns about itself.
void roll(PoseFrame& f, RigParts& parts) {
    const double rho = curve(*f.clip.roll, false, f.t);
    const RigPart& body = parts.front();
    Vec2 c;
    for (int i = 0; i < body.pointCount(); ++i) c = c + body.point(i);
    c = c / body.pointCount();
    const double cs = std::cos(rho), sn = std::sin(rho);
    for (RigPart& part : parts) {
        for (size_t i = 0; i + 1 < part.points.size(); i += 2) {
            const double x = part.points[i] - c.x, y = part.points[i + 1] - c.y;
            part.points[i] = c.x + x * cs - y * sn;
            part.points[i + 1] = c.y + x * sn + y * cs;
        }
        // Turning the centre of an ellipse does not turn its axes, so its angle takes the roll
        // too.
        if (part.kind == RigPart::Ell) part.angle += rho;
    }
    double rise;
    // A ball rests on its spikes, so its height comes from its radius and spike height. Otherwise
    // the turned outline is put with its lowest point at 0.03, which may also move the animal
    // down.
    if (f.ballRadius > 0) {
        rise = f.ballRadius + 1.15 * f.ballSpikeH - c.y;
    } else {
        double low = body.points[1];
        for (int i = 0; i < body.pointCount(); ++i) low = std::min(low, body.point(i).y);
        rise = 0.03 - low;
    }
    for (RigPart& part : parts)
        for (size_t i = 1; i < part.points.size(); i += 2) part.points[i] += rise;
}

}  // namespace

// The index stops at 19 so that the next sample exists: u 1 gives i 19 and k 1. k itself is not
// clamped, so u outside 0 to 1 extends the end segment. For u 0.97, i is 19 and k 0.4.
SpineSample PoseFrame::atS(const Spine& spine, double u) noexcept {
    const double s = 20 * u;
    const int i = std::clamp(static_cast<int>(std::floor(s)), 0, 19);
    const double k = s - i;
    const SpineSample& p = spine[static_cast<size_t>(i)];
    const SpineSample& q = spine[static_cast<size_t>(i) + 1];
    return SpineSample::of(lerp(p.x, q.x, k), lerp(p.y, q.y, k), lerp(p.a, q.a, k));
}

double PoseFrame::gt(double u) const { return curve(shape.girth, false, u, 1); }

RigParts pose(const RigClip& clip, const RigShape& shape, double t, const PoseExtras& extras) {
    RigParts out;
    poseInto(out, clip, shape, t, extras);
    return out;
}

void blendPoseInto(RigParts& result, double w, const RigClip& clip, const RigShape& shape, double t,
                   const PoseExtras& extras) {
    if (w <= 0) return;
    if (w >= 1) {
        poseInto(result, clip, shape, t, extras);
        return;
    }
    thread_local RigParts scratch;
    // The scratch pose is made before `result` is touched, so a throw here leaves `result`
    // unchanged.
    poseInto(scratch, clip, shape, t, extras);
    blendPartsInto(result, scratch, w);
}

void poseInto(RigParts& parts, const RigClip& clip, const RigShape& shape, double t, const PoseExtras& extras) {
    // A duck shape must also carry its bird entry, which is read without a check.
    if (shape.duck) {
        parts = duckDraw(duckParams(t, clip, *shape.bird), *shape.bird);
        return;
    }

    PoseFrame f(clip, shape, t, extras);
    const RigShape& sh = shape;

    // Measures.
    f.F = clip.flex.required(t, "flex") * sh.flexS;
    const double bend = 1.25 * f.F;
    const double seg = sh.spineLen / 20;
    const double pitch0 = clip.pitch.required(t, "pitch") + extras.exDp;
    // A cy of 0.8 is the neutral height: with hs 0.5, a cy of 0.9 raises the body by 0.05 above
    // cyBase.
    const double height = sh.cyBase + (clip.cy.required(t, "cy") - 0.8 + extras.exDy) * sh.hs;
    const double cx = clip.cx.at(t, 0) * sh.spineLen;
    f.gS = clip.girthS.at(t, 1);
    for (int i = 0; i <= 20; ++i) {
        f.gTop[i] = curve(sh.girth, false, i / 20.0, 1);
        f.gBot[i] = curve(sh.girth, false, i / 20.0, 2);
    }
    f.g0top = sh.girth.value(0, 1);
    f.g0bot = sh.girth.value(0, 2);
    const double g0top = f.g0top, g0bot = f.g0bot;

    // Ground fit.
    const GroundFit ground(f, pitch0, height, cx, bend, seg);
    Fit fit = ground.at(1);
    double s = 1;
    if (clip.fit && fit.excess > 0) {
        double lo = 0, hi = 1;
        // Halves the range 18 times, to about 0.000004 of the pitch. lo moves only to factors
        // whose legs reach; if none does, it stays 0 and the body is posed level although the feet
        // miss the ground.
        for (int step = 0; step < 18; ++step) {
            const double mid = (lo + hi) / 2;
            if (ground.at(mid).excess > 0)
                hi = mid;
            else
                lo = mid;
        }
        s = lo;
        // The lift must belong to the chosen factor, not to the last one tried.
        fit = ground.at(lo);
    }
    f.fitted = s * pitch0;
    f.spine = build(f.fitted, height + fit.lift, cx, bend, seg);

    // Bristle amount.
    const double bc = clip.bristle.at(t, 0);
    f.beta = std::max(sh.bristle0, bc);
    // With both a standing bristle and a clip value, the larger is scaled by the clip value: 0.4
    // and 0.5 give 0.25, and a clip value of 0 lays the spikes flat.
    if (clip.bristle.present() && sh.bristle0 != 0) f.beta *= bc;

    if (parts.empty()) parts.reserve(96);
    RigPartWriter out(parts);

    // Body outline with its rump cap.
    for (int i = 0; i <= 20; ++i) {
        f.top[i] = PoseFrame::off(f.spine[i], f.gTop[i] * f.gS);
        f.bottom[i] = PoseFrame::off(f.spine[i], -f.gBot[i] * f.gS);
    }
    f.rumpCentre = (f.top[0] + f.bottom[0]) * 0.5;
    f.rumpR = (f.top[0] - f.bottom[0]).length() / 2;
    // The cap runs from the bottom point round the back in steps of 30 degrees, so cap[1] lies
    // next to the bottom and cap[5] next to the top.
    f.rumpPhi = std::atan2(f.bottom[0].y - f.rumpCentre.y, f.bottom[0].x - f.rumpCentre.x);
    for (int k = 1; k <= 5; ++k)
        f.cap[k] = f.rumpCentre + Vec2::unitOf(f.rumpPhi - k * kPi / 6) * f.rumpR;
    // 21 top points from rump to front, 21 bottom points back again and 5 cap points close one
    // loop of 47.
    std::array<Vec2, 47> outline;
    size_t o = 0;
    for (int i = 0; i <= 20; ++i) outline[o++] = f.top[i];
    for (int i = 20; i >= 0; --i) outline[o++] = f.bottom[i];
    for (int k = 1; k <= 5; ++k) outline[o++] = f.cap[k];
    for (const Vec2& p : outline) f.outlineMean = f.outlineMean + p;
    f.outlineMean = f.outlineMean / static_cast<double>(outline.size());
    // Must stay the first part written, since roll takes the front of the list as the body.
    out.poly(outline);

    emitPom(f, out);
    out.dot(PoseFrame::off(f.spine[0], (g0top - g0bot) / 2 * f.gS),
            0.6 * (g0top + g0bot) / 2 * f.gS);

    // Anchors, head placement (the plug of the spikes needs the head centre).
    f.hip = PoseFrame::off(f.at(sh.hipU), -sh.hipDown);
    f.shoulder = PoseFrame::off(f.at(sh.shU), -sh.shDown);
    f.fnToe = f.shoulder;
    placeNeckAndHead(f);
    // Without a clip value the head follows 0.3 of the fitted pitch, so this has to come after the
    // fit. The sine and cosine are stored for placing points on the head.
    f.h = clip.headAng.at(t, 0.3 * f.fitted - 0.12) + extras.exHead;
    f.hCos = std::cos(f.h);
    f.hSin = std::sin(f.h);
    f.face = clip.face.at(t, 0);

    emitSpikes(f, out);
    emitLeg(f, out, RigClip::kHf, true);
    emitLeg(f, out, RigClip::kFf, false);
    emitLeg(f, out, RigClip::kHn, true);
    emitLeg(f, out, RigClip::kFn, false);
    emitAcorn(f, out);
    out.cap(f.neckFrom, f.neckTo, sh.neckW.w1, sh.neckW.w2);
    emitHead(f, out);
    emitPlug(f, out);
    emitMuzzleAndJaw(f, out);
    emitBark(f, out);
    emitEars(f, out);
    emitTail(f, out);

    out.finish();

    // Comes last so that it moves every part, and after emitSpikes, which sets the ball size it
    // reads.
    if (clip.roll) roll(f, parts);
}

}  // namespace orlun
