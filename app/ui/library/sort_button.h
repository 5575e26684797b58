#pragma once
// The sort button of a song-listing screen: "Sort: <order>" and a menu of the orders and
// the two directions. Thread: main thread.

#include <QList>

#include "widgets/desk_menu_item.h"
#include "widgets/small_button.h"

namespace orlun {

class SongTableController;

QString sortButtonLabel(const SongTableController& controller);
QList<DeskMenuItem> sortMenuItems(SongTableController* controller, bool showTrackOrder);

class SortButton : public SmallButton {
    Q_OBJECT
public:
    // `showTrackOrder` offers the supplied order (playlists).
    SortButton(SongTableController* controller, bool showTrackOrder, QWidget* parent = nullptr);
};

}  // namespace orlun
