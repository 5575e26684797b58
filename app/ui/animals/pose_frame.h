#pragma once
// The working values of one quadruped pose call, shared by the steps that build the body,
// legs, ears and spikes. Internal to the quadruped pose; one frame per call, never kept.

#include <array>

#include "ui/animals/quadruped_pose.h"
#include "ui/animals/rig_part_writer.h"
#include "ui/animals/vec2.h"

namespace orlun {

struct SpineSample {
    double x = 0, y = 0, a = 0;
    double sa = 0, ca = 1;  // sine and cosine of a
    static SpineSample of(double x, double y, double a) noexcept {
        return {x, y, a, std::sin(a), std::cos(a)};
    }
    Vec2 point() const noexcept { return {x, y}; }
};

using Spine = std::array<SpineSample, 21>;

class PoseFrame {
public:
    PoseFrame(const RigClip& clip, const RigShape& shape, double t, const PoseExtras& extras)
        : clip(clip), shape(shape), t(t), ex(extras) {}

    const RigClip& clip;
    const RigShape& shape;
    double t;
    PoseExtras ex;

    Spine spine{};
    std::array<double, 21> gTop{}, gBot{};  // girth at the samples, before the girth scale
    double g0top = 0, g0bot = 0;            // girth of the first key
    double gS = 1;
    double F = 0;        // flex times the shape's flex scale
    double fitted = 0;   // pitch after the ground fit
    double beta = 0;     // bristle amount
    std::array<Vec2, 21> top{}, bottom{};  // outline above and below the spine
    Vec2 rumpCentre;
    double rumpR = 0, rumpPhi = 0;
    std::array<Vec2, 6> cap{};  // rump cap points 1..5 (index 0 unused)
    Vec2 outlineMean;
    Vec2 hip, shoulder;
    Vec2 fnToe;  // the near fore toe tip once that leg is built, the shoulder before
    Vec2 neckFrom, neckTo;         // the neck, placed with the head and drawn after the legs
    double hx = 0, hy = 0, h = 0;  // head centre and angle
    double hCos = 1, hSin = 0;     // of the head angle
    double face = 0;
    double ballRadius = 0, ballSpikeH = 0;  // for the roll

    static SpineSample atS(const Spine& spine, double u) noexcept;
    SpineSample at(double u) const noexcept { return atS(spine, u); }
    static Vec2 off(const SpineSample& q, double d) noexcept {
        return {q.x - d * q.sa, q.y + d * q.ca};
    }
    double gt(double u) const;
    // A head-local point turned by the head angle and placed at the head centre.
    Vec2 R(double a, double b) const noexcept {
        return {hx + a * hCos - b * hSin, hy + a * hSin + b * hCos};
    }
    Vec2 R(Vec2 p) const noexcept { return R(p.x, p.y); }
};

// Steps of the pose in their own files.
void emitLeg(PoseFrame& f, RigPartWriter& out, int leg, bool hind);
void emitEars(const PoseFrame& f, RigPartWriter& out);
void emitPom(const PoseFrame& f, RigPartWriter& out);
void emitSpikes(PoseFrame& f, RigPartWriter& out);
void emitAcorn(const PoseFrame& f, RigPartWriter& out);
void emitPlug(const PoseFrame& f, RigPartWriter& out);
void emitBark(const PoseFrame& f, RigPartWriter& out);

}  // namespace orlun
