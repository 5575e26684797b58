#pragma once
// Artist: the songs that share one display artist text. Immutable value built by the
// media library. Thread: any.

#include <QList>
#include <QString>

#include "library/track.h"

namespace orlun {

struct Artist {
    QString name;
    // In the library's title order.
    QList<Track> tracks;
    // Largest "added" among the tracks (from 0).
    qint64 added = 0;

    Artist() = default;
    Artist(QString name, QList<Track> tracks);

    // Number of distinct album ids among the tracks.
    int albumCount() const;

    bool operator==(const Artist&) const = default;
};

}  // namespace orlun
