#pragma once
// The drawable primitive of every animal rig: a polygon, dot, ellipse or capsule in body
// units, and the blend of two part lists of one rig. Values; any thread; nothing throws
// except allocation.

#include <initializer_list>
#include <vector>

#include "ui/animals/vec2.h"

namespace orlun {

struct RigPart {
    enum Kind : int { Poly = 0, Dot = 1, Ell = 2, Cap = 3 };

    int kind = Poly;
    std::vector<double> points;  // x, y pairs
    double sizeA = 0;            // dot radius, ellipse x semi-axis, capsule width at the first end
    double sizeB = 0;            // ellipse y semi-axis, capsule width at the second end
    double angle = 0;            // ellipse rotation
    bool sharp = false;          // drawn crisp over the merged soft silhouette
    double stroke = 0;           // outline width of polygons of at most four points (0: default)
    bool acorn = false;          // accent layer; accent parts are sharp too

    static RigPart cap(double x1, double y1, double x2, double y2, double w1, double w2,
                       bool sharp = false, bool acorn = false);
    static RigPart cap(Vec2 a, Vec2 b, double w1, double w2, bool sharp = false,
                       bool acorn = false) {
        return cap(a.x, a.y, b.x, b.y, w1, w2, sharp, acorn);
    }
    static RigPart ell(double x, double y, double rx, double ry, double angle, bool sharp = false,
                       bool acorn = false);
    static RigPart dot(double x, double y, double r, bool sharp = false);
    static RigPart dot(Vec2 p, double r, bool sharp = false) { return dot(p.x, p.y, r, sharp); }
    static RigPart poly(const std::vector<Vec2>& points, bool sharp = false, double stroke = 0);
    static RigPart poly(std::initializer_list<Vec2> points, bool sharp = false, double stroke = 0);

    int pointCount() const noexcept { return static_cast<int>(points.size() / 2); }
    Vec2 point(int i) const noexcept { return {points[2 * i], points[2 * i + 1]}; }
    bool operator==(const RigPart&) const = default;
};

using RigParts = std::vector<RigPart>;

// The list a moved toward b by the weight w: a itself for w <= 0, b itself for w >= 1,
// else new parts with a's kinds, sizes and flags whose points (and ellipse angles) move
// toward b's. The lists come from one shape: equal length, b's parts at least as long.
RigParts blendParts(const RigParts& a, const RigParts& b, double w);

// In-place form for chains of blends: moves a toward b by w (0 < w < 1 blends, w >= 1
// copies b, w <= 0 leaves a).
void blendPartsInto(RigParts& a, const RigParts& b, double w);

}  // namespace orlun
