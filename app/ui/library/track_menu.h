#pragma once
// The right-click menu of one or more songs and the actions behind it: play, play next,
// add to the queue, add to a playlist, go to the album or artist, show the file, edit the
// tags, remove, and for songs that are not on this computer getting them back from a
// phone. Actions run after the menu has closed and check that the calling screen is still
// shown after each wait. Thread: main thread.

#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "library/track.h"
#include "widgets/desk_menu_item.h"

class QWidget;

namespace orlun {

struct TrackMenuArgs {
    QPointF position;     // window coordinates
    int index = 0;        // the clicked song's index in `list`
    QString playLabel;
    QList<Track> list;    // the whole list, in its shown order
    QString playName;
    QList<Track> tracks;  // the songs the menu acts on, in display order
    QList<DeskMenuItem> extra;
    bool showAlbum = true;
};

// The header line (none for fewer than two songs) and the entries of the menu.
std::optional<QString> trackMenuHeader(const QList<Track>& tracks);
QList<DeskMenuItem> trackMenuItems(QWidget* context, const TrackMenuArgs& args);

// Shows the menu; an empty `tracks` shows nothing.
void showTrackMenu(QWidget* context, const TrackMenuArgs& args);

QCoro::Task<> addToPlaylist(QWidget* context, QList<Track> tracks,
                            std::optional<QString> playlistId);
QCoro::Task<> addToQueueAll(QWidget* context, QList<Track> tracks);
QCoro::Task<> playNextAll(QWidget* context, QList<Track> tracks);
QCoro::Task<> reclaimFromPhone(QWidget* context, QList<Track> tracks);
QCoro::Task<> revealInExplorer(QString path, bool folder = false);

}  // namespace orlun
