// StoreLists: merging same-named playlists. Runs at the end of the outermost transaction in
// which a change touched a merged playlist, its rows or their songs; every device computes
// the same result (copies of rows get ids derived from the survivor and the source row).

#include "sync/store/sync_store.h"

#include "core/trim_text.h"
#include "sync/store/order_keys.h"

#include <QCryptographicHash>

namespace orlun {

namespace {

const QString kPlaylist = QString::fromLatin1(kinds::kPlaylist);
const QString kRow = QString::fromLatin1(kinds::kRow);
const QString kSel = QString::fromLatin1(kinds::kSel);

// "pm-" + the first 32 hex digits of SHA-256(survivor, U+0000, source row).
QString copyIdOf(const QString& survivor, const QString& sourceRow) {
    QByteArray bytes = survivor.toUtf8();
    // The zero byte separates the two ids, so the pairs ("ab", "c") and ("a", "bc") do not hash
    // the same bytes.
    bytes.append('\0');
    bytes.append(sourceRow.toUtf8());
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("pm-") + QString::fromLatin1(digest.left(32));
}

bool hasField(const Json& fields, const char* key) {
    return fields.is_object() && fields.contains(key);
}

}  // namespace

QString playlistCopyId(const QString& survivor, const QString& sourceRow) {
    return copyIdOf(survivor, sourceRow);
}

// Applies the same trimText as the grouping in _mergePlaylists, so two live playlists whose names
// are equal and not empty after this call belong to one merge group.
QString trimPlaylistName(const QString& name) {
    return trimText(name);
}

// ---- merge map ----

const std::map<QString, StoreLists::PlaylistMergeEntry>& StoreLists::_playlistMergeMap() {
    // The map is rebuilt only after _playlistGen has moved, which StoreLog::_store does for each
    // playlist change it logs. Callers get a reference into this cache, so they should not hold it
    // across a playlist write.
    if (_plMergeMapCache.fresh(_s._playlistGen)) return *_plMergeMapCache.value;
    std::map<QString, QString> targets;
    {
        auto c = _s._stmt(
                     "SELECT id, value FROM fields WHERE kind = 'playlist' AND "
                     "field = 'mergedInto'")
                     .open({});
        while (c.next()) {
            const QString id = c.qtext(0);
            const auto target = textOf(decodeValue(c.text(1)));
            // A target must sort before the playlist that names it. Chains therefore run strictly
            // downwards and cannot form a cycle, which is what lets the loop over targets below
            // end.
            if (target && *target < id) targets.emplace(id, *target);
        }
    }
    std::map<QString, PlaylistMergeEntry> map;
    if (!targets.empty()) {
        std::map<QString, QString> deletedAt;
        {
            auto c = _s._stmt(
                         "SELECT id, hlc FROM fields WHERE kind = 'playlist' AND "
                         "field = 'deleted' AND value = 'true'")
                         .open({});
            while (c.next()) deletedAt.emplace(c.qtext(0), c.qtext(1));
        }
        std::set<QString> named;
        {
            auto c =
                _s._stmt("SELECT id FROM fields WHERE kind = 'playlist' AND field = 'name'").open({});
            while (c.next()) named.insert(c.qtext(0));
        }
        for (const auto& [id, target] : targets) {
            auto del = deletedAt.find(id);
            // A target alone does not make a loser; its deletion must be stored as well.
            if (del == deletedAt.end()) continue;
            // Follows merges of merges to the last survivor. With c merged into b and b later
            // merged into a, both deleted, c moves from b to a and stops there because a is not
            // deleted.
            QString cur = target;
            while (deletedAt.count(cur) && targets.count(cur)) cur = targets.at(cur);
            // The chain has to end at a playlist that is not deleted and has a name field.
            // Otherwise the loser gets no entry, and nothing is copied or carried for it.
            if (!deletedAt.count(cur) && named.count(cur)) {
                map.emplace(id, PlaylistMergeEntry{cur, del->second});
            }
        }
    }
    return _plMergeMapCache.set(std::move(map), _s._playlistGen);
}

std::map<QString, std::vector<QString>> StoreLists::_playlistLosers() {
    std::map<QString, std::vector<QString>> losers;
    for (const auto& [id, entry] : _playlistMergeMap()) losers[entry.survivor].push_back(id);
    // The merge map is ordered by id, so each list is already ascending.
    return losers;
}

std::map<QString, QString> StoreLists::playlistMerges() {
    std::map<QString, QString> out;
    for (const auto& [id, entry] : _playlistMergeMap()) out.emplace(id, entry.survivor);
    return out;
}

// Gives the end of the merge chain, which can differ from the stored mergedInto. A loser whose
// chain ends at a deleted or unnamed playlist yields nullopt, as does a playlist that was never
// merged.
std::optional<QString> StoreLists::playlistMergedInto(const QString& playlistId) {
    const auto& map = _playlistMergeMap();
    auto it = map.find(playlistId);
    if (it == map.end()) return std::nullopt;
    return it->second.survivor;
}

// Collects the playlists that take part in a merge, losers and survivors alike, and the songs
// their rows name. It depends on playlist and row fields, so both generations must match before
// the cached sets are reused.
const StoreLists::PlaylistRefs& StoreLists::_plRefs() {
    if (_plRefsCache && _plRefsPlaylistAt == _s._playlistGen && _plRefsRowAt == _s._rowGen) {
        return *_plRefsCache;
    }
    PlaylistRefs refs;
    for (const auto& [id, entry] : _playlistMergeMap()) {
        refs.playlists.insert(id);
        refs.playlists.insert(entry.survivor);
    }
    if (!refs.playlists.empty()) {
        // The ids travel as one JSON array, so the same statement text serves however many
        // playlists there are.
        Json list = Json::array();
        for (const QString& id : refs.playlists) list.push_back(jsonText(id));
        auto c = _s._stmt(
                     "SELECT t.value AS v FROM fields t JOIN fields p ON p.kind = 'row' AND "
                     "p.id = t.id AND p.field = 'playlist' WHERE t.kind = 'row' AND "
                     "t.field = 'track' AND p.value IN (SELECT value FROM json_each(?))")
                     .open({encodeValue(list)});
        while (c.next()) {
            if (auto t = textOf(decodeValue(c.text(0)))) refs.tracks.insert(*t);
        }
    }
    _plRefsCache = std::move(refs);
    _plRefsPlaylistAt = _s._playlistGen;
    _plRefsRowAt = _s._rowGen;
    return *_plRefsCache;
}

// Tells _store whether a song or row change calls for another merge run. Playlist changes do not
// come here, because _store flags them itself.
bool StoreLists::_plTouches(const Change& change) {
    if (_playlistMergeMap().empty()) return false;
    if (change.kind == kRow) {
        // The playlist is read from the field table and not from the change, which may carry just
        // a new position or a deletion. _store has already reflected the change, so the stored
        // value is current.
        auto c = _s._stmt(
                     "SELECT value FROM fields WHERE kind = 'row' AND id = ? AND "
                     "field = 'playlist'")
                     .open({change.id});
        if (!c.next()) return false;
        const auto playlist = textOf(decodeValue(c.text(0)));
        return playlist && _plRefs().playlists.count(*playlist) > 0;
    }
    // These fields can alter which songs count as the same one, so they trigger a run even when
    // the changed song's own id appears in no merged row.
    if (isTrue(fieldOf(change.data, "deleted")) || hasField(change.data, "mergedInto") ||
        hasField(change.data, "reimportOf")) {
        return true;
    }
    return _plRefs().tracks.count(change.id) > 0;
}

// ---- the merge ----

void StoreLists::_plStep(const std::function<void()>& step) {
    _s._x("SAVEPOINT orlun_plmerge");
    const std::optional<Hlc> hlcToSave = _s._hlcToSave;  // taken back with the step's writes
    try {
        step();
        _s._x("RELEASE orlun_plmerge");
    } catch (...) {
        // A failing step is undone and skipped; the steps before and after keep their effect.
        _s._x("ROLLBACK TO orlun_plmerge");
        // ROLLBACK TO undoes the writes but leaves the savepoint open; RELEASE then closes it, so
        // the next step starts at the same depth.
        _s._x("RELEASE orlun_plmerge");
        // In-memory state must not outlive the undone writes. A highest own sequence number left
        // over from them would put a hole in the own numbering, and applyRemote stops at holes.
        _s._forgetWrites();
        _s._hlcToSave = hlcToSave;
    }
}

// Marks the losers first, then copies their rows and carries their selections. The first step's
// writes move _playlistGen, so the loop after it already sees the new losers.
void StoreLists::_mergePlaylists() {
    _plStep([&] {
        std::map<QString, std::vector<QString>> groups;  // trimmed name -> ids (ascending)
        for (const auto& [id, fields] : _s._entities(kPlaylist)) {
            if (isTrue(fieldOf(fields, "deleted"))) continue;
            const auto name = textOf(fieldOf(fields, "name"));
            if (!name) continue;
            const QString trimmed = trimText(*name);
            if (trimmed.isEmpty()) continue;
            groups[trimmed].push_back(id);
        }
        for (const auto& [name, ids] : groups) {
            if (ids.size() < 2) continue;
            // The smallest id survives, which does not depend on the order in which playlists
            // arrived. For a, c and f all named "Mix", c and f are deleted and point to a; on the
            // next run they are skipped as deleted and not written again.
            for (size_t i = 1; i < ids.size(); ++i) {
                Json f = Json::object();
                f["mergedInto"] = ids.front().toStdString();
                f["deleted"] = true;
                _s.log()._writeOwn(kPlaylist, ids[i], f);
            }
        }
    });
    // Covers earlier merges too, so a row that reaches a loser long after the merge still gets its
    // copy. Rows and selections are separate steps, so a failure in one does not undo the other.
    for (const auto& entry : _playlistLosers()) {
        const QString& survivor = entry.first;
        const std::vector<QString>& losers = entry.second;
        _plStep([&] { _copyMergedRows(survivor, losers); });
        _plStep([&] { _carrySelections(survivor, losers); });
    }
}

void StoreLists::_copyMergedRows(const QString& survivor, const std::vector<QString>& losers) {
    const bool knowsReimports = !_s.songs()._revivals().empty();
    // Rows count as the same song when their keys are equal, even if their stored track ids
    // differ. Reimports are resolved only when some are known.
    auto trackKey = [&](const sync::PlaylistRow& row) {
        const QString t = textOf(fieldOf(row.fields, "track")).value_or(QString());
        return knowsReimports ? _s.songs().resolveTrackId(t) : _s.songs().canonicalTrackId(t);
    };

    struct Pair {
        sync::PlaylistRow source;
        QString copyId;
        QString key;
    };
    std::vector<Pair> pairs;
    for (const QString& loser : losers) {
        for (auto& row : rows(loser)) {
            // Both the copy id and the key are taken before the row is moved into the pair.
            const QString copyId = copyIdOf(survivor, row.id);
            const QString key = trackKey(row);
            pairs.push_back(Pair{std::move(row), copyId, key});
        }
    }
    if (pairs.empty()) return;

    const std::vector<sync::PlaylistRow> survivorRows = rows(survivor);
    // Splits the survivor's rows into its own and those carrying mergedFrom, which are copies from
    // a merge. A song with an own row needs no copy.
    std::set<QString> ownTracks;
    std::map<QString, std::set<QString>> candidates;
    std::map<QString, QString> survivorKeys;  // survivor copy row id -> track key
    for (const auto& row : survivorRows) {
        const QString key = trackKey(row);
        if (hasField(row.fields, "mergedFrom")) {
            candidates[key].insert(row.id);
            survivorKeys.emplace(row.id, key);
        } else {
            ownTracks.insert(key);
        }
    }
    // Copies still to be written compete with those already there, so the choice does not hinge on
    // which were stored first.
    for (const Pair& p : pairs) candidates[p.key].insert(p.copyId);
    // Picks the one copy to keep for a song: none if the survivor has its own row, otherwise the
    // smallest copy id. With candidates pm-1a and pm-7c, pm-1a stays and pm-7c becomes a
    // duplicate.
    auto keptRow = [&](const QString& key) -> std::optional<QString> {
        if (ownTracks.count(key)) return std::nullopt;
        auto it = candidates.find(key);
        if (it == candidates.end() || it->second.empty()) return std::nullopt;
        return *it->second.begin();
    };

    std::vector<QString> readIds;
    for (const Pair& p : pairs) readIds.push_back(p.copyId);
    for (const auto& [id, key] : survivorKeys) readIds.push_back(id);
    // Read by id, because the loop below must tell a copy that was never written from one that was
    // written and later deleted.
    SyncStore::Entities records = _s._entities(kRow, readIds);

    std::optional<QString> last;
    if (!survivorRows.empty()) last = survivorRows.back().pos();

    for (const Pair& p : pairs) {
        const bool wanted = keptRow(p.key) == p.copyId;
        auto rec = records.find(p.copyId);
        if (rec == records.end()) {
            QString pos;
            // New copies go after the survivor's last row. If its position cannot be continued, a
            // fresh key is used so that the copy is still written.
            try {
                pos = keyBetween(last, std::nullopt);
            } catch (const OrlunError&) {
                pos = keyBetween(std::nullopt, std::nullopt);
            }
            Json f = Json::object();
            // An unwanted copy is written too, already deleted and marked mergeDup. Its record
            // then exists, and later runs take the other branch instead of writing it again.
            f["playlist"] = survivor.toStdString();
            f["track"] = fieldOf(p.source.fields, "track");
            f["pos"] = pos.toStdString();
            f["deleted"] = !wanted;
            f["mergedFrom"] = p.source.id.toStdString();
            if (!wanted) f["mergeDup"] = true;
            _s.log()._writeOwn(kRow, p.copyId, f);
            // A deleted copy takes no place in the list, so the next copy may reuse its position.
            if (wanted) last = pos;
        } else if (!isTrue(fieldOf(rec->second, "deleted")) && !wanted) {
            Json f = Json::object();
            f["deleted"] = true;
            f["mergeDup"] = true;
            _s.log()._writeOwn(kRow, p.copyId, f);
            // Keeps the records read earlier in step with the write, so the loop below does not
            // delete this copy a second time.
            rec->second["deleted"] = true;
        }
    }
    // Handles copies the survivor already holds, including those whose source row is no longer
    // among the pairs.
    for (const auto& [id, key] : survivorKeys) {
        auto rec = records.find(id);
        if (rec != records.end() && isTrue(fieldOf(rec->second, "deleted"))) continue;
        if (ownTracks.count(key) || keptRow(key) != id) {
            Json f = Json::object();
            f["deleted"] = true;
            f["mergeDup"] = true;
            _s.log()._writeOwn(kRow, id, f);
        }
    }
}

// Carries over inclusions only; an exclusion of a loser writes nothing for the survivor.
void StoreLists::_carrySelections(const QString& survivor, const std::vector<QString>& losers) {
    const std::set<QString> loserSet(losers.begin(), losers.end());
    std::vector<QString> selIds;
    {
        auto c = _s._stmt("SELECT id, value FROM fields WHERE kind = 'sel' AND field = 'targetId'")
                     .open({});
        while (c.next()) {
            const auto target = textOf(decodeValue(c.text(1)));
            if (target && loserSet.count(*target)) selIds.push_back(c.qtext(0));
        }
    }
    if (selIds.empty()) return;
    std::vector<QString> devices;
    for (const QString& selId : selIds) {
        const Json rec = _s._record(kSel, selId);
        if (fieldOf(rec, "targetKind") != Json("playlist") || !isTrue(fieldOf(rec, "include"))) {
            continue;
        }
        const QString device = selId.section(QLatin1Char('/'), 0, 0);
        // The device in the id and the device field must agree, the same condition _reflect sets
        // for selections.
        if (textOf(fieldOf(rec, "device")) != device) continue;
        if (std::find(devices.begin(), devices.end(), device) == devices.end()) {
            devices.push_back(device);
        }
    }
    for (const QString& device : devices) {
        // Other devices' selections are written only by a base, since _reflect drops a selection
        // whose origin is neither its device nor a trusted base.
        if (device != _s._deviceId && !_s.devices()._isBase()) continue;
        const QString selId = device + QStringLiteral("/playlist/") + survivor;
        // Any record for the survivor, inclusion or exclusion, stands as it is. This also keeps
        // repeated runs from writing again.
        if (!_s._record(kSel, selId).is_null()) continue;
        Json f = Json::object();
        f["device"] = device.toStdString();
        f["targetKind"] = "playlist";
        f["targetId"] = survivor.toStdString();
        f["include"] = true;
        _s.log()._writeOwn(kSel, selId, f);
    }
}

}  // namespace orlun
