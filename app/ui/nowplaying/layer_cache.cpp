/*
 * Keeps pixmaps in order of last use: a list holds the entries and a hash maps each key to its
 * list node. A hit moves the node to the front; a miss inserts there and trims from the back.
 */
#include "ui/nowplaying/layer_cache.h"

namespace orlun {

LayerCache::LayerCache(int maxEntries, qint64 maxBytes)
    : _maxEntries(maxEntries), _maxBytes(maxBytes) {}

QPixmap LayerCache::get(const QString& key, const std::function<QPixmap()>& make) {
    if (auto it = _index.find(key); it != _index.end()) {
        ++_hits;
        // splice relinks the node without copying it, so the iterator stored in the hash stays
        // valid.
        _lru.splice(_lru.begin(), _lru, it.value());
        return _lru.front().pixmap;
    }
    ++_misses;
    // Runs before anything is inserted, so a make that throws leaves the entries untouched.
    QPixmap pixmap = make();
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * 4;
    _lru.push_front(Entry{key, pixmap, bytes});
    _index.insert(key, _lru.begin());
    _bytes += bytes;
    trim();
    return pixmap;
}

void LayerCache::trim() {
    // The newest entry always stays.
    while (_lru.size() > 1 && (int(_lru.size()) > _maxEntries || _bytes > _maxBytes)) {
        _bytes -= _lru.back().bytes;
        _index.remove(_lru.back().key);
        _lru.pop_back();
    }
}

void LayerCache::clear() {
    _lru.clear();
    _index.clear();
    _bytes = 0;
}

LayerCache& LayerCache::shared() {
    static LayerCache cache;
    return cache;
}

}  // namespace orlun
