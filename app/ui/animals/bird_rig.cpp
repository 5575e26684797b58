/*
 * Turns a clip time into the drawable parts of a bird in two stages that meet in one vector of
 * slots. duckParams samples the clip, with foot working out both feet; duckMix averages such
 * vectors by weight and then adds the head and tail offsets; duckDraw turns a vector into geometry
 * and hands penguin shapes to penguinDraw. The sampling stage already folds in rest values of the
 * shape, and the two birds read some slots differently, so a vector must be drawn with the shape
 * it was sampled with. Nothing is kept between calls.
 */
#include "ui/animals/bird_rig.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ui/animals/leg_reach.h"

namespace orlun {

namespace {

constexpr double kPi = std::numbers::pi;

// Writes the foot's x and height at clip time t. A posed leg reads both from its own curves and
// needs no swing curves. A gait leg works from the phase since touchdown at ts: with ts 0.2 and D
// 0.6, t 0.5 gives phase 0.3, the middle of stance, and t 0.1 wraps to 0.9, three quarters through
// the swing.
void foot(const RigClip& clip, const std::optional<RigLeg>& leg, double t, double& x,
          double& height) {
    if (!leg) throw std::logic_error("rig clip " + clip.name + ": a bird leg is missing");
    if (leg->posed) {
        x = curve(leg->px, true, t);
        // The cubic can dip below its keys, so the height is held at the ground or above.
        height = std::max(curve(leg->py, true, t), 0.0);
        return;
    }
    const double a = (t - leg->ts) - std::floor(t - leg->ts);
    if (a < leg->D) {
        x = leg->td + (leg->lo - leg->td) * a / leg->D;
        height = 0;
        return;
    }
    if (!clip.swing) throw std::logic_error("rig clip " + clip.name + ": swing is missing");
    const double u = (a - leg->D) / (1 - leg->D);
    // The swing's x curve is a share of the way back: 0 leaves the foot at lo, 1 puts it at td. It
    // is used as it stands, whereas legState divides by the curve's last value.
    x = leg->lo + curve(clip.swing->x, false, u) * (leg->td - leg->lo);
    height = std::max(curve(clip.swing->y, false, u), 0.0);
}

// Builds the penguin from an outline stored in its rest attitude. Neck, wing opening, tail wag and
// face slots are not read here, so of duckMix's head offset only the part in slot 5 shows.
RigParts penguinDraw(const BirdParams& p, const BirdShape& sh) {
    const double X = p[0];
    // duckParams added pitch0 to the slot; taking it off again leaves the turn away from the rest
    // attitude the outline is stored in.
    const double theta = p[2] - sh.pitch0;
    const double c = std::cos(theta), s = std::sin(theta);
    const double g = p[10], slim = p[16];

    std::vector<Vec2> outline = sh.outline;
    for (Vec2& q : outline) {
        // Slimming follows a sine bump that peaks at y 0.4 and ends at 0.8, and it is stronger on
        // the positive x side. With slim 1, a point at x 0.1, y 0.4 moves in to 0.066. It must
        // come before the search for the lowest point, which depends on the narrowed outline.
        const double k = q.x > 0 ? 0.34 : 0.16;
        const double b = q.y < 0.8 ? std::sin(kPi * q.y / 0.8) : 0.0;
        q.x *= 1 - k * slim * b;
    }
    // Height of the lowest outline point after the turn but before the body is lifted. An empty
    // outline gives 0 instead of reading a first point.
    double low = outline.empty() ? 0 : outline[0].x * s + outline[0].y * c;
    for (const Vec2& q : outline) low = std::min(low, q.x * s + q.y * c);
    const double dy = p[1] - sh.cy0;
    // Blends from the clip's own height change at g 0 to lying on the ground at g 1, where the
    // lowest point ends up at 0.012 whatever dy is. With low -0.05, full g gives Y 0.062.
    const double Y = dy + (0.012 - low - dy) * g;
    auto bf = [&](Vec2 q) { return Vec2{X + q.x * c - q.y * s, Y + q.x * s + q.y * c}; };

    RigParts out;
    out.reserve(10);
    std::vector<Vec2> body;
    body.reserve(outline.size());
    for (const Vec2& q : outline) body.push_back(bf(q));
    out.push_back(RigPart::poly(body));

    const double m = p[11];
    // Slot 11 slides the beak's root from beakAt to beakTop and turns it by beakTopAng in the same
    // proportion, so position and angle arrive together.
    const Vec2 d = bf(sh.beakAt + (sh.beakTop - sh.beakAt) * m);
    const double gamma = p[5] + theta + sh.beakTopAng * m;
    const Vec2 d2 = d - Vec2::unitOf(gamma) * 0.03;
    const Vec2 f1 = d2 + Vec2::normalOf(gamma) * sh.beakH;
    const Vec2 f2 = d2 - Vec2::normalOf(gamma) * sh.beakH;
    out.push_back(RigPart::poly({f1, polar(d, sh.beakLen, gamma), f2}, true, 0.012));
    // The second half shares the root and one back corner with the first and swings down by 0.45
    // radians per unit of slot 6, which opens the beak without parting it at the root.
    out.push_back(RigPart::poly({d, polar(d, 0.9 * sh.beakLen, gamma - 0.45 * p[6]), f2}, true, 0.012));

    const Vec2 u = bf(sh.flipAt);
    // The flipper angle is relative to the body, so the body's turn is added. The duck's wing
    // angle is used without it.
    const double delta = p[8] + theta;
    // Each row is a share of the flipper length and a share of its full width. The first row lies
    // behind the root, so the flipper overlaps the body.
    static constexpr double stations[5][2] = {{-0.08, 0.7}, {0.12, 1.0}, {0.4, 0.9}, {0.7, 0.55}, {0.92, 0.2}};
    std::vector<Vec2> flipper(11);
    for (int i = 0; i < 5; ++i) {
        const Vec2 z = polar(u, stations[i][0] * sh.flipLen, delta);
        const double hw = stations[i][1] * sh.flipW1 / 2;
        // Filling i and 10 - i together runs the outline up one side and down the other, with slot
        // 5 left for the tip; any other order would make the polygon cross itself.
        flipper[static_cast<size_t>(i)] = z + Vec2::normalOf(delta) * hw;
        flipper[static_cast<size_t>(10 - i)] = z - Vec2::normalOf(delta) * hw;
    }
    flipper[5] = polar(u, sh.flipLen, delta);
    out.push_back(RigPart::poly(flipper, true));

    for (int leg = 0; leg < 2; ++leg) {
        const double fx = p[12 + 2 * leg], fy = p[13 + 2 * leg];
        const Vec2 hip = bf(sh.hipU);
        // The foot's x is relative to the body here, hence the added X. As g rises the feet also
        // take on the body's height.
        const Vec2 target{fx + X + sh.ankle.x, fy + Y * g + sh.ankle.y};
        // The bones grow to 2.6 times their length at g 1 to reach the feet of a lying body. Bend
        // -1 puts the knee on the negative x side of a foot straight below the hip.
        const LegReach r = legReach(hip, target, sh.thigh * (1 + 1.6 * g), sh.shank * (1 + 1.6 * g), -1);
        // The toes tip down as the foot lifts, fully from a height of 0.12. With g the angle moves
        // to one near half a turn: at g 1 and fy 0.2, beta is pi - 0.25.
        const double b0 = -0.55 * std::min(fy / 0.12, 1.0);
        const double beta = b0 + ((fy - 0.2) * 1.2 + kPi - 0.25 - b0) * g;
        // Hangs the foot on the end the reach really got to, not on the target, so it stays
        // attached when the leg is too short. The drop by ankle.y puts a standing sole at fy +
        // 0.007 and fades out with g.
        auto F = [&](double x, double y) {
            return Vec2{r.end.x + x * std::cos(beta) - y * std::sin(beta),
                        r.end.y - sh.ankle.y * (1 - g) + 0.007 + x * std::sin(beta) + y * std::cos(beta)};
        };
        out.push_back(RigPart::cap(hip, r.knee, sh.legW[0].w1, sh.legW[0].w2));
        out.push_back(RigPart::cap(r.knee, r.end, sh.legW[1].w1, sh.legW[1].w2));
        out.push_back(RigPart::poly({F(sh.foot[0], 0), F(sh.foot[1], 0), F(0, sh.foot[2])}, true));
    }
    return out;
}

}  // namespace

// Samples every slot at one clip time; a key the clip lacks takes the fallback given here. Body
// height falls back to cy0, which penguinDraw subtracts again, so a clip without it leaves the
// penguin at its rest height.
BirdParams duckParams(double t, const RigClip& clip, const BirdShape& shape) {
    BirdParams p{};
    p[0] = clip.cx.at(t, 0);
    p[1] = clip.cy.at(t, shape.cy0);
    p[2] = clip.pitch.at(t, 0) + shape.pitch0;
    p[3] = clip.neckX.at(t, 0);
    p[4] = clip.neckY.at(t, 0);
    p[5] = clip.headAng.at(t, -0.08);
    p[6] = clip.bill.at(t, 0);
    p[7] = clip.wing.at(t, 0);
    if (shape.penguin) {
        p[8] = clip.wingAng.at(t, 4.4);
    } else {
        // The wing leaves its rest angle only as it opens, and has the clip's angle from half open
        // on. With rest 3, target 2 and slot 7 at 0.25, the angle is 2.5. Slot 7 must therefore be
        // filled first.
        const double r = shape.wingRest;
        const double target = clip.wingAng.at(t, r);
        p[8] = r + (target - r) * std::min(2 * p[7], 1.0);
    }
    p[9] = clip.tailWag.at(t, 0);
    p[10] = clip.ground.at(t, 0);
    p[11] = clip.beakFwd.at(t, 0);
    foot(clip, clip.birdLegs[0], t, p[12], p[13]);
    foot(clip, clip.birdLegs[1], t, p[14], p[15]);
    p[16] = clip.slim.at(t, 0);
    p[17] = clip.face.at(t, 0);
    return p;
}

// Keeps a running mean, so the weights need not add up to 1. Angles are averaged as plain numbers
// without wrapping, so clips that mix should state them in the same turn.
std::optional<BirdParams> duckMix(const std::vector<BirdPose>& poses, const BirdShape& shape,
                                  double head, double tail) {
    std::optional<BirdParams> r;
    double total = 0;
    for (const BirdPose& pose : poses) {
        // Written as a negation so that a NaN weight is skipped too. The clip pointer is followed
        // only after this test, so it may be null in a skipped pose.
        if (!(pose.weight > 0)) continue;
        const BirdParams v = duckParams(pose.time, *pose.clip, shape);
        total += pose.weight;
        if (!r) {
            r = v;
            continue;
        }
        // Moving by this pose's share of the weight so far gives the exact mean: values 10 and 20
        // with weights 1 and 3 give 10 + 0.75 * 10 = 17.5.
        const double k = pose.weight / total;
        for (size_t j = 0; j < v.size(); ++j) (*r)[j] += k * (v[j] - (*r)[j]);
    }
    if (!r) return std::nullopt;
    if (tail != 0) (*r)[9] += tail;
    // Added after the mixing so that the weights do not dilute it. The head also moves up and back
    // a little as it turns up: an offset of 0.1 raises it by 0.014 and draws it back by 0.01.
    if (head != 0) {
        (*r)[5] += head;
        (*r)[4] += 0.14 * head;
        (*r)[3] -= 0.1 * head;
    }
    return r;
}

RigParts duckDraw(const BirdParams& p, const BirdShape& sh) {
    if (sh.penguin) return penguinDraw(p, sh);
    const double X = p[0], Y = p[1], th = p[2];
    const double c = std::cos(th), s = std::sin(th);
    auto bf = [&](double x, double y) { return Vec2{X + x * c - y * s, Y + x * s + y * c}; };
    auto bfp = [&](Vec2 q) { return bf(q.x, q.y); };

    RigParts out;
    out.reserve(24);

    std::vector<Vec2> body(18);
    for (int i = 0; i < 18; ++i) {
        const double a = 2 * kPi * i / 18;
        // The rear half is flattened to 0.92 of the height; where the halves meet the sine is
        // about 1, so a small step remains there.
        const double k = std::cos(a) > 0 ? 1.0 : 0.92;
        body[static_cast<size_t>(i)] = bf(sh.rx * std::cos(a) - 0.02, sh.ry * std::sin(a) * k);
    }
    out.push_back(RigPart::poly(body));
    out.push_back(RigPart::dot(bf(sh.chest[0], sh.chest[1]), sh.chest[2]));

    const double wag = p[9];
    // Wag moves just the two middle points, one fully and one by 0.6, while the outer two stay
    // fixed to the body.
    out.push_back(RigPart::poly({bfp(sh.tail[0]), bf(sh.tail[1].x, sh.tail[1].y + wag),
                                 bf(sh.tail[2].x, sh.tail[2].y + 0.6 * wag), bfp(sh.tail[3])}));

    // Neck and head outline.
    const Vec2 N = bfp(sh.neckBase);
    // The head is offset from the body centre without the body's turn, so pitching the body moves
    // the neck's base but leaves the head where it is.
    const Vec2 H{X + sh.headOff.x + p[3], Y + sh.headOff.y + p[4]};
    // Control point of the quadratic curve Q. neckBend mixes two kinds of value: x is a distance
    // added, y a share of the rise from base to head.
    const Vec2 C{N.x + 0.35 * (H.x - N.x) + sh.neckBend.x, N.y + (H.y - N.y) * sh.neckBend.y};
    auto Q = [&](double u) { return N * ((1 - u) * (1 - u)) + C * (2 * u * (1 - u)) + H * (u * u); };
    auto phi = [&](double u) {
        // Direction of the neck from two nearby points. Clamping makes the difference one-sided at
        // the ends instead of leaving the curve.
        const Vec2 d = Q(std::min(u + 0.02, 1.0)) - Q(std::max(u - 0.02, 0.0));
        return std::atan2(d.y, d.x);
    };
    std::array<Vec2, 10> left{}, right{};
    for (int i = 0; i <= 9; ++i) {
        const double u = i / 9.0;
        // The half width tapers until u 0.7, while a smoothstep from 0.55 to 1 leads it over to
        // the head radius. With widths 0.2 and 0.1 and headR 0.12, u 7/9 gives h0 0.05, e about
        // 0.51 and hw about 0.086. At u 1 the sides lie on the head circle.
        const double h0 = (sh.neckW.w1 + (sh.neckW.w2 - sh.neckW.w1) * std::min(u / 0.7, 1.0)) / 2;
        const double x = std::max((u - 0.55) / 0.45, 0.0);
        const double e = x * x * (3 - 2 * x);
        const double hw = h0 + (sh.headR - h0) * e;
        const double ph = phi(u);
        left[static_cast<size_t>(i)] = Q(u) + Vec2::normalOf(ph) * hw;
        right[static_cast<size_t>(i)] = Q(u) - Vec2::normalOf(ph) * hw;
    }
    std::vector<Vec2> neck;
    neck.reserve(25);
    for (const Vec2& q : left) neck.push_back(q);
    const double phi1 = phi(1);
    // Five points from 60 to -60 degrees round the head; the side points at u 1 already supply 90
    // and -90, so the arc joins without a repeat.
    for (int j = 1; j <= 5; ++j) neck.push_back(polar(H, sh.headR, phi1 + kPi / 2 - j * kPi / 6));
    for (int i = 9; i >= 0; --i) neck.push_back(right[static_cast<size_t>(i)]);
    out.push_back(RigPart::poly(neck));
    out.push_back(RigPart::dot(H, 0.92 * sh.headR));

    // Bill.
    const double k = 1 - 0.45 * p[17];
    auto hf = [&](double x, double y, double g) { return H + Vec2{x, y}.rotated(g); };
    // The head angle is used without the body's pitch, so the bill keeps its direction when the
    // body tilts.
    const double alpha = p[5];
    out.push_back(RigPart::cap(hf(sh.billA.x * k, sh.billA.y, alpha),
                               hf((sh.billA.x + sh.billLen) * k, sh.billA.y - 0.025, alpha), sh.billW.w1,
                               sh.billW.w2, true));
    const double alpha2 = alpha - 0.3 * p[6];
    out.push_back(RigPart::cap(hf(sh.billLa.x * k, sh.billLa.y, alpha2),
                               hf((sh.billLa.x + sh.billLlen) * k, sh.billLa.y - 0.015, alpha2),
                               sh.billLw.w1, sh.billLw.w2, true));

    // Wing.
    const Vec2 A = bfp(sh.wingRoot);
    const double L = sh.wingLen[0] + sh.wingLen[1] * p[7];
    const double w = p[8];
    if (sh.feathers) {
        const Vec2 M = polar(A, 0.52 * L, w - 0.28);
        // Spread of the feather fan, 0.35 when folded and 1 when open. The last primary thus lies
        // 0.23 radians past w when folded and 0.88 when open.
        const double v = 0.65 * p[7] + 0.35;
        struct Feather {
            Vec2 from;
            double len, dir;
            Vec2 at(double share) const { return polar(from, len * share, dir); }
        };
        std::array<Feather, 6> primaries{};
        std::array<Feather, 4> secondaries{};
        for (int j = 0; j < 6; ++j)
            primaries[static_cast<size_t>(j)] = {M, (0.66 - 0.045 * j) * L, w - 0.12 + 0.2 * j * v};
        for (int j = 0; j < 4; ++j)
            secondaries[static_cast<size_t>(j)] = {A + Vec2::unitOf(w - 0.2) * ((0.42 - 0.1 * j) * L),
                                                   (0.52 - 0.03 * j) * L, w + (0.98 + 0.15 * j) * v};
        // The sheet passes through each feather at 0.72 of its length, so the caps added below
        // stick out as separate tips.
        std::vector<Vec2> wing;
        wing.reserve(14);
        wing.push_back(bfp(sh.wingBase[0]));
        wing.push_back(polar(A, 0.3 * L, w - 0.6));
        wing.push_back(M);
        for (const Feather& fe : primaries) wing.push_back(fe.at(0.72));
        for (const Feather& fe : secondaries) wing.push_back(fe.at(0.72));
        wing.push_back(bfp(sh.wingBase[1]));
        out.push_back(RigPart::poly(wing));
        for (const Feather& fe : primaries) out.push_back(RigPart::cap(fe.at(0.3), fe.at(1.0), 0.15, 0.05, true));
        for (const Feather& fe : secondaries) out.push_back(RigPart::cap(fe.at(0.3), fe.at(1.0), 0.17, 0.06, true));
    } else {
        out.push_back(RigPart::cap(A, polar(A, 0.55 * L, w + 0.06), sh.flipW[0].w1, sh.flipW[0].w2, true));
        // Starts at 0.5 of the length while the inner cap ends at 0.55, so that no gap shows at
        // the joint.
        out.push_back(RigPart::cap(polar(A, 0.5 * L, w + 0.06), polar(A, L, w), sh.flipW[1].w1, sh.flipW[1].w2, true));
    }

    // Legs: the foot x is a ground position of its own.
    for (int leg = 0; leg < 2; ++leg) {
        const double fx = p[12 + 2 * leg], fy = p[13 + 2 * leg];
        const Vec2 P = bfp(sh.hip);
        const Vec2 T{fx + sh.ankle.x, fy + sh.ankle.y};
        const LegReach r = legReach(P, T, sh.thigh, sh.shank, -1);
        const double beta = -0.55 * std::min(fy / 0.12, 1.0);
        // With the target in reach, a foot on the ground has its sole at 0.007; if the leg falls
        // short, the foot follows the leg's end.
        auto F = [&](double x, double y) {
            return Vec2{r.end.x + x * std::cos(beta) - y * std::sin(beta),
                        r.end.y - sh.ankle.y + 0.007 + x * std::sin(beta) + y * std::cos(beta)};
        };
        out.push_back(RigPart::cap(P, r.knee, sh.legW[0].w1, sh.legW[0].w2));
        out.push_back(RigPart::cap(r.knee, r.end, sh.legW[1].w1, sh.legW[1].w2));
        out.push_back(RigPart::poly({F(sh.foot[0], 0), F(sh.foot[1], 0), F(0, sh.foot[2])}, true));
    }
    return out;
}

}  // namespace orlun
