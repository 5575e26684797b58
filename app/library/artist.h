#pragma once
// Artist: the songs that share one display artist text. Immutable value built by the
// media library. Thread: any.

#include <QString>

#include "library/track_rows.h"

namespace orlun {

struct Artist {
    QString name;
    // In the library's title order: rows of the library's song list.
    TrackRows tracks;
    // Largest "added" among the tracks (from 0).
    qint64 added = 0;

    Artist() = default;
    Artist(QString name, TrackRows tracks);

    // Number of distinct album ids among the tracks.
    int albumCount() const;

    bool operator==(const Artist&) const = default;
};

}  // namespace orlun
