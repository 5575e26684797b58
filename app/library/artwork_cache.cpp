/*
 * Keeps entries in a list ordered by use and a hash from key to list position, so lookup,
 * reordering and eviction need no search; the two must change together.
 */
#include "library/artwork_cache.h"

namespace orlun {

std::optional<ArtworkCache::Value> ArtworkCache::touch(const QString& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return std::nullopt;
    // splice moves the node without copying it, so the iterator in the index stays valid.
    _order.splice(_order.end(), _order, it.value());
    return it.value()->second;
}

std::optional<ArtworkCache::Value> ArtworkCache::peek(const QString& key) const {
    auto it = _index.find(key);
    if (it == _index.end()) return std::nullopt;
    return it.value()->second;
}

void ArtworkCache::put(const QString& key, Value value) {
    auto it = _index.find(key);
    if (it != _index.end()) {
        _order.erase(it.value());
        _index.erase(it);
    }
    _order.emplace_back(key, std::move(value));
    _index.insert(key, std::prev(_order.end()));
    while (int(_order.size()) > _limit) {
        // The key is read from the node, so the index entry goes first. A limit of 0 evicts even
        // the new entry.
        _index.remove(_order.front().first);
        _order.pop_front();
    }
}

void ArtworkCache::removePrefix(const QString& prefix) {
    for (auto it = _order.begin(); it != _order.end();) {
        if (it->first.startsWith(prefix)) {
            _index.remove(it->first);
            it = _order.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orlun
