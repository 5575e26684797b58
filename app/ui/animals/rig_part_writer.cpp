/*
 * Each maker takes a slot from next(), which overwrites all the fields a previous pose left there,
 * and then fills in the points. Until finish() runs, slots past the last one written still hold
 * old parts.
 */
#include "ui/animals/rig_part_writer.h"

namespace orlun {

RigPart& RigPartWriter::next(int kind, double sizeA, double sizeB, double angle, bool sharp, double stroke,
                             bool acorn) {
    // The list grows only once the cursor reaches its end: with 10 parts kept and 12 written, just
    // the last two are appended. Appending may move the parts, so a returned reference is good
    // only until the following call.
    if (_n == _out.size()) _out.emplace_back();
    RigPart& p = _out[_n++];
    p.kind = kind;
    p.points.clear();
    p.sizeA = sizeA;
    p.sizeB = sizeB;
    p.angle = angle;
    p.sharp = sharp;
    p.stroke = stroke;
    p.acorn = acorn;
    return p;
}

void RigPartWriter::cap(double x1, double y1, double x2, double y2, double w1, double w2, bool sharp,
                        bool acorn) {
    next(RigPart::Cap, w1, w2, 0, sharp, 0, acorn).points.assign({x1, y1, x2, y2});
}

void RigPartWriter::ell(double x, double y, double rx, double ry, double angle, bool sharp, bool acorn) {
    next(RigPart::Ell, rx, ry, angle, sharp, 0, acorn).points.assign({x, y});
}

void RigPartWriter::dot(double x, double y, double r, bool sharp) {
    next(RigPart::Dot, r, 0, 0, sharp, 0, false).points.assign({x, y});
}

void RigPartWriter::poly(std::span<const Vec2> points, bool sharp, double stroke) {
    std::vector<double>& to = next(RigPart::Poly, 0, 0, 0, sharp, stroke, false).points;
    to.reserve(points.size() * 2);
    for (const Vec2& q : points) {
        to.push_back(q.x);
        to.push_back(q.y);
    }
}

void RigPartWriter::finish() { _out.resize(_n); }

}  // namespace orlun
