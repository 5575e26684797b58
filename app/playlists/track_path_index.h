#pragma once
// The library's songs by path, for matching playlist entries written anywhere: an exact
// map of path keys, and the last one, two and three components of each key, so that
// D:\Music\Artist\Album\01.mp3 still finds the one song whose path ends in
// Artist/Album/01.mp3. When neither finds a song, the same lookups are made without
// letter case (for files written on systems that ignore it), and a match counts only when
// exactly one song answers. Thread: any (a plain value).

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace orlun {

class TrackPathIndex {
public:
    // Indexes a song by its own (local) path; a later add of the same key replaces the id
    // of the exact map.
    void add(const QString& path, const QString& trackId);

    // For a playlist entry: the id of the exact key (the local form first, then with "\"
    // read as a separator); else, for the last three, two, then one components, the id of
    // the first tail that exactly one song has; else the same without letter case, where
    // the whole key and then each tail must name exactly one song; else none.
    std::optional<QString> lookup(const QString& path) const;

private:
    static std::optional<QString> soleTail(const QHash<QString, QSet<QString>>& tails,
                                           const QStringList& parts);

    QHash<QString, QString> _exact;
    QHash<QString, QSet<QString>> _tails;
    QHash<QString, QSet<QString>> _foldedExact;
    QHash<QString, QSet<QString>> _foldedTails;
};

}  // namespace orlun
