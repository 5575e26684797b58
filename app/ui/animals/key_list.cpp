/*
 * Stores keys row by row in one flat array and evaluates a column of them as a smooth cubic. Both
 * constructors copy first and then run check, so curve can divide by differences of key times.
 * curve picks the four keys around t, by clamping at the ends or by wrapping round the cycle, and
 * leaves the interpolation to hermite.
 */
#include "ui/animals/key_list.h"

#include <cmath>

namespace orlun {

KeyList::KeyList(std::initializer_list<std::initializer_list<double>> keys) {
    for (const auto& key : keys) {
        if (_cols == 0) _cols = static_cast<int>(key.size());
        if (static_cast<int>(key.size()) != _cols)
            throw std::invalid_argument("key list: keys of unequal length");
        _v.insert(_v.end(), key.begin(), key.end());
        ++_n;
    }
    check();
}

KeyList::KeyList(const std::vector<std::vector<double>>& keys) {
    for (const auto& key : keys) {
        if (_cols == 0) _cols = static_cast<int>(key.size());
        if (static_cast<int>(key.size()) != _cols)
            throw std::invalid_argument("key list: keys of unequal length");
        _v.insert(_v.end(), key.begin(), key.end());
        ++_n;
    }
    check();
}

// The negated comparison turns away NaN times as well as equal ones; equal times would make curve
// divide by zero. A single key passes and stands for a constant.
void KeyList::check() const {
    if (_n == 0) throw std::invalid_argument("key list: no keys");
    if (_cols < 2) throw std::invalid_argument("key list: a key needs a time and a value");
    for (int i = 1; i < _n; ++i)
        if (!(time(i) > time(i - 1)))
            throw std::invalid_argument("key list: times must rise strictly");
}

namespace {

// Goes from v1 at s 0 to v2 at s 1, with the slope at each end taken from its two neighbours and
// scaled to this span. It can overshoot: evenly spaced values 0, 1, 1, 0 give 1.125 in the middle,
// which is why callers clamp heights.
double hermite(double t0, double v0, double t1, double v1, double t2, double v2, double t3,
               double v3, double s) {
    const double span = t2 - t1;
    const double m1 = (v2 - v0) / (t2 - t0) * span;
    const double m2 = (v3 - v1) / (t3 - t1) * span;
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * v1 + (s3 - 2 * s2 + s) * m1 + (-2 * s3 + 3 * s2) * v2 +
           (s3 - s2) * m2;
}

}  // namespace

double curve(const KeyList& keys, bool periodic, double t, int column) {
    const int n = keys.size();
    if (n == 0) throw std::invalid_argument("curve: empty key list");
    if (column < 1 || column >= keys.columns())
        throw std::invalid_argument("curve: no such value column");
    if (n == 1) return keys.value(0, column);

    if (!periodic) {
        if (t <= keys.time(0)) return keys.value(0, column);
        if (t >= keys.time(n - 1)) return keys.value(n - 1, column);
        int i = 0;
        while (!(t < keys.time(i + 1))) ++i;
        const double t1 = keys.time(i), v1 = keys.value(i, column);
        const double t2 = keys.time(i + 1), v2 = keys.value(i + 1, column);
        // At either end the missing neighbour is mirrored from the segment, which makes the end
        // slope that of the segment itself. Two keys therefore give a straight line.
        const double t0 = i >= 1 ? keys.time(i - 1) : 2 * t1 - t2;
        const double v0 = i >= 1 ? keys.value(i - 1, column) : 2 * v1 - v2;
        const double t3 = i + 2 < n ? keys.time(i + 2) : 2 * t2 - t1;
        const double v3 = i + 2 < n ? keys.value(i + 2, column) : 2 * v2 - v1;
        return hermite(t0, v0, t1, v1, t2, v2, t3, v3, (t - t1) / (t2 - t1));
    }

    // Virtual key k is key k mod n, one cycle later for every n keys.
    auto vtime = [&](int k) {
        // Floor rather than integer division, which would round -1 / n to 0: virtual key -1 must
        // be the last key, one cycle earlier.
        const int q = static_cast<int>(std::floor(static_cast<double>(k) / n));
        return keys.time(k - q * n) + q;
    };
    auto vvalue = [&](int k) {
        const int q = static_cast<int>(std::floor(static_cast<double>(k) / n));
        return keys.value(k - q * n, column);
    };
    const double f = t - std::floor(t);
    // Starting at -1 covers times before the first key. With keys at 0.2 and 0.7, t 1.1 gives f
    // 0.1, between -0.3 and 0.2, so s is 0.8. The search relies on key times lying within one
    // cycle from 0 to 1.
    int c = -1;
    while (vtime(c + 1) <= f) ++c;
    const double t1 = vtime(c), t2 = vtime(c + 1);
    return hermite(vtime(c - 1), vvalue(c - 1), t1, vvalue(c), t2, vvalue(c + 1), vtime(c + 2),
                   vvalue(c + 2), (f - t1) / (t2 - t1));
}

}  // namespace orlun
