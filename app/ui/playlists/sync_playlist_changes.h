#pragma once
// The playlist changes of the sync base's playlist mirror. Before a mirror is attached there
// are no changes, automatic taking-in reads off and answers do nothing. Thread: main thread.

#include <QPointer>

#include "ui/playlists/playlist_change_source.h"

namespace orlun {

class PlaylistMirror;
class SyncBase;

class SyncPlaylistChanges : public PlaylistChangeSource {
public:
    // `sync` may be null (no sync service).
    explicit SyncPlaylistChanges(SyncBase* sync);

    Observable* notifier() const override;
    QList<PlaylistChange> pending() const override;
    QList<PlaylistChange> differs() const override;
    void answer(const QString& appId, bool accept, bool dontAsk, const QString& shownForm) override;
    bool autoApplyAll() const override;
    bool autoApplyFor(const QString& appId) const override;
    void setAutoApplyFor(const QString& appId, bool on) override;
    bool remoteGone(const QString& appId) const override;
    void returnToSync(const QString& appId, bool match) override;

private:
    PlaylistMirror* mirror() const;
    QPointer<SyncBase> _sync;
};

}  // namespace orlun
