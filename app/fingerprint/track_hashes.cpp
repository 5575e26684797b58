/*
 * Builds the one-line diagnostic text, which leaves fileHash out.
 */
#include "fingerprint/track_hashes.h"

namespace orlun {

QString TrackHashes::toString() const {
    return QStringLiteral("TrackHashes(%1 %2 %3)").arg(format).arg(size).arg(audioHash);
}

}  // namespace orlun
