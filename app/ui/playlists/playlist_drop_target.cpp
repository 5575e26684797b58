/*
 * Watches a widget's drag events through an event filter, so the widget needs no drag code of its
 * own. Enter and move events set the hover count, leave and drop clear it, and a drop with songs
 * starts addToPlaylist without waiting for it.
 */
#include "ui/playlists/playlist_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

#include "core/async.h"
#include "ui/library/song_table.h"
#include "ui/library/track_menu.h"

namespace orlun {

PlaylistDropTarget::PlaylistDropTarget(QWidget* target, QString playlistId, Hover onHover)
    : QObject(target), _target(target), _id(std::move(playlistId)), _onHover(std::move(onHover)) {
    // Qt sends drag events only to widgets that accept drops, so the filter depends on this.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

void PlaylistDropTarget::setHover(int count) {
    // Move events repeat while the pointer travels; the callback runs only when the count differs
    // from the last one.
    if (count == _count) return;
    _count = count;
    if (_onHover) _onHover(count > 0, count);
}

bool PlaylistDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _target) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const TrackDrag* songs = TrackDrag::from(drag->mimeData());
        if (!songs || songs->tracks().isEmpty()) {
            // Not ours: files from outside go on to the window's import.
            drag->ignore();
            return false;
        }
        drag->acceptProposedAction();
        setHover(int(songs->tracks().size()));
        return true;
    }
    case QEvent::DragLeave:
        setHover(0);
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const TrackDrag* songs = TrackDrag::from(drop->mimeData());
        // A drop is not followed by a leave event, so the hover is cleared here, before the
        // payload is checked.
        setHover(0);
        if (!songs || songs->tracks().isEmpty()) return false;
        drop->acceptProposedAction();
        startDetached(addToPlaylist(_target, songs->tracks(), _id));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace orlun
