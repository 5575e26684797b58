#pragma once
// Album: the songs that share one album id. Immutable value built by the media library.
// Thread: any.

#include <QString>

#include "library/track_rows.h"

namespace orlun {

struct Album {
    // The album id that all its tracks share.
    qint64 key = 0;
    QString title;
    QString artist;
    // By track number, then by lower-cased title: rows of the library's song list.
    TrackRows tracks;
    // Largest year and largest "added" among the tracks (from 0).
    int year = 0;
    qint64 added = 0;

    Album() = default;
    // Takes the already ordered tracks and computes year and added.
    Album(qint64 key, QString title, QString artist, TrackRows tracks);

    bool operator==(const Album&) const = default;
};

}  // namespace orlun
