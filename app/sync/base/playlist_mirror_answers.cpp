// PlaylistMirror: the user's answers, automatic taking-in and the return to sync.

#include "sync/base/playlist_mirror.h"

#include "playlists/playlist_store.h"
#include "sync/base/base_keys.h"
#include "sync/store/change.h"
#include "sync/store/sync_store.h"

namespace orlun {

namespace {

// A playlist the store does not know and one marked deleted count alike, so callers need a single
// test before they use the playlist.
bool gone(const std::optional<sync::Playlist>& p) {
    return !p || isTrue(fieldOf(p->fields, "deleted"));
}

}  // namespace

// Looks for the change among the open questions first and then among the kept differences, so a
// difference the user once set aside can still be answered. With no match nothing happens.
void PlaylistMirror::answer(const QString& appId, bool accept, bool dontAsk,
                            const std::optional<QString>& shownForm) {
    std::optional<PlaylistChange> change;
    for (const PlaylistChange& c : _questions) {
        if (c.appId == appId) {
            change = c;
            break;
        }
    }
    if (!change) {
        for (const PlaylistChange& c : _dismissed) {
            if (c.appId == appId) {
                change = c;
                break;
            }
        }
    }
    if (!change) return;
    const QString syncId = change->syncId;
    std::map<QString, Snap> snaps = _loadSnaps();
    auto snapIt = snaps.find(syncId);
    PlaylistPtr a = _playlists.byId(appId);
    // The link may have been dropped or moved to another app playlist since the question arose.
    // The answer then no longer fits, and pull works from the present state instead.
    if (snapIt == snaps.end() || !a || snapIt->second.app != appId) {
        pull();
        return;
    }
    // Only the change the user saw is applied: when the sync playlist moved on since, the
    // question is rebuilt and asked again.
    const QString form = _form(syncId);
    // The second test covers a question that was rebuilt while the user still looked at the old
    // one: the held change then matches the store, but the form on the screen does not.
    if (form != change->shownForm || (shownForm && *shownForm != form)) {
        pull();
        return;
    }
    Snap& snap = snapIt->second;
    const bool deletion = change->kind == PlaylistChangeKind::deleted;
    if (!accept && !deletion) {
        // A stored form lets push send local changes in spite of this difference, for as long as
        // the form stays the same. Without dontAsk the form is cleared and push holds the pair
        // back.
        _setDismissedForm(syncId, dontAsk ? std::optional<QString>(form) : std::nullopt);
    } else if (!accept) {
        // Refusing a deletion keeps the app playlist but takes it out of sync. The sync id is kept
        // with it because returnToSync and remoteGone look it up later.
        _playlists.markLocalOnly(appId, syncId);
        _dropSnap(syncId);
    } else if (deletion) {
        _setDismissedForm(syncId, std::nullopt);
        // With the snapshot gone before the app playlist is removed, the deletion pass in push
        // finds no pair for it.
        _dropSnap(syncId);
        _playlists.removeBySync(appId);
    } else {
        const auto s = _store.lists().playlist(syncId);
        if (gone(s)) {
            pull();
            return;
        }
        _setDismissedForm(syncId, std::nullopt);
        // push returns at once while this is set, so it cannot send a half-applied playlist. The
        // flag must be cleared on a throw too, or push would stay off.
        _applying = true;
        try {
            const MirrorIndex index = _mirrorIndex();
            const Inc inc = _incoming(*s, snap, *a, index);
            _applyIncoming(snap, *a, inc);
            _playlists.commit(appId);
        } catch (...) {
            _applying = false;
            throw;
        }
        _applying = false;
    }
    // push skips a pair with an unanswered difference, so local edits that waited for this answer
    // can go out now.
    syncNow();
}

void PlaylistMirror::setAutoApplyFor(const QString& appId, bool on) {
    _store.localSet(base_keys::kPlaylistAutoOne + appId, on ? std::optional<QString>(QStringLiteral("1"))
                                         : std::nullopt);
    // Pull comes first because push holds back a pair whose incoming difference is still open.
    pull();
    push();
    notifyChanged();
}

void PlaylistMirror::setAutoApplyAll(bool on) {
    _store.localSet(base_keys::kPlaylistAutoAll, on ? std::optional<QString>(QStringLiteral("1")) : std::nullopt);
    pull();
    push();
    notifyChanged();
}

bool PlaylistMirror::remoteGone(const QString& appId) {
    const auto syncId = _playlists.localOnlySyncId(appId);
    if (!syncId) return true;
    // The remembered playlist may have been merged into another since; the one it was merged into
    // is then what counts.
    const QString target = _store.lists().playlistMergedInto(*syncId).value_or(*syncId);
    return gone(_store.lists().playlist(target));
}

// Links a local-only playlist again. If the sync playlist is gone, a new one is made from the
// app's; otherwise useRemote decides whose rows and name win. A playlist that is not local-only is
// left alone.
void PlaylistMirror::returnToSync(const QString& appId, bool useRemote) {
    PlaylistPtr a = _playlists.byId(appId);
    const auto syncId = _playlists.localOnlySyncId(appId);
    if (!a || !syncId) return;
    const QString target = _store.lists().playlistMergedInto(*syncId).value_or(*syncId);
    const auto remote = _store.lists().playlist(target);
    const bool alive = !gone(remote);
    const MirrorIndex index = _mirrorIndex();
    _applying = true;
    try {
        // The local-only mark is cleared after this block, so a throw inside leaves the playlist
        // out of sync.
        _store._tx([&] {
            if (!alive) {
                // The snapshot starts without rows, so _pushRows takes the app's rows as new and
                // inserts those that have a live track.
                Snap snap;
                snap.syncId = _store.lists().createPlaylist(a->name);
                snap.app = appId;
                snap.name = a->name;
                _saveSnap(snap);
                _pushRows(*a, snap, index);
            } else if (!useRemote) {
                Snap snap = _adopt(*remote, *a, index);
                for (const auto& [syncRow, appRow] : snap.rows) {
                    if (appRow) continue;
                    for (const auto& r : _store.lists().rows(target)) {
                        if (r.id != syncRow) continue;
                        const auto track = textOf(fieldOf(r.fields, "track"));
                        // A sync row without an app partner is removed only if its song has a file
                        // here. Without a file the row is merely missing on this device, and
                        // removing it would take it from the other devices.
                        if (track && index.pathOf(*track)) _store.lists().removeRow(r.id);
                    }
                }
                if (a->name != snap.name) {
                    _store.lists().renamePlaylist(target, a->name);
                    snap.name = a->name;
                }
                _pushRows(*a, snap, index);
            } else {
                // Songs without a track id cannot come back from the sync playlist, so they are
                // set aside and appended. With app rows A, X, B, where X has no id, and sync rows
                // B, C, where C has no file here, the result is B, X.
                QList<PlaylistRow> onlyHere;
                for (const PlaylistRow& r : a->rows) {
                    if (!index.trackIdOf(r.path)) onlyHere.append(r);
                }
                a->rows.clear();
                std::map<QString, std::optional<QString>> pairs;
                for (const auto& r : _store.lists().rows(target)) {
                    const auto track = textOf(fieldOf(r.fields, "track"));
                    const auto path = track ? index.pathOf(*track) : std::nullopt;
                    if (path) {
                        const QString id = _newRowId();
                        a->rows.append(PlaylistRow{id, *path});
                        pairs[r.id] = id;
                    } else {
                        // The null partner records that the row is known but has no file here;
                        // _pushRows does not take such a row for a local removal.
                        pairs[r.id] = std::nullopt;
                    }
                }
                a->rows.append(onlyHere);
                if (!remote->name().isEmpty()) a->name = remote->name();
                Snap snap;
                snap.syncId = target;
                snap.app = appId;
                snap.name = a->name;
                _refreshSnap(snap, pairs, false);
            }
        });
        _playlists.clearLocalOnly(appId);
        _playlists.commit(appId);
    } catch (...) {
        _applying = false;
        throw;
    }
    // Must be cleared before syncNow, whose push would otherwise return at once.
    _applying = false;
    syncNow();
}

}  // namespace orlun
