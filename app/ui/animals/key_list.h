#pragma once
// A keyframe list: keys of equally many numbers whose column 0 is a time rising strictly
// from key to key, and the cubic Hermite evaluator of the rigs. Values; any thread.

#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace orlun {

class KeyList {
public:
    KeyList() = default;
    // Throws std::invalid_argument for no keys, keys of unequal or fewer than two columns,
    // or times that do not rise strictly.
    KeyList(std::initializer_list<std::initializer_list<double>> keys);
    explicit KeyList(const std::vector<std::vector<double>>& keys);

    int size() const noexcept { return _n; }
    int columns() const noexcept { return _cols; }
    bool empty() const noexcept { return _n == 0; }
    double time(int i) const noexcept { return _v[static_cast<size_t>(i * _cols)]; }
    double value(int i, int column = 1) const noexcept {
        return _v[static_cast<size_t>(i * _cols + column)];
    }

private:
    void check() const;

    std::vector<double> _v;
    int _n = 0;
    int _cols = 0;
};

// The value of the key list at time t from the given column: periodic (cycle length 1,
// smooth across the seam) or clamped to the end keys. Throws std::invalid_argument for an
// empty list or a column the keys lack.
double curve(const KeyList& keys, bool periodic, double t, int column = 1);

}  // namespace orlun
