/*
 * Files the same song under several forms of its normalised path and answers a query from the
 * strictest form that fits. add() fills the four tables, and lookup() reads them in turn, leaving
 * the tail stages to soleTail(). The tail tables hold sets of ids, so a file name shared by two
 * songs shows as ambiguous and does not pick one of them by chance.
 */
#include "playlists/track_path_index.h"

#include "playlists/m3u_paths.h"

namespace orlun {

namespace {

QString tail(const QStringList& parts, qsizetype n) {
    return parts.mid(parts.size() - n).join(u'/');
}

// Letter case folded for the fallback comparison (Unicode case folding, no locale).
QString folded(const QString& key) { return key.toCaseFolded(); }

}  // namespace

void TrackPathIndex::add(const QString& path, const QString& trackId) {
    const QString key = normalizeLocalPathKey(path);
    _exact.insert(key, trackId);
    const QString fkey = folded(key);
    _foldedExact[fkey].insert(trackId);
    const QStringList parts = key.split(u'/');
    const QStringList fparts = fkey.split(u'/');
    for (qsizetype n = 1; n <= 3 && n <= parts.size(); ++n) {
        _tails[tail(parts, n)].insert(trackId);
        if (n <= fparts.size()) _foldedTails[tail(fparts, n)].insert(trackId);
    }
}

std::optional<QString> TrackPathIndex::soleTail(const QHash<QString, QSet<QString>>& tails,
                                                const QStringList& parts) {
    // Longest tail first: if two songs end in 01.mp3 but one alone ends in Album/01.mp3, n = 2
    // answers before the ambiguous n = 1 is tried.
    for (qsizetype n = 3; n >= 1; --n) {
        if (parts.size() < n) continue;
        auto it = tails.constFind(tail(parts, n));
        if (it != tails.constEnd() && it->size() == 1) return *it->constBegin();
    }
    return std::nullopt;
}

std::optional<QString> TrackPathIndex::lookup(const QString& path) const {
    const QString local = normalizeLocalPathKey(path);
    if (auto it = _exact.constFind(local); it != _exact.constEnd()) return *it;
    const QString key = normalizePathKey(path);
    if (auto it = _exact.constFind(key); it != _exact.constEnd()) return *it;
    if (auto id = soleTail(_tails, key.split(u'/'))) return id;

    const QString fkey = folded(key);
    if (auto it = _foldedExact.constFind(fkey); it != _foldedExact.constEnd()) {
        // Two ids under one folded key also share its folded tails, so trying the tails could not
        // separate them.
        return it->size() == 1 ? std::optional<QString>(*it->constBegin()) : std::nullopt;
    }
    return soleTail(_foldedTails, fkey.split(u'/'));
}

}  // namespace orlun
