// StoreSongs: what was written to the songs' records since a mark of the change log.

#include "sync/store/store_keys.h"
#include "sync/store/sync_store.h"

namespace orlun {

namespace {

// Every track and device change after a log position, with what the merge and the base state
// of other songs may rest on (as the store's own merge inputs: a merge, a deletion, an audio
// fingerprint, a role; and re-imports). An audio fingerprint counts as new only on a track that had no
// change at or before the position.
constexpr char kTrackChangesSince[] =
    "SELECT c.kind, c.id, "
    "json_type(c.data, '$.mergedInto') IS NOT NULL OR json_type(c.data, '$.deleted') = 'true' OR "
    "json_type(c.data, '$.reimportOf') IS NOT NULL OR json_type(c.data, '$.role') IS NOT NULL, "
    "json_type(c.data, '$.audioHash'), json_extract(c.data, '$.audioHash'), "
    "CASE WHEN json_type(c.data, '$.audioHash') IS NULL THEN 0 ELSE EXISTS("
    "SELECT 1 FROM changes AS p WHERE p.kind = c.kind AND p.id = c.id AND p.rowid <= ?1) END "
    "FROM changes AS c WHERE c.rowid > ?1 AND c.kind IN ('track', 'device') ORDER BY c.rowid LIMIT ?2";

}  // namespace

QString StoreSongs::trustedBases() {
    QStringList trusted;
    for (const auto& [id, value] : _s.localList(QString::fromLatin1(store_keys::kTrustPrefix))) trusted.append(id);
    return trusted.join(u' ');
}

StoreSongs::TrackChanges StoreSongs::trackChangesSince(qint64 mark, int limit) {
    TrackChanges out;
    {
        auto c = _s._stmt("SELECT IFNULL(MAX(rowid), 0) FROM changes").open({});
        out.mark = c.next() ? c.integer(0) : 0;
    }
    out.trusted = trustedBases();
    // A mark this log never reached (another file, or none) tells nothing.
    if (mark < 0 || mark > out.mark) {
        out.wide = true;
        return out;
    }
    auto c = _s._stmt(kTrackChangesSince).open({mark, qint64(limit) + 1});
    int rows = 0;
    while (c.next()) {
        // More than the caller weighs one by one: as if any song was touched.
        if (++rows > limit) {
            out.wide = true;
            return out;
        }
        const bool track = c.view(0) == std::string_view("track");
        if (c.integer(2) != 0) {
            out.wide = true;
            return out;
        }
        if (!track) continue;
        out.ids.insert(c.qtext(1));
        if (c.isNull(3)) continue;
        // An older track whose audio changed may leave a group it was merged in.
        if (c.integer(5) != 0) {
            out.wide = true;
            return out;
        }
        if (c.view(3) == std::string_view("text")) out.audio.insert(c.qtext(4));
    }
    return out;
}

}  // namespace orlun
