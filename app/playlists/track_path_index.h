#pragma once
// The library's songs by path, for matching playlist entries written anywhere: an exact
// map of path keys, and the last one, two and three components of each key, so that
// D:\Music\Artist\Album\01.mp3 still finds the one song whose path ends in
// Artist/Album/01.mp3. Thread: any (a plain value).

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace orlun {

class TrackPathIndex {
public:
    // Indexes a song; a later add of the same key replaces the id of the exact map.
    void add(const QString& path, const QString& trackId);

    // The exact key's id; else, for the last three, two, then one components, the id of
    // the first tail that exactly one song has; else none.
    std::optional<QString> lookup(const QString& path) const;

private:
    QHash<QString, QString> _exact;
    QHash<QString, QSet<QString>> _tails;
};

}  // namespace orlun
