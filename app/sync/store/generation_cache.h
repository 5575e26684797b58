#pragma once
// A value derived from the store, remembered together with the generation counter it was
// built at; fresh while that counter has not moved.
//
// Thread: the store's loop only.

#include <QtGlobal>
#include <optional>
#include <utility>

namespace orlun {

template <class T>
struct GenerationCache {
    std::optional<T> value;
    qint64 at = 0;
    bool fresh(qint64 counter) const { return value.has_value() && at == counter; }
    T& set(T v, qint64 counter) {
        value = std::move(v);
        at = counter;
        return *value;
    }
};

}  // namespace orlun
