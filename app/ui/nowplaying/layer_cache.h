#pragma once
// Pictures of expensive layers (record grooves, blurred shadows and glows), kept by a key
// made of their inputs, their size and the device scale they were drawn at, oldest dropped
// beyond a count and a byte budget. Counts hits and misses so that a spinning record can be
// checked to draw from the cache. Thread: main thread.

#include <QHash>
#include <QPixmap>
#include <QString>
#include <functional>
#include <list>

namespace orlun {

class LayerCache {
public:
    static constexpr int defaultEntries = 96;
    static constexpr qint64 defaultBytes = qint64(96) << 20;

    explicit LayerCache(int maxEntries = defaultEntries, qint64 maxBytes = defaultBytes);

    // The picture under `key`; made by `make` (and kept) on a miss. Throws what make throws.
    QPixmap get(const QString& key, const std::function<QPixmap()>& make);
    bool contains(const QString& key) const { return _index.contains(key); }
    void clear();

    quint64 hits() const noexcept { return _hits; }
    quint64 misses() const noexcept { return _misses; }
    void resetCounts() noexcept { _hits = _misses = 0; }
    int size() const noexcept { return int(_index.size()); }

    // The one cache of the painters.
    static LayerCache& shared();

private:
    struct Entry {
        QString key;
        QPixmap pixmap;
        qint64 bytes = 0;
    };
    void trim();
    int _maxEntries;
    qint64 _maxBytes;
    qint64 _bytes = 0;
    std::list<Entry> _lru;  // newest first
    QHash<QString, std::list<Entry>::iterator> _index;
    quint64 _hits = 0;
    quint64 _misses = 0;
};

}  // namespace orlun
