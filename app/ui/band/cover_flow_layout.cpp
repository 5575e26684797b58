/*
 * Places the covers by arithmetic on their distance from a fractional middle position. CoverGlide
 * supplies that position, place() turns it into slots, and transformOf() gives the matrix that
 * drawing and hit testing share.
 */
#include "ui/band/cover_flow_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlun {

// A width of 1000 and a cover of 200 give 400 / 104 = 3.8, so 3 per side. `cover` must be above 0.
int CoverFlowLayout::perSide(double width, double cover) noexcept {
    const double n = std::floor(((width - cover) / 2) / (0.52 * cover));
    return int(std::clamp(n, 1.0, 4.0));
}

std::vector<CoverSlot> CoverFlowLayout::place(double width, double height, double d, double pos,
                                              int count, int current) {
    std::vector<CoverSlot> out;
    if (d <= minCover) return out;
    const int n = perSide(width, d);
    const int first = int(std::floor(pos - n - 2));
    const int last = int(std::ceil(pos + n + 2));
    for (int j = std::max(first, 0); j <= last && j < count; ++j) {
        CoverSlot s;
        s.index = j;
        s.offset = j - pos;
        s.distance = std::abs(s.offset);
        const double t = s.distance;
        s.side = s.offset > 0 ? 1 : s.offset < 0 ? -1 : 0;
        // With n = 3 a cover fades out from 3 to 3.6, stays in the list unseen up to 4.6 and is
        // dropped beyond.
        if (t > n + 1.6) continue;
        s.hidden = t > n + 0.6;
        // Both branches meet at t = 1, so nothing jumps: for d = 200 the size there is 152 and the
        // shift 124.
        s.size = t < 1 ? d * (1 - 0.24 * t) : d * (0.76 - 0.1 * (t - 1));
        s.shift = t < 1 ? 0.62 * d * t : 0.62 * d + 0.46 * d * (t - 1);
        double opacity = std::max(1 - 0.22 * t, 0.3);
        if (t > n) opacity *= std::max((n + 0.6 - t) / 0.6, 0.0);
        if (s.hidden) opacity = 0;
        s.opacity = std::clamp(opacity, 0.0, 1.0);
        s.front = t < 0.5;
        // transformOf() scales by size / d, so a side cover's corners come out as 10 px on the
        // view.
        s.radius = s.front ? std::round(0.08 * d) : 10 * d / s.size;
        s.shade = 1 - 0.2 * std::min(t, 1.0);
        s.turn = -s.side * std::min(t, 1.0) * 30;
        s.box = QRectF(s.side * s.shift + width / 2 - s.size / 2, (height - s.size) / 2, s.size,
                       s.size);
        s.clickable = !s.hidden && j != current;
        out.push_back(s);
    }
    // Farthest first; at equal distance the lower index below.
    std::stable_sort(out.begin(), out.end(), [](const CoverSlot& a, const CoverSlot& b) {
        return a.distance > b.distance;
    });
    return out;
}

QTransform CoverFlowLayout::transformOf(const CoverSlot& slot, double d) {
    // The turn: perspective entry (row 3, column 2) times a rotation about the vertical axis,
    // on coordinates centred on the cover.
    const double a = slot.turn * std::numbers::pi / 180;
    const QTransform turn(std::cos(a), 0, -std::sin(a) * perspective, 0, 1, 0, 0, 0, 1);
    QTransform t;
    t.translate(slot.box.center().x(), slot.box.center().y());
    t.scale(slot.size / d, slot.size / d);
    QTransform centred;
    centred.translate(-d / 2, -d / 2);
    // QTransform works on row vectors, so the leftmost factor is applied first.
    return centred * turn * t;
}

double CoverGlide::pos(double t) const noexcept {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    const double eased = 1 - u * u * u;
    return from + (to - from) * eased;
}

bool CoverGlide::follow(int index, double t) noexcept {
    if (!started) {
        started = true;
        from = to = index;
        return false;
    }
    if (index == to) return false;
    double p = pos(t);
    // A far jump is cut short: from 3 to 10 the glide starts at 8.
    if (std::abs(index - p) > 4) p = index - 2 * (index > p ? 1 : -1);
    from = p;
    to = index;
    return true;
}

}  // namespace orlun
