#include "sync/base/missing_tracks.h"

#include "library/track_ids.h"
#include "core/dual_text.h"

namespace orlun {

namespace {
// Text that passes is returned untrimmed: "  " gives none, but " A " stays " A ".
std::optional<QString> notBlank(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}
}  // namespace

bool isMissingTrack(const Track& track) { return track.path.startsWith(QLatin1String(kMissingPrefix)); }

std::optional<QString> missingSyncId(const Track& track) {
    if (!isMissingTrack(track)) return std::nullopt;
    // sizeof counts the terminating zero as well, hence the - 1: 14 characters are skipped.
    return track.path.mid(qsizetype(sizeof(kMissingPrefix) - 1));
}

// Subtracting from -1 instead of negating keeps a hash of 0 negative too: 0 gives -1, 5 gives -6.
qint64 missingTrackId(const QString& syncId) {
    // textId is a 62-bit hash (below 2^62), so the id stays negative and distinct ids of
    // tens of thousands of songs do not collide in practice.
    return -1 - textId(syncId);
}

Track missingTrack(const std::optional<QString>& album, const std::optional<QString>& artist,
                   std::optional<qint64> durationMs, const std::optional<QString>& format,
                   const QString& syncId, const std::optional<QString>& title) {
    Track t;
    t.id = missingTrackId(syncId);
    t.path = QLatin1String(kMissingPrefix) + syncId;
    t.title = notBlank(title).value_or(syncId);
    t.artist = notBlank(artist).value_or(dt(QStringLiteral("不明なアーティスト"), QStringLiteral("Unknown artist")));
    t.album = notBlank(album).value_or(dt(QStringLiteral("不明なアルバム"), QStringLiteral("Unknown album")));
    t.albumId = 0;
    t.duration = std::chrono::milliseconds(durationMs.value_or(0));
    t.mime = format.value_or(QString());
    return t;
}

std::vector<QString> missingIdsOf(const std::set<QString>& sendable, const std::vector<QString>& ids) {
    std::vector<QString> out;
    for (const QString& id : ids) {
        // Duplicates are kept: an unsendable id listed twice comes out twice.
        if (!sendable.count(id)) out.push_back(id);
    }
    return out;
}

}  // namespace orlun
