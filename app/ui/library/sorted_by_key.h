#pragma once
// sortedByKey: a stably sorted copy of a list, with each item's key worked out once.
// Thread: any.

#include <QList>
#include <algorithm>
#include <vector>

namespace orlun {

// `keyOf(item)` gives the key, `before(a, b)` whether key a goes first.
template <typename T, typename KeyOf, typename Before>
QList<T> sortedByKey(const QList<T>& items, KeyOf keyOf, Before before) {
    using Key = decltype(keyOf(items.front()));
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) keyed.emplace_back(keyOf(items[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&before](const auto& x, const auto& y) { return before(x.first, y.first); });
    QList<T> out;
    out.reserve(items.size());
    for (const auto& k : keyed) out.append(items[k.second]);
    return out;
}

}  // namespace orlun
