#pragma once
// The picture that follows the pointer during a song drag: the first song's cover, its
// title ("… and 2 more") and a count badge, on a card with a shadow. Thread: main thread.

#include <QList>
#include <QPixmap>

#include "library/track.h"

class QWidget;

namespace orlun {

// The one-line text of the chip.
QString trackDragChipText(const QList<Track>& tracks);
// The chip drawn for `context`'s palette (cover from the library's cache when present).
QPixmap trackDragChip(QWidget* context, const QList<Track>& tracks);

}  // namespace orlun
