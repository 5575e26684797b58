// StoreLists: replicated playlists and their rows, ordered by fractional keys.

#include "sync/store/sync_store.h"

#include "sync/store/order_keys.h"

#include <algorithm>

namespace orlun {

namespace {

// Builds playlists and their ordered rows from replicated fields, and turns each change into a
// field edit in the log. Deleting sets a flag, so records remain and the readers filter them. A
// row's place is its "pos" key: inserting or moving picks a key between two neighbours and writes
// that one row, leaving the others untouched. Those two operations look up the neighbours and
// write inside one transaction, so the key fits the rows it was computed from.
const QString kPlaylist = QString::fromLatin1(kinds::kPlaylist);
const QString kRow = QString::fromLatin1(kinds::kRow);

// Two rows can hold the same key, for instance after inserts at one place on different devices.
// The id then decides, so the order doesn't depend on how the rows were loaded.
bool rowBefore(const sync::PlaylistRow& a, const sync::PlaylistRow& b) {
    const QString pa = a.pos();
    const QString pb = b.pos();
    if (pa != pb) return pa < pb;
    return a.id < b.id;
}

}  // namespace

std::vector<sync::Playlist> StoreLists::playlists() {
    std::vector<sync::Playlist> out;
    for (auto& [id, fields] : _s._entities(kPlaylist)) {
        if (isTrue(fieldOf(fields, "deleted"))) continue;
        out.push_back(sync::Playlist{id, std::move(fields)});
    }
    return out;  // ordered by id
}

// Unlike playlists(), this also returns a deleted playlist, with its "deleted" field set; nothing
// comes back only when there is no record.
std::optional<sync::Playlist> StoreLists::playlist(const QString& id) {
    Json rec = _s._record(kPlaylist, id);
    if (rec.is_null()) return std::nullopt;
    return sync::Playlist{id, std::move(rec)};
}

std::vector<sync::PlaylistRow> StoreLists::rows(const QString& playlistId, bool includeDeleted) {
    std::vector<QString> ids;
    {
        // Values are stored encoded, so the playlist id is compared in its encoded form. This
        // finds just the ids; the full records are loaded afterwards.
        auto c = _s._stmt(
                     "SELECT id FROM fields WHERE kind = 'row' AND field = 'playlist' AND "
                     "value = ?")
                     .open({jsonText(playlistId)});
        while (c.next()) ids.push_back(c.qtext(0));
    }
    if (ids.empty()) return {};
    SyncStore::Entities records = _s._entities(kRow, ids);
    const bool knowsReimports = !_s.songs()._revivals().empty();
    std::vector<sync::PlaylistRow> out;
    for (auto& [id, fields] : records) {
        // A row without a position or track cannot be placed, so it is left out even with
        // includeDeleted.
        if (!fields.contains("pos") || !fields.contains("track")) continue;
        if (!includeDeleted) {
            if (isTrue(fieldOf(fields, "deleted"))) continue;
            const auto track = textOf(fieldOf(fields, "track"));
            if (!track) continue;
            const QString t = knowsReimports ? _s.songs().resolveTrackId(*track) : *track;
            // A row whose track is not live is hidden, not edited, so it shows again in its old
            // place if the track becomes live.
            if (!_s.songs().isTrackLive(t)) continue;
        }
        out.push_back(sync::PlaylistRow{id, std::move(fields)});
    }
    std::sort(out.begin(), out.end(), rowBefore);
    return out;
}

std::vector<QString> StoreLists::playlistTrackIds(const QString& playlistId) {
    const bool knowsReimports = !_s.songs()._revivals().empty();
    std::vector<QString> out;
    for (const auto& row : rows(playlistId)) {
        const QString t = textOf(fieldOf(row.fields, "track")).value_or(QString());
        // rows() has already dropped rows without a track text. A track used by several rows
        // appears once for each of them.
        out.push_back(knowsReimports ? _s.songs().resolveTrackId(t) : _s.songs().canonicalTrackId(t));
    }
    return out;
}

QString StoreLists::createPlaylist(const QString& name) {
    const QString id = _s._ids.uuid();
    Json f = Json::object();
    f["name"] = name.toStdString();
    f["deleted"] = false;
    _s.log()._edit(kPlaylist, id, f);
    return id;
}

Change StoreLists::renamePlaylist(const QString& id, const QString& name) {
    Json f = Json::object();
    f["name"] = name.toStdString();
    return _s.log()._edit(kPlaylist, id, f);
}

// The rows are left as they are; rows() does not look at the playlist's flag and still returns
// them.
void StoreLists::deletePlaylist(const QString& id) {
    Json f = Json::object();
    f["deleted"] = true;
    _s.log()._edit(kPlaylist, id, f);
}

std::optional<QString> StoreLists::insertRow(const QString& playlistId, const QString& trackId,
                                            const std::optional<QString>& afterRowId) {
    return _s._tx([&]() -> std::optional<QString> {
        // Checked before the anchor, so a track that is not live gives an empty result even if the
        // anchor is bad.
        if (!_s.songs().isTrackLive(trackId)) return std::nullopt;
        const QString key = _posFor(playlistId, afterRowId);
        const QString id = _s._ids.uuid();
        Json f = Json::object();
        f["playlist"] = playlistId.toStdString();
        f["track"] = trackId.toStdString();
        f["pos"] = key.toStdString();
        f["deleted"] = false;
        _s.log()._edit(kRow, id, f);
        return id;
    });
}

void StoreLists::moveRow(const QString& rowId, const std::optional<QString>& afterRowId) {
    _s._tx([&] {
        const Json rec = _s._record(kRow, rowId);
        if (rec.is_null()) throw ArgumentError(QStringLiteral("行が無い: ") + rowId);
        const QString playlistId = textOf(fieldOf(rec, "playlist")).value_or(QString());
        Json f = Json::object();
        // The moved row is left out of the search, so its neighbours are those it will have
        // afterwards. Naming the row as its own anchor therefore throws.
        f["pos"] = _posFor(playlistId, afterRowId, rowId).toStdString();
        _s.log()._edit(kRow, rowId, f);
    });
}

void StoreLists::removeRow(const QString& rowId) {
    Json f = Json::object();
    f["deleted"] = true;
    _s.log()._edit(kRow, rowId, f);
}

// Returns a key that sorts right after the anchor, or before the first row when there is no
// anchor. Only visible rows are considered, so a hidden row may lie in the same gap.
QString StoreLists::_posFor(const QString& playlistId, const std::optional<QString>& afterRowId,
                           const std::optional<QString>& skipRowId) {
    std::vector<sync::PlaylistRow> live = rows(playlistId);
    if (skipRowId) {
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [&](const sync::PlaylistRow& r) { return r.id == *skipRowId; }),
                   live.end());
    }
    if (!afterRowId) {
        if (live.empty()) return keyBetween(std::nullopt, std::nullopt);
        return keyBetween(std::nullopt, live.front().pos());
    }
    auto it = std::find_if(live.begin(), live.end(),
                           [&](const sync::PlaylistRow& r) { return r.id == *afterRowId; });
    if (it == live.end()) throw ArgumentError(QStringLiteral("前の行が無い: ") + *afterRowId);
    const QString lower = it->pos();
    std::optional<QString> upper;
    // Rows sharing the anchor's key are passed over, as no key fits between equal ones. With keys
    // a, a, c and the first a as anchor, the result lies between a and c, after both. If no
    // greater key follows, the upper end stays open.
    for (++it; it != live.end(); ++it) {
        if (it->pos() != lower) {
            upper = it->pos();
            break;
        }
    }
    return keyBetween(lower, upper);
}

}  // namespace orlun
