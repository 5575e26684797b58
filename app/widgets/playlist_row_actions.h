#pragma once
// What a playlist's row in the side menu does besides opening the playlist: it takes
// dragged songs and offers the playlist's context menu. The playlist screens provide it;
// the composition root hands it to the frame with the other services. Thread: main thread.

#include <QList>
#include <QString>

#include "widgets/desk_menu_item.h"

class QMimeData;
class QWidget;

namespace orlun {

class PlaylistRowActions {
public:
    virtual ~PlaylistRowActions() = default;
    // How many songs a drag carries; 0 when it carries none (files from outside included).
    virtual int draggedSongs(const QMimeData* data) const = 0;
    // Adds the dragged songs to the playlist and reports the result itself.
    virtual void dropSongs(QWidget* context, const QMimeData* data, const QString& playlistId) = 0;
    // The playlist's context menu; empty when the playlist is gone.
    virtual QList<DeskMenuItem> rowMenu(QWidget* context, const QString& playlistId) = 0;
};

}  // namespace orlun
