#include "playlists/track_path_index.h"

#include <QStringList>

#include "playlists/m3u_paths.h"

namespace orlun {

namespace {
QString tail(const QStringList& parts, qsizetype n) {
    return parts.mid(parts.size() - n).join(u'/');
}
}  // namespace

void TrackPathIndex::add(const QString& path, const QString& trackId) {
    const QString key = normalizePathKey(path);
    _exact.insert(key, trackId);
    const QStringList parts = key.split(u'/');
    for (qsizetype n = 1; n <= 3 && n <= parts.size(); ++n) {
        _tails[tail(parts, n)].insert(trackId);
    }
}

std::optional<QString> TrackPathIndex::lookup(const QString& path) const {
    const QString key = normalizePathKey(path);
    if (auto it = _exact.constFind(key); it != _exact.constEnd()) return *it;
    const QStringList parts = key.split(u'/');
    for (qsizetype n = 3; n >= 1; --n) {
        if (parts.size() < n) continue;
        auto it = _tails.constFind(tail(parts, n));
        if (it != _tails.constEnd() && it->size() == 1) return *it->constBegin();
    }
    return std::nullopt;
}

}  // namespace orlun
