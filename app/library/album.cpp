/*
 * Builds an album and derives its year and added stamp from its tracks.
 */
#include "library/album.h"

namespace orlun {

Album::Album(qint64 key_, QString title_, QString artist_, TrackRows tracks_)
    : key(key_), title(std::move(title_)), artist(std::move(artist_)), tracks(std::move(tracks_)) {
    // Reads the member: the parameter tracks_ was moved from.
    for (const Track& t : tracks) {
        year = qMax(year, t.year);
        added = qMax(added, t.added);
    }
}

}  // namespace orlun
