/*
 * Builds the flat drawing parts of a rig and moves one list of parts toward another. The factories
 * store all coordinates as one run of x, y pairs, which lets moveToward treat every kind alike.
 * Blending pairs parts and numbers by position, so both lists must come from the same structure.
 */
#include "ui/animals/rig_part.h"

#include <algorithm>

namespace orlun {

RigPart RigPart::cap(double x1, double y1, double x2, double y2, double w1, double w2, bool sharp,
                     bool acorn) {
    return RigPart{Cap, {x1, y1, x2, y2}, w1, w2, 0, sharp, 0, acorn};
}

RigPart RigPart::ell(double x, double y, double rx, double ry, double angle, bool sharp,
                     bool acorn) {
    return RigPart{Ell, {x, y}, rx, ry, angle, sharp, 0, acorn};
}

RigPart RigPart::dot(double x, double y, double r, bool sharp) {
    return RigPart{Dot, {x, y}, r, 0, 0, sharp, 0, false};
}

RigPart RigPart::poly(const std::vector<Vec2>& points, bool sharp, double stroke) {
    RigPart p{Poly, {}, 0, 0, 0, sharp, stroke, false};
    p.points.reserve(points.size() * 2);
    for (const Vec2& q : points) {
        p.points.push_back(q.x);
        p.points.push_back(q.y);
    }
    return p;
}

RigPart RigPart::poly(std::initializer_list<Vec2> points, bool sharp, double stroke) {
    RigPart p{Poly, {}, 0, 0, 0, sharp, stroke, false};
    p.points.reserve(points.size() * 2);
    for (const Vec2& q : points) {
        p.points.push_back(q.x);
        p.points.push_back(q.y);
    }
    return p;
}

namespace {

// Each coordinate covers the share w of its distance: from 1 toward 3 with w 0.25 gives 1.5. q
// needs at least as many coordinates as p.
void moveToward(RigPart& p, const RigPart& q, double w) {
    const size_t n = p.points.size();
    for (size_t i = 0; i < n; ++i) p.points[i] += (q.points[i] - p.points[i]) * w;
    if (p.kind == RigPart::Ell) p.angle += (q.angle - p.angle) * w;
}

}  // namespace

RigParts blendParts(const RigParts& a, const RigParts& b, double w) {
    if (w <= 0) return a;
    if (w >= 1) return b;
    RigParts out = a;
    // b must hold at least as many parts as a, because the loop reads it by a's indices.
    for (size_t i = 0; i < out.size(); ++i) moveToward(out[i], b[i], w);
    return out;
}

// Works in place, so a short chain of blends needs no new list at each step.
void blendPartsInto(RigParts& a, const RigParts& b, double w) {
    if (w <= 0) return;
    if (w >= 1) {
        a = b;
        return;
    }
    for (size_t i = 0; i < a.size(); ++i) moveToward(a[i], b[i], w);
}

}  // namespace orlun
