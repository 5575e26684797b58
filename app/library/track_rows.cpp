/*
 * Copies rows out to a list and compares two row sets by content.
 */
#include "library/track_rows.h"

namespace orlun {

QList<Track> TrackRows::toList() const {
    if (!_rows) return _all;
    QList<Track> out;
    out.reserve(size());
    for (int row : *_rows) out.append(_all[row]);
    return out;
}

bool TrackRows::operator==(const TrackRows& other) const {
    if (size() != other.size()) return false;
    // The same index vector and the same list storage mean equal rows, which spares comparing
    // every song.
    if (_rows == other._rows && _all.constData() == other._all.constData()) return true;
    for (qsizetype i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i]) return false;
    }
    return true;
}

}  // namespace orlun
