#pragma once
// The cover-picture cache of the media library: keys "<track id>@<size>", values bytes or
// nothing (known to have no picture), least recently used first, bounded.
// Thread: main thread only.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <list>
#include <optional>
#include <utility>

namespace orlun {

class ArtworkCache {
public:
    using Value = std::optional<QByteArray>;

    explicit ArtworkCache(int limit) : _limit(limit) {}

    static QString keyOf(qint64 trackId, int size) {
        return QString::number(trackId) + QLatin1Char('@') + QString::number(size);
    }

    // The entry, made the most recent; nullopt when the key is not cached.
    std::optional<Value> touch(const QString& key);
    // The entry without changing the order.
    std::optional<Value> peek(const QString& key) const;
    bool contains(const QString& key) const { return _index.contains(key); }
    // Stores the value as the most recent entry, then drops the least recent ones beyond
    // the limit.
    void put(const QString& key, Value value);
    // Drops every entry whose key begins with the prefix.
    void removePrefix(const QString& prefix);
    int size() const noexcept { return int(_order.size()); }

private:
    using Order = std::list<std::pair<QString, Value>>;
    int _limit;
    Order _order;  // least recent first
    QHash<QString, Order::iterator> _index;
};

}  // namespace orlun
