#pragma once
// The user texts about playlist changes from other devices: marks, the question dialog, the
// notice after an answer, the return-to-sync dialog, the automatic taking-in settings and the
// banner. Each is a Japanese key passed through dtKey() (English from the shared table).
// Thread: main thread (dtKey reads the process-wide language flag).

#include "sync/base/playlist_change.h"

#include <QString>

namespace orlun {

QString playlistDiffersShortLabel();
QString playlistPendingLabel();
QString playlistChangeDontAskHint();
QString playlistChangeDontAskLabel();
QString playlistLocalOnlyLabel();
QString autoApplyPlaylistLabel();
QString autoApplyPlaylistViaAllLabel();
QString playlistReturned();
QString playlistReturnSendLabel();
QString playlistReturnMatchLabel();
QString autoApplyAllTitle();
QString autoApplyAllDesc();

QString playlistChangeTitle(const PlaylistChange& change);
QString playlistChangeAcceptLabel(const PlaylistChange& change);
QString playlistChangeKeepLabel(const PlaylistChange& change);
QString playlistChangeBody(const PlaylistChange& change);
QString playlistChangeSummary(const PlaylistChange& change);
QString playlistChangeAnswered(const PlaylistChange& change, bool accept, bool dontAsk);

QString playlistReturnTitle(const QString& name);
QString playlistReturnBody(bool remoteGone);
QString playlistChangesBanner(int n);

}  // namespace orlun
