// StoreSelection: per-device selections of songs and playlists, the songs a device wants, the
// songs a base keeps, exclusion tests, the device view and the selection summaries.

#include "sync/store/sync_store.h"

#include "sync/store/device_view.h"

namespace orlun {

namespace {

const QString kSel = QString::fromLatin1(kinds::kSel);
const QString kTrackKind = QStringLiteral("track");
const QString kPlaylistKind = QStringLiteral("playlist");

}  // namespace

// Without forDevice the owner is this device. Writing for another device requires the base role
// and otherwise throws StateError; peers apply a similar test in _reflect.
QString StoreSelection::_selOwner(const std::optional<QString>& forDevice) {
    const QString owner = forDevice.value_or(_s._deviceId);
    if (owner != _s._deviceId && !_s.devices()._isBase()) {
        throw StateError(QStringLiteral("ほかの端末の選び方を書けるのは基地だけ"));
    }
    return owner;
}

void StoreSelection::setTrackSelection(const QString& trackId, bool include,
                                  const std::optional<QString>& forDevice) {
    _s._tx([&] {
        const QString owner = _selOwner(forDevice);
        // The record is stored under the canonical id, so choosing either of two merged songs
        // writes the same selection.
        const QString c = _s.songs().canonicalTrackId(trackId);
        Json f = Json::object();
        // The device field has to equal the part of the id before the first slash, or _reflect
        // ignores the whole change.
        f["device"] = owner.toStdString();
        f["targetKind"] = "track";
        f["targetId"] = c.toStdString();
        f["include"] = include;
        _s.log()._edit(kSel, owner + QStringLiteral("/track/") + c, f);
    });
}

// The playlist id is stored as given, even if that playlist has been merged away.
// _playlistSelections folds such records into the survivor when reading.
void StoreSelection::setPlaylistSelection(const QString& playlistId, bool include,
                                     const std::optional<QString>& forDevice) {
    const QString owner = _selOwner(forDevice);
    Json f = Json::object();
    f["device"] = owner.toStdString();
    f["targetKind"] = "playlist";
    f["targetId"] = playlistId.toStdString();
    f["include"] = include;
    _s.log()._edit(kSel, owner + QStringLiteral("/playlist/") + playlistId, f);
}

void StoreSelection::setSelectionMode(SelectionMode mode, const std::optional<QString>& forDevice) {
    const QString owner = _selOwner(forDevice);
    Json f = Json::object();
    f["device"] = owner.toStdString();
    f["targetKind"] = "mode";
    f["targetId"] = "-";
    // The mode shares the selection record format: include true stands for all, false for
    // selected, and "-" fills the target's place.
    f["include"] = mode == SelectionMode::all;
    _s.log()._edit(kSel, owner + QStringLiteral("/mode/-"), f);
}

SelectionMode StoreSelection::selectionMode(const QString& deviceId) {
    const Json rec = _s._record(kSel, deviceId + QStringLiteral("/mode/-"));
    const Json& include = fieldOf(rec, "include");
    // Only a stored false selects the narrower mode. A device with no mode record, or with a value
    // that is not a boolean, gets all.
    if (include.is_boolean() && !include.get<bool>()) return SelectionMode::selected;
    return SelectionMode::all;
}

// Returns the device's playlist choices with merged playlists folded together, so that a loser's
// choice appears under its survivor.
std::map<QString, StoreSelection::PlaylistSel> StoreSelection::_playlistSelections(const QString& deviceId) {
    const QString prefix = deviceId + QStringLiteral("/playlist/");
    // Fields arrive as separate rows in no fixed order, so a record is gathered here and judged
    // once complete.
    struct Partial {
        std::optional<Json> device;
        std::optional<Json> include;
        QString includeHlc;
    };
    std::map<QString, Partial> records;
    {
        // SQLite's substr counts characters, while QString counts UTF-16 units. A character
        // outside the basic plane is one of the former but two of the latter, hence the count over
        // UTF-32.
        const qint64 length = qint64(prefix.toStdU32String().size());
        auto c = _s._stmt(
                     "SELECT id, field, value, hlc FROM fields WHERE kind = 'sel' AND "
                     "substr(id, 1, ?) = ? AND field IN ('device', 'include')")
                     .open({length, prefix});
        while (c.next()) {
            Partial& p = records[c.qtext(0)];
            if (c.text(1) == "device") {
                p.device = decodeValue(c.text(2));
            } else {
                p.include = decodeValue(c.text(2));
                p.includeHlc = c.qtext(3);
            }
        }
    }
    std::map<QString, PlaylistSel> own;
    const Json deviceJson(deviceId.toStdString());
    for (const auto& [id, p] : records) {
        // Records lacking either field, or whose device field disagrees with the id prefix, are
        // ignored.
        if (!p.include || !p.device || *p.device != deviceJson) continue;
        own[id.mid(prefix.size())] = PlaylistSel{isTrue(*p.include), p.includeHlc};
    }
    const auto& mergeMap = _s.lists()._playlistMergeMap();
    if (mergeMap.empty()) return own;

    std::set<QString> survivors;
    for (const auto& [id, entry] : mergeMap) survivors.insert(entry.survivor);
    std::map<QString, PlaylistSel> result;
    // Gathers the survivors for which the device chose any member of the merge; playlists outside
    // a merge pass straight into the result.
    std::set<QString> groups;
    for (const auto& [pid, sel] : own) {
        if (auto m = mergeMap.find(pid); m != mergeMap.end()) {
            groups.insert(m->second.survivor);
        } else if (survivors.count(pid)) {
            groups.insert(pid);
        } else {
            result[pid] = sel;
        }
    }
    const auto losers = _s.lists()._playlistLosers();
    for (const QString& survivor : groups) {
        std::vector<QString> members{survivor};
        if (auto l = losers.find(survivor); l != losers.end()) {
            members.insert(members.end(), l->second.begin(), l->second.end());
        }
        std::optional<PlaylistSel> best;
        for (const QString& member : members) {
            auto s = own.find(member);
            if (s == own.end()) continue;
            // The latest choice within the merge wins. If survivor a was excluded and loser c was
            // included later, a comes out as included. On equal clocks the earlier member stays,
            // with the survivor first in line.
            if (!best || best->hlc < s->second.hlc) best = s->second;
        }
        if (best) result[survivor] = *best;
    }
    return result;
}

// Gives kind, then target, then include. Mode records are left out because selectionMode reads
// them.
std::map<QString, std::map<QString, bool>> StoreSelection::selections(const QString& deviceId) {
    std::vector<QString> ids;
    const QString prefix = deviceId + QLatin1Char('/');
    {
        auto c = _s._stmt(
                     "SELECT id FROM fields WHERE kind = 'sel' AND field = 'device' AND "
                     "value = ?")
                     .open({jsonText(deviceId)});
        while (c.next()) {
            const QString id = c.qtext(0);
            // The device field alone is not enough; the id must start with the same device as
            // well.
            if (id.startsWith(prefix)) ids.push_back(id);
        }
    }
    std::map<QString, std::map<QString, bool>> result;
    if (!ids.empty()) {
        const SyncStore::Entities records = _s._entities(kSel, ids);
        // _entities supplies the values, but choosing between records also needs the clock of each
        // include field, which is fetched here.
        std::map<QString, QString> includeHlc;
        {
            Json list = Json::array();
            for (const QString& id : ids) list.push_back(id.toStdString());
            auto c = _s._stmt(
                         "SELECT id, hlc FROM fields WHERE kind = 'sel' AND field = 'include' "
                         "AND id IN (SELECT value FROM json_each(?))")
                         .open({encodeValue(list)});
            while (c.next()) includeHlc[c.qtext(0)] = c.qtext(1);
        }
        std::map<std::pair<QString, QString>, std::pair<QString, bool>> best;
        for (const auto& [id, rec] : records) {
            const auto kind = textOf(fieldOf(rec, "targetKind"));
            if (!kind || *kind == QStringLiteral("mode") || *kind == kPlaylistKind) continue;
            const auto target = textOf(fieldOf(rec, "targetId"));
            if (!target || !rec.contains("include")) continue;
            // Records written before two songs were merged can carry different ids. Both land on
            // one canonical key here and compete for it by clock.
            const QString key = *kind == kTrackKind ? _s.songs().canonicalTrackId(*target) : *target;
            const QString h = includeHlc[id];
            auto& slot = best[{*kind, key}];
            // An empty clock marks a slot that operator[] has just created, so the first record
            // fills it. After that only a later clock replaces it: if t2 now resolves to t1, a
            // later exclusion of t2 beats an older inclusion of t1.
            if (slot.first.isEmpty() || slot.first < h) {
                slot = {h, isTrue(fieldOf(rec, "include"))};
            }
        }
        for (const auto& [kindTarget, value] : best) {
            result[kindTarget.first][kindTarget.second] = value.second;
        }
    }
    const auto playlists = _playlistSelections(deviceId);
    if (!playlists.empty()) {
        // Playlist entries come solely from _playlistSelections, because the loop above skips that
        // kind.
        auto& map = result[kPlaylistKind];
        for (const auto& [pid, sel] : playlists) map[pid] = sel.include;
    }
    return result;
}

std::set<QString> StoreSelection::_liveCanonicalIds() {
    std::set<QString> all;
    for (const auto& t : _s.songs().tracks()) all.insert(t.id);
    return all;
}

// Playlist choices set the starting point and song choices then override them. With live songs 1,
// 2 and 3, mode all, an excluded playlist holding 2 and 3, and song 3 included by itself, the
// result is 1 and 3.
std::set<QString> StoreSelection::wantedTracks(const QString& deviceId) {
    const std::set<QString> all = _liveCanonicalIds();
    const auto sel = selections(deviceId);
    // An empty map that outlives the call, so that mapOf can return a reference for a kind with no
    // selections.
    static const std::map<QString, bool> kNone;
    auto mapOf = [&](const QString& kind) -> const std::map<QString, bool>& {
        auto it = sel.find(kind);
        return it == sel.end() ? kNone : it->second;
    };
    const auto& playlistSel = mapOf(kPlaylistKind);
    const auto& trackSel = mapOf(kTrackKind);
    std::set<QString> wanted;
    if (selectionMode(deviceId) == SelectionMode::all) {
        wanted = all;
        for (const auto& [pid, include] : playlistSel) {
            // In mode all an included playlist adds nothing. It does not protect a song that an
            // excluded playlist also contains either; only the song's own inclusion does that.
            if (include) continue;
            for (const QString& t : _s.lists().playlistTrackIds(pid)) wanted.erase(t);
        }
    } else {
        for (const auto& [pid, include] : playlistSel) {
            if (!include) continue;
            const auto pl = _s.lists().playlist(pid);
            // An inclusion can outlast its playlist, so missing and deleted playlists contribute
            // no songs.
            if (!pl || isTrue(fieldOf(pl->fields, "deleted"))) continue;
            for (const QString& t : _s.lists().playlistTrackIds(pid)) wanted.insert(t);
        }
    }
    for (const auto& [t, include] : trackSel) {
        if (include && all.count(t)) wanted.insert(t);
    }
    for (const auto& [t, include] : trackSel) {
        if (!include) wanted.erase(t);
    }
    // Playlist rows may name songs that are no longer live, so the result is cut down to the live
    // set at the end.
    for (auto it = wanted.begin(); it != wanted.end();) {
        it = all.count(*it) ? std::next(it) : wanted.erase(it);
    }
    return wanted;
}

// Leaves out a song when this device excludes it, or when all its known creators are other bases
// that are not in baseIds.
std::set<QString> StoreSelection::baseWantedTracks(const std::set<QString>& baseIds) {
    std::set<QString> excludedHere;
    {
        const auto sel = selections(_s._deviceId);
        if (auto it = sel.find(kTrackKind); it != sel.end()) {
            for (const auto& [t, include] : it->second) {
                if (!include) excludedHere.insert(t);
            }
        }
    }
    // Roles are looked up once per creator and call, as the same few devices may recur across many
    // songs.
    std::map<QString, std::optional<QString>> roles;
    auto roleOfCached = [&](const QString& id) {
        auto it = roles.find(id);
        if (it == roles.end()) it = roles.emplace(id, _s.devices().roleOf(id)).first;
        return it->second;
    };
    std::set<QString> out;
    for (const QString& t : _liveCanonicalIds()) {
        if (excludedHere.count(t)) continue;
        const auto creators = _s.songs().creatorsOf(t);
        // A song with no known creator is kept, since no other base can be named for it.
        bool keep = creators.empty();
        for (const QString& c : creators) {
            if (keep) break;
            // One matching creator is enough. An unknown role is not equal to "base", so a creator
            // without one also keeps the song.
            keep = c == _s._deviceId || roleOfCached(c) != QStringLiteral("base") || baseIds.count(c);
        }
        if (keep) out.insert(t);
    }
    return out;
}

bool StoreSelection::isExcludedHere(const QString& trackId) {
    return isExcludedOn(_s._deviceId, trackId);
}

// Looks at the song's own selection only. A song left out through a playlist or the mode is not
// reported as excluded.
bool StoreSelection::isExcludedOn(const QString& deviceId, const QString& trackId) {
    const auto sel = selections(deviceId);
    auto it = sel.find(kTrackKind);
    if (it == sel.end()) return false;
    auto t = it->second.find(_s.songs().canonicalTrackId(trackId));
    return t != it->second.end() && !t->second;
}

// Lists the other bases that exclude this song. The query only gathers stored exclusions as
// candidates; the loop narrows them by kind, role and canonical id.
std::set<QString> StoreSelection::devicesExcluding(const QString& trackId) {
    const QString c = _s.songs().canonicalTrackId(trackId);
    std::vector<QString> ids;
    {
        auto cur = _s._stmt(
                       "SELECT id FROM fields WHERE kind = 'sel' AND field = 'include' AND "
                       "value = 'false'")
                       .open({});
        while (cur.next()) ids.push_back(cur.qtext(0));
    }
    std::set<QString> out;
    for (const QString& id : ids) {
        const QStringList parts = id.split(QLatin1Char('/'));
        if (parts.size() < 3 || parts[1] != kTrackKind) continue;
        const QString& d = parts[0];
        if (d == _s._deviceId || _s.devices().roleOf(d) != QStringLiteral("base")) continue;
        // A song id may itself contain slashes. "b1/track/x/y" splits into four parts, and joining
        // from the third on restores "x/y".
        const QString t = parts.mid(2).join(QLatin1Char('/'));
        if (_s.songs().canonicalTrackId(t) != c) continue;
        // A stored exclusion may be outdated by a later choice under another id of the same song,
        // so isExcludedOn has the last word.
        if (out.count(d) == 0 && isExcludedOn(d, c)) out.insert(d);
    }
    return out;
}

// Builds the view once per value of the change counter. The shared pointer lets a caller keep
// using an older view after a newer one has replaced it here.
std::shared_ptr<DeviceView> StoreSelection::deviceView() {
    if (_deviceView && _deviceViewAt == _s._changeCounter) return _deviceView;
    std::map<QString, QString> roles;
    std::map<QString, bool> mirror;
    std::map<QString, QString> mirrorFrom;
    auto c = _s._stmt(
                 "SELECT id, field, value FROM fields WHERE kind = 'device' AND "
                 "field IN ('role', 'mirror', 'mirrorFrom')")
                 .open({});
    while (c.next()) {
        const QString id = c.qtext(0);
        const std::string field = c.text(1);
        const Json value = decodeValue(c.text(2));
        if (field == "role") {
            if (auto t = textOf(value)) roles[id] = *t;
        } else if (field == "mirror") {
            mirror[id] = isTrue(value);
        } else if (auto t = textOf(value)) {
            mirrorFrom[id] = *t;
        }
    }
    _deviceView = std::make_shared<DeviceView>(_s, _s._changeCounter, std::move(roles),
                                               std::move(mirror), std::move(mirrorFrom));
    _deviceViewAt = _s._changeCounter;
    return _deviceView;
}

// Summaries are cached per device together with the change counter, so any logged change makes
// them stale, even one unrelated to selections.
SelectionSummary StoreSelection::selectionSummary(const QString& deviceId) {
    auto cached = _summaries.find(deviceId);
    if (cached != _summaries.end() && cached->second.first == _s._changeCounter) {
        return cached->second.second;
    }
    const SelectionMode mode = selectionMode(deviceId);
    const auto sel = selections(deviceId);
    std::map<QString, bool> playlistSel;
    if (auto it = sel.find(kPlaylistKind); it != sel.end()) playlistSel = it->second;
    SelectionSummary summary;
    for (const auto& pl : _s.lists().playlists()) {
        auto s = playlistSel.find(pl.id);
        // In mode selected a playlist needs an explicit inclusion; in mode all it syncs unless
        // explicitly excluded. A playlist without a selection is therefore out in the first and in
        // for the second.
        const bool syncs = mode == SelectionMode::selected ? (s != playlistSel.end() && s->second)
                                                           : (s == playlistSel.end() || s->second);
        if (syncs) summary.playlistIds.push_back(pl.id);
    }
    _summaries[deviceId] = {_s._changeCounter, summary};
    return summary;
}

}  // namespace orlun
