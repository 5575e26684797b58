#pragma once
// The question asked before songs leave a device's selection while chosen playlists of that
// device still hold them: keep the songs those playlists hold, or take all of them out.
// Thread: main thread.

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/library/library_hooks.h"

class QWidget;

namespace orlun {

// "A", "A, B" / "A・B", "A and 2 other playlists" / "A ほか 2 件のプレイリスト".
QString playlistDropNames(const QStringList& names);
// The dialog's title for `count` songs (`single`: about one song).
QString playlistDropTitle(int count, const QStringList& names, bool single);

// Answers the choice, or none when the dialog was dismissed (change nothing then).
QCoro::Task<std::optional<PlaylistDropChoice>> confirmPlaylistDrop(QWidget* context, int count, QStringList names,
                                                                   bool single);

}  // namespace orlun
