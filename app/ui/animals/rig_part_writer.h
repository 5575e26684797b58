#pragma once
// Writes the parts of one pose into a part list front to back, reusing the storage of the
// parts the list already holds (a list kept from an earlier pose, of any shape), so that a
// list posed again and again allocates nothing once it has its size. The parts written are
// those RigPart's makers give. One pose at a time; any thread; nothing throws except
// allocation.

#include <initializer_list>
#include <span>

#include "ui/animals/rig_part.h"

namespace orlun {

class RigPartWriter {
public:
    explicit RigPartWriter(RigParts& out) noexcept : _out(out) {}
    RigPartWriter(const RigPartWriter&) = delete;
    RigPartWriter& operator=(const RigPartWriter&) = delete;

    void cap(double x1, double y1, double x2, double y2, double w1, double w2, bool sharp = false,
             bool acorn = false);
    void cap(Vec2 a, Vec2 b, double w1, double w2, bool sharp = false, bool acorn = false) {
        cap(a.x, a.y, b.x, b.y, w1, w2, sharp, acorn);
    }
    void ell(double x, double y, double rx, double ry, double angle, bool sharp = false, bool acorn = false);
    void dot(double x, double y, double r, bool sharp = false);
    void dot(Vec2 p, double r, bool sharp = false) { dot(p.x, p.y, r, sharp); }
    void poly(std::span<const Vec2> points, bool sharp = false, double stroke = 0);
    void poly(std::initializer_list<Vec2> points, bool sharp = false, double stroke = 0) {
        poly(std::span<const Vec2>(points.begin(), points.size()), sharp, stroke);
    }

    // The parts written so far.
    size_t count() const noexcept { return _n; }
    // Ends the pose: drops the parts a longer earlier pose left behind.
    void finish();

private:
    // The next slot, its fields set and its points emptied (their storage kept).
    RigPart& next(int kind, double sizeA, double sizeB, double angle, bool sharp, double stroke, bool acorn);

    RigParts& _out;
    size_t _n = 0;
};

}  // namespace orlun
