// PlaylistMirror: push (local playlist changes into the sync store, with the fewest moves).

#include "sync/base/playlist_mirror.h"

#include "playlists/playlist_store.h"
#include "sync/store/change.h"
#include "sync/store/sync_store.h"

#include <QSet>
#include <algorithm>

namespace orlun {

namespace {

bool rowDeleted(const sync::PlaylistRow& r) { return isTrue(fieldOf(r.fields, "deleted")); }

}  // namespace

// Goes through the app playlists and links, adopts or creates a sync partner for each one not
// local-only, then sends the name and row changes. After that it carries over deletions made in
// the app.
void PlaylistMirror::push() {
    // With an incomplete index, songs would seem to have no track id and their rows would be
    // passed over.
    if (_applying || !_indexOk()) return;
    // The index reads every song of the library: only a playlist to mirror needs it.
    const QList<PlaylistPtr> shown = _playlists.playlists();
    const bool mirrored = std::any_of(shown.begin(), shown.end(),
                                      [this](const PlaylistPtr& q) { return !_playlists.isLocalOnly(q->id); });
    const MirrorIndex index = mirrored ? _mirrorIndex() : MirrorIndex();
    std::map<QString, Snap> snaps = _loadSnaps();
    const bool hold = _holdNewPlaylists && _holdNewPlaylists();
    _store._tx([&] {
        const QStringList ignored = _playlists.ignoredSyncIds();
        std::vector<sync::Playlist> candidates;
        for (const auto& s : _store.lists().playlists()) {
            // What remains are sync playlists that are neither linked nor ignored; an unlinked app
            // playlist of the same name may adopt one.
            if (!snaps.count(s.id) && !ignored.contains(s.id)) candidates.push_back(s);
        }
        std::map<QString, QString> byApp;  // app id -> sync id
        for (const auto& [syncId, snap] : snaps) byApp.emplace(snap.app, syncId);
        QSet<QString> handled;

        const QList<PlaylistPtr> appLists = _playlists.playlists();
        for (const PlaylistPtr& q : appLists) {
            if (_playlists.isLocalOnly(q->id)) continue;
            bool partial = false;
            Snap* snap = nullptr;
            auto linked = byApp.find(q->id);
            if (linked == byApp.end()) {
                auto cand = std::find_if(candidates.begin(), candidates.end(),
                                         [&](const sync::Playlist& s) {
                                             return _sameName(s.name(), q->name);
                                         });
                Snap made;
                if (cand != candidates.end()) {
                    // The copy is needed because erase invalidates the iterator. Erasing lets a
                    // candidate be adopted once, so a second app playlist of that name does not
                    // share it.
                    const sync::Playlist s = *cand;
                    candidates.erase(cand);
                    made = _adopt(s, *q, index);
                } else {
                    // Holding stops only the creation of new sync playlists; linked and adopted
                    // ones are still pushed.
                    if (hold) continue;
                    made.syncId = _store.lists().createPlaylist(q->name);
                    made.app = q->id;
                    made.name = q->name;
                }
                byApp[q->id] = made.syncId;
                // std::move is only a cast here, so made.syncId can still serve as the key. Map
                // elements keep their address, so the pointer survives later insertions.
                snap = &(snaps[made.syncId] = std::move(made));
            } else {
                snap = &snaps[linked->second];
                const auto s = _store.lists().playlist(snap->syncId);
                if (!s || isTrue(fieldOf(s->fields, "deleted"))) {
                    // Local changes are not sent to a deleted sync playlist. Marking the pair as
                    // handled also keeps the deletion pass below from dropping its snapshot.
                    handled.insert(snap->syncId);
                    continue;
                }
                const Inc inc = _incoming(*s, *snap, *q, index);
                if (inc.notable()) {
                    const auto dismissed = _dismissedForm(snap->syncId);
                    // An open incoming difference blocks the push, since the user has not yet
                    // decided about it. If it was dismissed in exactly this form, local changes go
                    // out, but the snapshot must keep the difference visible.
                    if (!dismissed || *dismissed != _form(snap->syncId)) {
                        handled.insert(snap->syncId);
                        continue;
                    }
                    partial = true;
                }
            }
            handled.insert(snap->syncId);
            // The name is compared with the snapshot, not with the sync playlist. If snapshot and
            // app both say "Road" and the sync side says "Trip", nothing is sent and the dismissed
            // rename is not undone.
            if (q->name != snap->name) {
                _store.lists().renamePlaylist(snap->syncId, q->name);
                snap->name = q->name;
            }
            _pushRows(*q, *snap, index, partial);
            // The rows just sent may have altered the form. Storing the new one keeps the
            // dismissal valid, or the next push would be blocked.
            if (partial) _setDismissedForm(snap->syncId, _form(snap->syncId));
        }

        const QStringList deleted = _playlists.deletedIds();
        for (const auto& [syncId, snap] : snaps) {
            // Absence from the app's list is not enough to delete: the app id must be among the
            // recorded deletions.
            if (handled.contains(syncId) || !deleted.contains(snap.app)) continue;
            const auto s = _store.lists().playlist(syncId);
            if (s && !isTrue(fieldOf(s->fields, "deleted"))) _store.lists().deletePlaylist(syncId);
            _dropSnap(syncId);
        }
        if (!deleted.isEmpty()) {
            QSet<QString> named;
            // Snapshots are loaded again because some were just dropped. A deletion is forgotten
            // once no snapshot names its app playlist; until then it is needed for a later push.
            for (const auto& [syncId, snap] : _loadSnaps()) named.insert(snap.app);
            QStringList forget;
            for (const QString& id : deleted) {
                if (!named.contains(id)) forget.append(id);
            }
            if (!forget.isEmpty()) _playlists.forgetDeleted(forget);
        }
    });
}

// Removes, inserts and then moves sync rows, and finally rewrites the snapshot. Local changes are
// found by comparing the app rows with the snapshot, so a row added by another device is not taken
// for one the user removed.
void PlaylistMirror::_pushRows(const Playlist& q, Snap& snap, const MirrorIndex& index,
                               bool partial) {
    const QString sid = snap.syncId;
    std::vector<QString> old;
    for (const auto& [syncRow, appRow] : snap.rows) old.push_back(syncRow);
    std::vector<std::pair<QString, std::optional<QString>>> inserted;

    auto liveRowIds = [&] {
        QStringList out;
        for (const auto& r : _store.lists().rows(sid)) out.append(r.id);
        return out;
    };

    // Measured before any edit below, so that only moves made on the sync side count.
    const bool remoteMoved = partial && _reorderedBetween(QStringList(old.begin(), old.end()), liveRowIds());

    std::map<QString, QString> appToSync;
    std::map<QString, std::optional<QString>> syncToApp;
    for (const auto& [syncRow, appRow] : snap.rows) {
        syncToApp[syncRow] = appRow;
        // A row without an app partner enters syncToApp alone. The removal loop walks appToSync
        // and therefore leaves it in place.
        if (appRow) appToSync[*appRow] = syncRow;
    }

    QSet<QString> qRows;
    for (const PlaylistRow& r : q.rows) qRows.insert(r.id);
    QSet<QString> deletedRows;
    for (const auto& r : _store.lists().rows(sid, true)) {
        if (rowDeleted(r)) deletedRows.insert(r.id);
    }
    for (auto it = appToSync.begin(); it != appToSync.end();) {
        if (qRows.contains(it->first)) {
            ++it;
            continue;
        }
        if (!deletedRows.contains(it->second)) _store.lists().removeRow(it->second);
        syncToApp.erase(it->second);
        it = appToSync.erase(it);
    }

    const QStringList liveList = liveRowIds();
    QSet<QString> live(liveList.begin(), liveList.end());
    // The anchor is the last live sync row passed so far, and a new row goes right after it. For
    // app rows A, N, B with A as s1 and B as s2, N is inserted after s1. No anchor means the
    // front.
    std::optional<QString> anchor;
    for (const PlaylistRow& r : q.rows) {
        auto known = appToSync.find(r.id);
        if (known != appToSync.end()) {
            if (live.contains(known->second)) anchor = known->second;
            continue;
        }
        const auto track = index.trackIdOf(r.path);
        // Such a row stays in the app only. It gets no pair, so a later push tries it again.
        if (!track || !trackLive(*track)) continue;
        const auto n = _store.lists().insertRow(sid, *track, anchor);
        if (!n) continue;
        inserted.emplace_back(*n, anchor);
        appToSync[r.id] = *n;
        syncToApp[*n] = r.id;
        live.insert(*n);
        anchor = *n;
    }

    // Did the user reorder mirrored rows?
    QStringList kept;
    // Only pairs from the old snapshot are compared, in snapshot order and in app order. Rows
    // inserted above are left out, so an insertion alone does not count as a move.
    QSet<QString> keptSet;
    for (const auto& [syncRow, appRow] : snap.rows) {
        if (appRow && qRows.contains(*appRow) && live.contains(syncRow) &&
            appToSync.count(*appRow)) {
            kept.append(*appRow);
            keptSet.insert(*appRow);
        }
    }
    QStringList keptNow;
    for (const PlaylistRow& r : q.rows) {
        if (keptSet.contains(r.id)) keptNow.append(r.id);
    }
    const bool localMoved = !_sameOrder(kept, keptNow);

    // current and wanted hold the same paired live rows, once in sync order and once in app order.
    // Rows without an app partner are in neither and are not moved.
    QStringList current;
    for (const QString& id : liveRowIds()) {
        auto p = syncToApp.find(id);
        if (p != syncToApp.end() && p->second) current.append(id);
    }
    const QSet<QString> currentSet(current.begin(), current.end());
    QStringList wanted;
    for (const PlaylistRow& r : q.rows) {
        auto p = appToSync.find(r.id);
        if (p != appToSync.end() && currentSet.contains(p->second)) wanted.append(p->second);
    }
    // Without localMoved, an order changed only on the sync side would be pushed back to the app's
    // order.
    if (localMoved && !_sameOrder(current, wanted)) {
        QHash<QString, int> position;
        for (int i = 0; i < current.size(); ++i) position.insert(current.at(i), i);
        std::vector<int> values;
        // If current is s1, s2, s3, s4 and the app wants s4, s1, s2, s3, the values are 3, 0, 1,
        // 2. The longest rising run is 0, 1, 2, so s1 to s3 stay and only s4 is moved, to the
        // front.
        for (const QString& id : wanted) values.push_back(position.value(id));
        QSet<QString> keep;
        for (int i : _lis(values)) keep.insert(wanted.at(i));
        std::optional<QString> previous;
        // Going from front to back, a moved row is placed after one that already has its final
        // place.
        for (const QString& id : wanted) {
            if (!keep.contains(id)) _store.lists().moveRow(id, previous);
            previous = id;
        }
    }

    if (partial) {
        // If only the sync side moved rows, the snapshot keeps the old order; taking the new one
        // would record a reordering the app never accepted as agreed.
        _refreshSnapPartial(snap, syncToApp, inserted, remoteMoved && !localMoved, old);
    } else {
        _refreshSnap(snap, syncToApp, true, true);
    }
}

// Returns the indexes, not the values, of a longest strictly rising subsequence: 3, 0, 1, 2 gives
// 1, 2, 3. tails holds, for each length, the index of the smallest value that ends such a run; the
// binary search finds which length the next value extends.
std::vector<int> PlaylistMirror::_lis(const std::vector<int>& values) {
    if (values.empty()) return {};
    std::vector<int> tails;
    std::vector<int> predecessor(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        int lo = 0;
        int hi = int(tails.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (values[size_t(tails[size_t(mid)])] >= values[size_t(i)]) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        if (lo > 0) predecessor[size_t(i)] = tails[size_t(lo - 1)];
        if (lo == int(tails.size())) {
            tails.push_back(i);
        } else {
            tails[size_t(lo)] = i;
        }
    }
    std::vector<int> out;
    // The last tail ends the longest run; following the predecessors yields it backwards, hence
    // the reverse.
    for (int i = tails.back(); i != -1; i = predecessor[size_t(i)]) out.push_back(i);
    std::reverse(out.begin(), out.end());
    return out;
}

// Rewrites the snapshot after a push past a dismissed difference. Live sync rows that are not in
// pairs stay out, so they still show as added by the other side.
void PlaylistMirror::_refreshSnapPartial(
    Snap& snap, const std::map<QString, std::optional<QString>>& pairs,
    const std::vector<std::pair<QString, std::optional<QString>>>& inserted, bool keepOldOrder,
    const std::vector<QString>& oldRowIds) {
    std::vector<QString> order;
    QSet<QString> qualifies;
    for (const auto& r : _store.lists().rows(snap.syncId, true)) {
        auto p = pairs.find(r.id);
        // A deleted row stays in the snapshot while the app still has its partner, so the removal
        // remains a difference. Without a partner it is dropped.
        const bool ok = rowDeleted(r) ? (p != pairs.end() && p->second) : p != pairs.end();
        if (!ok) continue;
        qualifies.insert(r.id);
        order.push_back(r.id);
    }
    QStringList list;
    if (keepOldOrder) {
        for (const QString& id : oldRowIds) {
            if (qualifies.contains(id) && !list.contains(id)) list.append(id);
        }
        for (const auto& [id, anchor] : inserted) {
            if (!qualifies.contains(id) || list.contains(id)) continue;
            // Anchors are placed before the rows that follow them. With s1, s2 in the list, n1
            // anchored to s1 and n2 to n1, the result is s1, n1, n2, s2. An anchor not in the list
            // puts the row at the front.
            const qsizetype at = anchor ? list.indexOf(*anchor) : -1;
            list.insert(at < 0 ? 0 : at + 1, id);
        }
    } else {
        for (const QString& id : order) list.append(id);
    }
    snap.rows.clear();
    for (const QString& id : list) {
        auto p = pairs.find(id);
        snap.rows.emplace_back(id, p == pairs.end() ? std::nullopt : p->second);
    }
    _saveSnap(snap);
}

}  // namespace orlun
