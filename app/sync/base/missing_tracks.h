#pragma once
// Placeholder songs for sync tracks that have no file on this computer ("missing songs"):
// an app Track whose path is "orlun-missing:" + the sync id and whose id is negative, so it
// never equals the id of a file's track.
//
// Thread: any (plain values; the fallback texts follow the interface language).

#include "library/track.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

namespace orlun {

inline constexpr char kMissingPrefix[] = "orlun-missing:";

bool isMissingTrack(const Track& track);
// The sync id of a placeholder; none for any other track.
std::optional<QString> missingSyncId(const Track& track);
// The id of a placeholder: -1 - (a 62-bit hash of the sync id).
qint64 missingTrackId(const QString& syncId);
// The placeholder of a sync track: blank texts fall back to the sync id (title) and the
// unknown-artist and unknown-album texts; no duration gives 0.
Track missingTrack(const std::optional<QString>& album, const std::optional<QString>& artist,
                   std::optional<qint64> durationMs, const std::optional<QString>& format,
                   const QString& syncId, const std::optional<QString>& title);
// The ids, in order, that are not in the sendable set.
std::vector<QString> missingIdsOf(const std::set<QString>& sendable, const std::vector<QString>& ids);

}  // namespace orlun
