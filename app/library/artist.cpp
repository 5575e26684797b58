/*
 * Builds an artist and derives facts from its tracks.
 */
#include "library/artist.h"

#include <QSet>

namespace orlun {

Artist::Artist(QString name_, TrackRows tracks_)
    : name(std::move(name_)), tracks(std::move(tracks_)) {
    for (const Track& t : tracks) added = qMax(added, t.added);
}

int Artist::albumCount() const {
    // A set, so tracks sharing an album id count once.
    QSet<qint64> ids;
    for (const Track& t : tracks) ids.insert(t.albumId);
    return int(ids.size());
}

}  // namespace orlun
