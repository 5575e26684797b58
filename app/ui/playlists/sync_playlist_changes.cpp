/*
 * Passes the change source's questions and answers on to the playlist mirror held by the sync
 * base. The mirror is fetched anew on each call, so one attached later is used without remaking
 * this object.
 */
#include "ui/playlists/sync_playlist_changes.h"

#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_base.h"

namespace orlun {

SyncPlaylistChanges::SyncPlaylistChanges(SyncBase* sync) : _sync(sync) {}

// The QPointer reads null once the sync base is destroyed, which then counts as having no mirror.
PlaylistMirror* SyncPlaylistChanges::mirror() const { return _sync ? _sync->mirror() : nullptr; }

// Listeners watch the sync base, not the mirror, so they can connect before a mirror exists. Null
// without a sync base.
Observable* SyncPlaylistChanges::notifier() const { return _sync.data(); }

QList<PlaylistChange> SyncPlaylistChanges::pending() const {
    PlaylistMirror* m = mirror();
    return m ? m->pending() : QList<PlaylistChange>{};
}

QList<PlaylistChange> SyncPlaylistChanges::differs() const {
    PlaylistMirror* m = mirror();
    return m ? m->differs() : QList<PlaylistChange>{};
}

void SyncPlaylistChanges::answer(const QString& appId, bool accept, bool dontAsk, const QString& shownForm) {
    if (PlaylistMirror* m = mirror()) m->answer(appId, accept, dontAsk, shownForm);
}

bool SyncPlaylistChanges::autoApplyAll() const {
    PlaylistMirror* m = mirror();
    return m && m->autoApplyAll();
}

bool SyncPlaylistChanges::autoApplyFor(const QString& appId) const {
    PlaylistMirror* m = mirror();
    return m && m->autoApplyFor(appId);
}

void SyncPlaylistChanges::setAutoApplyFor(const QString& appId, bool on) {
    if (PlaylistMirror* m = mirror()) m->setAutoApplyFor(appId, on);
}

// Unlike the other queries, this one reads true without a mirror.
bool SyncPlaylistChanges::remoteGone(const QString& appId) const {
    PlaylistMirror* m = mirror();
    return !m || m->remoteGone(appId);
}

void SyncPlaylistChanges::returnToSync(const QString& appId, bool match) {
    if (PlaylistMirror* m = mirror()) m->returnToSync(appId, match);
}

}  // namespace orlun
