#pragma once
// The dialogs about playlist changes from other devices: one playlist's change (opened from
// its waiting-change mark), every waiting change one after another (opened from the sync
// screen's banner), and the question that returns a local-only playlist to sync.
//
// An answer is passed with the fingerprint of the change the dialog showed. When the change
// moved on while the dialog was open (another device changed or deleted the playlist), the
// answer is not applied and the new change is shown instead. Answers that arrive after the
// calling screen went away are dropped. Thread: main thread.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "sync/base/playlist_change.h"

class QWidget;

namespace orlun {

class PlaylistChangeSource;

struct PlaylistChangeAnswer {
    bool accept = false;
    bool dontAsk = false;
};

// The change dialog: `count` above 1 adds the "{n} more waiting" line; `dontAsk` is the
// checkbox's first value (edited changes only). None when closed without a button.
QCoro::Task<std::optional<PlaylistChangeAnswer>> askPlaylistChange(QWidget* context, PlaylistChange change,
                                                                   int count, bool dontAsk = false);

// The waiting change of one playlist (else its set-aside one), asked and answered.
QCoro::Task<> askPlaylistChangeForDesk(QWidget* context, PlaylistChangeSource* source, QString appId);

// Every change waiting now, one dialog each, stopping at the first dialog closed without an
// answer; changes answered or changed meanwhile are skipped.
QCoro::Task<> askPlaylistChangesDesk(QWidget* context, PlaylistChangeSource* source);

// "Sync again…" for a local-only playlist.
QCoro::Task<> askReturnToSyncDesk(QWidget* context, PlaylistChangeSource* source, QString appId,
                                  QString name);

}  // namespace orlun
