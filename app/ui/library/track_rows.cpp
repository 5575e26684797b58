/*
 * Builds a plain list from the row indices, or the whole list without them.
 */
#include "ui/library/track_rows.h"

namespace orlun {

QList<Track> TrackRows::toList() const {
    if (!_rows) return _all;
    QList<Track> out;
    out.reserve(size());
    for (int row : *_rows) out.append(_all[row]);
    return out;
}

}  // namespace orlun
