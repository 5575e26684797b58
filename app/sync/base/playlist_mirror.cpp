// PlaylistMirror: construction, snapshots, forms and pull (other devices' changes coming in).

#include "sync/base/playlist_mirror.h"

#include "core/json.h"
#include "playlists/playlist_store.h"
#include "sync/base/base_keys.h"
#include "sync/store/change.h"
#include "sync/store/sync_store.h"

#include <QSet>
#include <algorithm>

namespace orlun {

namespace {

// A missing field and one that is not text both come back as an empty string, so callers cannot
// tell them apart.
QString textField(const Json& fields, const char* key) {
    return textOf(fieldOf(fields, key)).value_or(QString());
}

bool rowDeleted(const sync::PlaylistRow& r) { return isTrue(fieldOf(r.fields, "deleted")); }

// Puts the app rows paired with live sync rows into the order of those sync rows; a row
// paired with none moves with the paired row before it (or stays at the start).
void followRemoteOrder(QList<PlaylistRow>& rows, const std::vector<sync::PlaylistRow>& live,
                       const std::map<QString, std::optional<QString>>& pairs) {
    // A snapshot pair can still name an app row that the user has since removed here. Such a row
    // must not enter the wanted order, as there is nothing to place.
    QSet<QString> inRows;
    for (const PlaylistRow& r : rows) inRows.insert(r.id);
    QStringList want;
    QSet<QString> wantSet;
    for (const auto& r : live) {
        auto p = pairs.find(r.id);
        if (p == pairs.end() || !p->second || !inRows.contains(*p->second)) continue;
        // Two sync rows may point at one app row. Listing it twice would insert its whole group
        // twice when the rows are rebuilt.
        if (wantSet.contains(*p->second)) continue;
        want.append(*p->second);
        wantSet.insert(*p->second);
    }
    QStringList have;
    for (const PlaylistRow& r : rows) {
        if (wantSet.contains(r.id)) have.append(r.id);
    }
    // The paired rows already stand in the wanted order, so the unpaired rows between them keep
    // their places too.
    if (PlaylistMirror::_sameOrder(have, want)) return;
    QList<PlaylistRow> leading;
    // Example: rows A, x, B with B, A wanted give the groups A = [A, x] and B = [B], rebuilt as B,
    // A, x. Each row lands either in leading or in the group of a wanted id, so none is lost.
    QHash<QString, QList<PlaylistRow>> groups;  // a wanted row and its followers
    QString current;
    for (const PlaylistRow& r : rows) {
        if (wantSet.contains(r.id)) {
            current = r.id;
            groups[current].append(r);
        } else if (current.isEmpty()) {
            leading.append(r);
        } else {
            groups[current].append(r);
        }
    }
    QList<PlaylistRow> rebuilt = leading;
    for (const QString& id : want) rebuilt.append(groups.value(id));
    rows = rebuilt;
}

}  // namespace

// ---- snapshot form ----

QString PlaylistMirror::Snap::encode() const {
    // Gives {"app": id, "name": text, "rows": [[sync row, app row or null], ...]}. The sync
    // playlist's id is not in the text: it is part of the storage key, and decode() takes it as an
    // argument. The order of rows carries meaning, since _incoming() reads the peer's moves from
    // it.
    Json o = Json::object();
    o["app"] = toStd(app);
    o["name"] = toStd(name);
    Json arr = Json::array();
    for (const auto& [syncRow, appRow] : rows) {
        Json pair = Json::array();
        pair.push_back(toStd(syncRow));
        if (appRow) {
            pair.push_back(toStd(*appRow));
        } else {
            pair.push_back(nullptr);
        }
        arr.push_back(std::move(pair));
    }
    o["rows"] = std::move(arr);
    return QString::fromUtf8(jsonDump(o));
}

// One malformed pair rejects the whole snapshot instead of loading a partial one, which would make
// known rows look new. A missing or null name is accepted and leaves the default.
std::optional<PlaylistMirror::Snap> PlaylistMirror::Snap::decode(const QString& syncId,
                                                                 const QString& text) {
    const std::optional<Json> parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& o = *parsed;
    Snap s;
    s.syncId = syncId;
    auto app = o.find("app");
    if (app == o.end() || !app->is_string()) return std::nullopt;
    s.app = toQ(app->get<std::string>());
    auto name = o.find("name");
    if (name != o.end() && !name->is_null()) {
        if (!name->is_string()) return std::nullopt;
        s.name = toQ(name->get<std::string>());
    }
    auto rows = o.find("rows");
    if (rows == o.end() || !rows->is_array()) return std::nullopt;
    for (const Json& pair : *rows) {
        if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string()) return std::nullopt;
        if (pair[1].is_null()) {
            s.rows.emplace_back(toQ(pair[0].get<std::string>()), std::nullopt);
        } else if (pair[1].is_string()) {
            s.rows.emplace_back(toQ(pair[0].get<std::string>()),
                                toQ(pair[1].get<std::string>()));
        } else {
            return std::nullopt;
        }
    }
    return s;
}

// ---- construction and lifecycle ----

PlaylistMirror::PlaylistMirror(PlaylistStore& playlists, std::function<bool()> holdNewPlaylists,
                               std::function<MirrorIndex()> mirrorIndex,
                               std::function<bool()> indexReady, SyncStore& store, Clock& clock,
                               QObject* parent)
    : Observable(parent),
      _playlists(playlists),
      _store(store),
      _mirrorIndex(std::move(mirrorIndex)),
      _holdNewPlaylists(std::move(holdNewPlaylists)),
      _indexReady(std::move(indexReady)),
      _pushTimer(clock) {}

PlaylistMirror::~PlaylistMirror() { stop(); }

// The guard keeps a second call from connecting the listener twice.
void PlaylistMirror::start() {
    if (_running) return;
    _running = true;
    // App playlists without a single stored snapshot mean that the link to the sync side is
    // unknown. The hold is stored before syncNow(), so it is in place when the first push runs,
    // and a hold already stored keeps its value.
    if (_store.localList(base_keys::kMirrorSnapshot).empty() && !_playlists.playlists().isEmpty() &&
        !_store.localGet(base_keys::kPlaylistHold)) {
        _store.localSet(base_keys::kPlaylistHold, QStringLiteral("no_snaps"));
    }
    _listening = connect(&_playlists, &Observable::changed, this, [this] { onApp(); });
    syncNow();
}

// A push still waiting in the timer is dropped, not run. Calling this twice does no harm, which
// the destructor relies on after an explicit stop.
void PlaylistMirror::stop() {
    _running = false;
    _pushTimer.stop();
    if (_listening) disconnect(_listening);
    _listening = {};
}

void PlaylistMirror::onApp() {
    // pull() edits app playlists itself. Without this test its own commits would come back as user
    // edits and schedule a push.
    if (_applying) return;
    _pushTimer.start(kPushDelayMs, [this] { push(); });
}

// Local edits go out before other devices' changes are compared. The timer is stopped first
// because the push it was waiting for happens right here.
void PlaylistMirror::syncNow() {
    _pushTimer.stop();
    push();
    pull();
}

// ---- small helpers ----

bool PlaylistMirror::_sameName(const QString& a, const QString& b) {
    // Only outer white space is ignored: " Mix" matches "Mix", but "mix" does not.
    return a.trimmed() == b.trimmed();
}

QString PlaylistMirror::_newRowId() { return PlaylistStore::newId(); }

bool PlaylistMirror::trackLive(const QString& trackId) {
    return _store.songs().isTrackLive(_store.songs().canonicalTrackId(trackId));
}

bool PlaylistMirror::autoApplyAll() { return _store.localGet(base_keys::kPlaylistAutoAll) == QStringLiteral("1"); }

bool PlaylistMirror::autoApplyFor(const QString& appId) {
    return _store.localGet(base_keys::kPlaylistAutoOne + appId) == QStringLiteral("1");
}

// An undecodable snapshot is left out, so pull() treats its playlist as not linked yet and looks
// for an app playlist by name.
std::map<QString, PlaylistMirror::Snap> PlaylistMirror::_loadSnaps() {
    std::map<QString, Snap> out;
    for (const auto& [syncId, text] : _store.localList(base_keys::kMirrorSnapshot)) {
        if (auto snap = Snap::decode(syncId, text)) out.emplace(syncId, std::move(*snap));
    }
    return out;
}

void PlaylistMirror::_saveSnap(const Snap& snap) {
    _store.localSet(base_keys::kMirrorSnapshot + snap.syncId, snap.encode());
}

void PlaylistMirror::_dropSnap(const QString& syncId) {
    _store.localSet(base_keys::kMirrorSnapshot + syncId, std::nullopt);
}

std::optional<QString> PlaylistMirror::_dismissedForm(const QString& syncId) {
    return _store.localGet(base_keys::kMirrorDismissed + syncId);
}

void PlaylistMirror::_setDismissedForm(const QString& syncId, const std::optional<QString>& form) {
    _store.localSet(base_keys::kMirrorDismissed + syncId, form);
}

// A fingerprint of the sync playlist: name, undeleted row ids in order, deleted row ids. It is
// stored with a dismissed question, so changing the calculation makes stored answers stop matching
// and their questions return. An unknown playlist gives an empty string.
QString PlaylistMirror::_form(const QString& syncId) {
    const auto pl = _store.lists().playlist(syncId);
    if (!pl) return QString();
    QStringList live;
    QStringList gone;
    for (const auto& r : _store.lists().rows(syncId, true)) (rowDeleted(r) ? gone : live).append(r.id);
    // Sorted so that the position of deleted rows has no effect; the live ids stay unsorted
    // because a reorder must change the form.
    std::sort(gone.begin(), gone.end());
    const QString t = pl->name() + QChar(u'\0') + live.join(u',') + QChar(u'\0') + gone.join(u',');
    // Two 32-bit hashes run side by side over the UTF-16 units, wrapping on overflow as unsigned
    // arithmetic does. The text's length is appended, so texts of different length never share a
    // form.
    quint32 h1 = 0x811C9DC5u;
    quint32 h2 = 0x01000193u;
    for (const QChar ch : t) {
        const quint32 c = ch.unicode();
        h1 = (h1 ^ c) * 0x01000193u;
        h2 = ((h2 + c) * 0x9E3779B1u) ^ (h2 >> 7);
    }
    return QString::number(h1, 16) + u'-' + QString::number(h2, 16) + u'-' +
           QString::number(t.size());
}

// Compares only the ids found in both lists, so additions and removals alone are no reorder.
// Before 1, 2, 3 and after 1, 3, 4 leave 1, 3 twice: false. After 3, 1, 4 leaves 1, 3 against 3,
// 1: true.
bool PlaylistMirror::_reorderedBetween(const QStringList& before, const QStringList& after) {
    const QSet<QString> afterSet(after.begin(), after.end());
    QStringList a;
    QSet<QString> aSet;
    for (const QString& id : before) {
        if (afterSet.contains(id)) {
            a.append(id);
            aSet.insert(id);
        }
    }
    QStringList b;
    for (const QString& id : after) {
        if (aSet.contains(id)) b.append(id);
    }
    return !_sameOrder(a, b);
}

// ---- the incoming comparison ----

PlaylistMirror::Inc PlaylistMirror::_incoming(const sync::Playlist& s, const Snap& snap,
                                              const Playlist& a, const MirrorIndex& index) {
    // Works out what taking in the sync playlist would give, on copies: neither the app playlist
    // nor the snapshot is changed. pull() then either asks about the result or hands it to
    // _applyIncoming().
    Inc inc;
    QList<PlaylistRow> rows = a.rows;
    QSet<QString> before;
    for (const PlaylistRow& r : a.rows) before.insert(r.id);
    std::map<QString, std::optional<QString>> pairs(snap.rows.begin(), snap.rows.end());

    QSet<QString> liveAny;  // not deleted (a deleted track still counts)
    for (const auto& r : _store.lists().rows(s.id, true)) {
        if (!rowDeleted(r)) liveAny.insert(r.id);
    }
    // A pair whose sync row is gone takes its app row with it. It counts as removed only when the
    // app row was still there, so a song the user had already taken out here raises no question.
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (liveAny.contains(it->first)) {
            ++it;
            continue;
        }
        if (it->second) {
            const QString appRow = *it->second;
            const auto n = rows.removeIf([&](const PlaylistRow& r) { return r.id == appRow; });
            if (n > 0) ++inc.removed;
        }
        it = pairs.erase(it);
    }

    const std::vector<sync::PlaylistRow> live = _store.lists().rows(s.id);  // with a live track
    int appended = 0;
    for (const auto& r : live) {
        auto p = pairs.find(r.id);
        // A paired row is skipped even if its app row no longer exists, so a song removed here is
        // not put back by this loop.
        if (p != pairs.end() && p->second) continue;
        // A row known to the snapshot without an app row is one whose file was absent earlier.
        // When its file turns up it is appended but not counted as added, since it is no new
        // change by the peer.
        const bool isNew = p == pairs.end();
        const QString track = _store.songs().canonicalTrackId(textField(r.fields, "track"));
        const std::optional<QString> path = index.pathOf(track);
        if (!path) {
            pairs[r.id] = std::nullopt;
            if (isNew) {
                ++inc.added;
                ++inc.missing;
                // missing counts rows while missingIds holds each track once: the same absent song
                // added twice gives missing 2 and one id.
                if (!inc.missingIds.contains(track)) inc.missingIds.append(track);
            }
            continue;
        }
        const QString id = _newRowId();
        rows.append(PlaylistRow{id, *path});
        pairs[r.id] = id;
        ++appended;
        if (isNew) ++inc.added;
    }

    // The sync rows known at the snapshot, moved by the peer.
    QStringList known;
    // Taken from the snapshot's list, because the pairs map is sorted by id and has lost the row
    // order.
    for (const auto& [syncRow, appRow] : snap.rows) known.append(syncRow);
    QStringList liveIds;
    for (const auto& r : live) liveIds.append(r.id);
    const bool remoteMoved = _reorderedBetween(known, liveIds);

    auto beforeOrder = [&](const QList<PlaylistRow>& list) {
        QStringList out;
        for (const PlaylistRow& r : list) {
            if (before.contains(r.id)) out.append(r.id);
        }
        return out;
    };
    // The old rows' order after the removals but before any move, as the baseline for telling
    // whether the peer's move changes anything here.
    const QStringList beforeAfterAppend = beforeOrder(rows);

    // With no move by the peer and no appended row, the order the user made here stays as it is.
    // Appended rows sit at the end until this step brings them to their place.
    if (remoteMoved || appended > 0) followRemoteOrder(rows, live, pairs);

    // If the user already made the same move here, the order comes out unchanged and no reorder is
    // reported.
    inc.reordered = remoteMoved && beforeOrder(rows) != beforeAfterAppend;
    const QString sName = s.name();
    // newName is measured against the snapshot, nameChanged against the app's present name. With
    // snapshot "A" and both sides now "B", newName is set so that the snapshot catches up, but
    // there is no rename to report.
    if (!sName.isEmpty() && sName != snap.name) inc.newName = sName;
    inc.nameChanged = inc.newName && *inc.newName != a.name;
    QStringList newIds;
    QStringList oldIds;
    for (const PlaylistRow& r : rows) newIds.append(r.id);
    for (const PlaylistRow& r : a.rows) oldIds.append(r.id);
    inc.rowsChanged = newIds != oldIds;
    inc.rows = std::move(rows);
    inc.map = std::move(pairs);
    return inc;
}

// Changes the playlist in memory and saves the snapshot, but does not commit the playlist; pull()
// does that for the ids in touched.
void PlaylistMirror::_applyIncoming(Snap& snap, Playlist& a, const Inc& inc) {
    a.rows = inc.rows;
    if (inc.newName) {
        a.name = *inc.newName;
        snap.name = *inc.newName;
    }
    _refreshSnap(snap, inc.map, false);
}

// Rebuilds the snapshot in the sync playlist's present row order and saves it. With onlyKnown,
// live rows absent from pairs are left out, so the next comparison still sees them as new. With
// keepDeleted, a deleted row that has an app row stays, so its removal can still be found later.
void PlaylistMirror::_refreshSnap(Snap& snap,
                                  const std::map<QString, std::optional<QString>>& pairs,
                                  bool keepDeleted, bool onlyKnown) {
    std::vector<std::pair<QString, std::optional<QString>>> out;
    for (const auto& r : _store.lists().rows(snap.syncId, true)) {
        auto p = pairs.find(r.id);
        if (!rowDeleted(r)) {
            if (onlyKnown && p == pairs.end()) continue;
        } else if (!keepDeleted || p == pairs.end() || !p->second) {
            continue;
        }
        out.emplace_back(r.id, p == pairs.end() ? std::nullopt : p->second);
    }
    snap.rows = std::move(out);
    _saveSnap(snap);
}

// ---- linking ----

PlaylistMirror::Snap PlaylistMirror::_createInApp(const sync::Playlist& s, const MirrorIndex& index,
                                                  std::set<QString>& touched) {
    const QString name = s.name();
    PlaylistPtr created = _playlists.create(name);
    // Replaces whatever name create() settled on, so that both sides carry the same one. An empty
    // sync name leaves create()'s name standing.
    if (!name.isEmpty()) created->name = name;
    std::map<QString, std::optional<QString>> pairs;
    for (const auto& r : _store.lists().rows(s.id)) {
        const auto path = index.pathOf(textField(r.fields, "track"));
        if (path) {
            const QString id = _newRowId();
            created->rows.append(PlaylistRow{id, *path});
            pairs[r.id] = id;
        } else {
            // Remembered without an app row, so _incoming() can append the song once its file is
            // here.
            pairs[r.id] = std::nullopt;
        }
    }
    Snap snap;
    snap.syncId = s.id;
    snap.app = created->id;
    snap.name = created->name;
    _refreshSnap(snap, pairs, false);
    touched.insert(created->id);
    return snap;
}

// Links an existing app playlist by matching songs. Sync rows without a partner are recorded with
// none, and _incoming() appends those with a file without counting them as added. App rows without
// a partner stay in the playlist, outside the snapshot.
PlaylistMirror::Snap PlaylistMirror::_adopt(const sync::Playlist& s, const Playlist& a,
                                            const MirrorIndex& index) {
    std::vector<bool> matched(size_t(a.rows.size()), false);
    std::vector<std::optional<QString>> appTracks;
    appTracks.reserve(size_t(a.rows.size()));
    for (const PlaylistRow& r : a.rows) appTracks.push_back(index.trackIdOf(r.path));
    std::map<QString, std::optional<QString>> pairs;
    for (const auto& r : _store.lists().rows(s.id, true)) {
        if (rowDeleted(r)) continue;
        const QString track = _store.songs().canonicalTrackId(textField(r.fields, "track"));
        std::optional<QString> app;
        // Each app row is used once, so repeated songs pair up in order: app tracks T1, T2, T1 and
        // two sync rows of T1 take the first and third app rows. A file the index does not know
        // has no track id and matches nothing.
        for (size_t i = 0; i < matched.size(); ++i) {
            if (!matched[i] && appTracks[i] == track) {
                matched[i] = true;
                app = a.rows.at(qsizetype(i)).id;
                break;
            }
        }
        pairs[r.id] = app;
    }
    Snap snap;
    snap.syncId = s.id;
    snap.app = a.id;
    snap.name = s.name();
    _refreshSnap(snap, pairs, false);
    return snap;
}

void PlaylistMirror::_relinkMerged(std::map<QString, Snap>& snaps, std::set<QString>& claimed,
                                   const MirrorIndex& index, std::set<QString>& touched) {
    const auto merges = _store.lists()._playlistMergeMap();
    // The loop erases and adds entries in snaps, so it walks a copy.
    const std::map<QString, Snap> copy = snaps;
    for (const auto& [syncId, snap] : copy) {
        auto m = merges.find(syncId);
        if (m == merges.end()) continue;
        snaps.erase(syncId);
        _dropSnap(syncId);
        PlaylistPtr a = _playlists.byId(snap.app);
        const auto v = _store.lists().playlist(m->second.survivor);
        // Without a usable survivor only the link is dropped; the app playlist stays, and remains
        // claimed during this pull.
        if (!a || !v || isTrue(fieldOf(v->fields, "deleted"))) continue;
        PlaylistPtr b;
        if (auto vs = snaps.find(v->id); vs != snaps.end()) b = _playlists.byId(vs->second.app);
        // The survivor has no app playlist of its own, so this one takes over its name and link.
        // Any older snapshot of the survivor is dropped first, as its pairs describe other rows.
        if (!b || b == a) {
            snaps.erase(v->id);
            _dropSnap(v->id);
            a->name = v->name();
            snaps[v->id] = _adopt(*v, *a, index);
            claimed.insert(a->id);
            touched.insert(a->id);
        } else {
            bool appended = false;
            for (const PlaylistRow& r : a->rows) {
                // Both sides of the merge have an app playlist and one must go. Rows whose file
                // has no track id are copied over by hand, since no sync row could bring them;
                // then the merged one is removed.
                if (index.trackIdOf(r.path)) continue;
                b->rows.append(PlaylistRow{_newRowId(), r.path});
                appended = true;
            }
            if (appended) touched.insert(b->id);
            claimed.erase(a->id);
            touched.erase(a->id);
            _playlists.removeBySync(a->id);
        }
    }
}

// ---- pull ----

void PlaylistMirror::pull() {
    if (!_indexOk()) return;
    std::map<QString, Snap> snaps = _loadSnaps();
    const std::vector<sync::Playlist> live = _store.lists().playlists();
    // The index reads every song of the library: only a playlist to mirror needs it.
    const MirrorIndex index = snaps.empty() && live.empty() ? MirrorIndex() : _mirrorIndex();
    QSet<QString> liveIds;
    for (const auto& s : live) liveIds.insert(s.id);

    std::set<QString> claimed;
    for (const auto& [id, snap] : snaps) claimed.insert(snap.app);
    // Playlists kept on this device only must not be picked by the name match below.
    for (const QString& id : _playlists.localOnlyIds()) claimed.insert(id);
    const QStringList ignored = _playlists.ignoredSyncIds();
    QList<PlaylistChange> newPending;
    QList<PlaylistChange> newDiffers;
    std::set<QString> touched;
    const bool autoAll = autoApplyAll();

    _applying = true;
    try {
        // Must come before the loops: a merged-away sync id is no longer live, and its snapshot
        // would otherwise be taken for a playlist deleted elsewhere.
        _relinkMerged(snaps, claimed, index, touched);
        for (const sync::Playlist& s : live) {
            if (ignored.contains(s.id)) continue;
            auto found = snaps.find(s.id);
            if (found == snaps.end()) {
                PlaylistPtr match;
                for (const PlaylistPtr& p : _playlists.playlists()) {
                    // Claimed playlists are passed over, so of two sync playlists with the same
                    // name the first gets the existing app playlist and the second gets a new one.
                    if (!claimed.contains(p->id) && _sameName(p->name, s.name())) {
                        match = p;
                        break;
                    }
                }
                if (!match) {
                    Snap created = _createInApp(s, index, touched);
                    claimed.insert(created.app);
                    snaps[s.id] = std::move(created);
                    continue;
                }
                claimed.insert(match->id);
                found = snaps.emplace(s.id, _adopt(s, *match, index)).first;
            }
            Snap& snap = found->second;
            PlaylistPtr a = _playlists.byId(snap.app);
            if (!a) {
                // A playlist the user deleted here is not created again; one that is missing
                // without a recorded deletion is.
                if (!_playlists.deletedIds().contains(snap.app)) {
                    Snap created = _createInApp(s, index, touched);
                    claimed.insert(created.app);
                    snap = std::move(created);
                }
                continue;
            }
            Inc inc = _incoming(s, snap, *a, index);
            // A question leaves playlist and snapshot untouched, so each later pull finds the same
            // change again until it is answered or applied.
            if (inc.notable() && !autoAll && !autoApplyFor(a->id)) {
                PlaylistChange change;
                change.appId = a->id;
                change.syncId = s.id;
                change.name = a->name;
                change.kind = PlaylistChangeKind::edited;
                change.added = inc.added;
                change.removed = inc.removed;
                change.reordered = inc.reordered;
                if (inc.nameChanged) change.renamedTo = inc.newName;
                change.missing = inc.missing;
                change.missingIds = inc.missingIds;
                change.shownForm = _form(s.id);
                const auto dismissed = _dismissedForm(s.id);
                // The same form means the peer has changed nothing since the user's answer, so
                // this is only a difference. Another form voids the answer, and the question is
                // asked anew.
                if (dismissed && *dismissed == change.shownForm) {
                    newDiffers.append(change);
                } else {
                    if (dismissed) _setDismissedForm(s.id, std::nullopt);
                    newPending.append(change);
                }
                continue;
            }
            if (_dismissedForm(s.id)) _setDismissedForm(s.id, std::nullopt);
            // Only real changes are committed, but the snapshot is refreshed either way, for
            // instance to record rows still without a file.
            if (inc.rowsChanged || inc.notable()) touched.insert(a->id);
            _applyIncoming(snap, *a, inc);
        }

        for (const auto& [syncId, snap] : snaps) {
            if (liveIds.contains(syncId)) continue;
            if (_dismissedForm(syncId)) _setDismissedForm(syncId, std::nullopt);
            PlaylistPtr a = _playlists.byId(snap.app);
            if (!a) {
                // Gone on both sides: there is nothing to ask, and only the link remains to be
                // cleared.
                _dropSnap(syncId);
            } else if (autoAll) {
                _dropSnap(syncId);
                _playlists.removeBySync(a->id);
            } else {
                PlaylistChange change;
                change.appId = a->id;
                change.syncId = syncId;
                change.name = a->name;
                change.kind = PlaylistChangeKind::deleted;
                change.shownForm = _form(syncId);
                newPending.append(change);
            }
        }

        // Commits wait until both loops are done, so a playlist touched several times is committed
        // once. Ids whose playlist has been removed meanwhile are skipped.
        for (const QString& id : touched) {
            PlaylistPtr a = _playlists.byId(id);
            if (!a) continue;
            if (a->name.isEmpty()) a->name = _playlists.uniqueName(QString());
            _playlists.commit(id);
        }
    } catch (...) {
        // Left set, the flag would make onApp() ignore each later edit by the user.
        _applying = false;
        throw;
    }
    _applying = false;
    _setPending(newPending, newDiffers);
}

void PlaylistMirror::_setPending(const QList<PlaylistChange>& newPending,
                                 const QList<PlaylistChange>& newDiffers) {
    auto same = [](const QList<PlaylistChange>& a, const QList<PlaylistChange>& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            // sameAs() also compares the form: with equal counts but a newer form the stored
            // question must still be replaced, as an answer is tied to the form it was shown for.
            if (!a.at(i).sameAs(b.at(i))) return false;
        }
        return true;
    };
    if (same(newPending, _questions) && same(newDiffers, _dismissed)) return;
    _questions = newPending;
    _dismissed = newDiffers;
    notifyChanged();
}

QList<PlaylistChange> PlaylistMirror::pending() const {
    QList<PlaylistChange> out;
    for (const PlaylistChange& c : _questions) {
        // The app playlist may have been deleted since the last pull; its question is hidden here
        // without changing the stored list.
        if (_playlists.byId(c.appId)) out.append(c);
    }
    return out;
}

QList<PlaylistChange> PlaylistMirror::differs() const {
    QList<PlaylistChange> out;
    for (const PlaylistChange& c : _dismissed) {
        if (_playlists.byId(c.appId)) out.append(c);
    }
    return out;
}

}  // namespace orlun
