#pragma once
// PlaylistChangeSource: what the playlist screens read and answer of the playlist changes
// that arrive from other devices (the playlist mirror behind the sync base), and the object
// whose changed() tells that they moved. SyncPlaylistChanges is the program's one; tests
// give their own. Thread: main thread.

#include <QList>
#include <QString>
#include <optional>

#include "sync/base/playlist_change.h"

namespace orlun {

class Observable;

class PlaylistChangeSource {
public:
    virtual ~PlaylistChangeSource() = default;

    // Emits changed() whenever the changes below may have moved; null when there is none.
    virtual Observable* notifier() const = 0;
    // The waiting changes, and those the user set aside ("don't ask again").
    virtual QList<PlaylistChange> pending() const = 0;
    virtual QList<PlaylistChange> differs() const = 0;
    // The answer to the change the user saw; `shownForm` is that change's fingerprint, so an
    // answer to a change that moved on meanwhile is not applied.
    virtual void answer(const QString& appId, bool accept, bool dontAsk, const QString& shownForm) = 0;
    // Automatic taking-in for all playlists, and for one.
    virtual bool autoApplyAll() const = 0;
    virtual bool autoApplyFor(const QString& appId) const = 0;
    virtual void setAutoApplyFor(const QString& appId, bool on) = 0;
    // Whether the synced copy a local-only playlist was kept from is gone (true when unknown).
    virtual bool remoteGone(const QString& appId) const = 0;
    // Returns a local-only playlist to sync: match takes the synced content, else this
    // device's content is sent. Throws what the mirror throws.
    virtual void returnToSync(const QString& appId, bool match) = 0;
};

}  // namespace orlun
