#pragma once
// The columns button of a song table and the columns menu (also opened by a right click on
// the header): which columns show, the phone the table shows, and fitting to the window.
// Thread: main thread.

#include <QList>
#include <QPointF>

#include "widgets/desk_menu_item.h"
#include "widgets/small_button.h"

namespace orlun {

class SongTableController;

QList<DeskMenuItem> columnsMenuItems(SongTableController* controller, bool inAlbum, double width);
void showColumnsMenu(QWidget* context, QPointF position, SongTableController* controller,
                     bool inAlbum, double width);

class ColumnsButton : public SmallButton {
    Q_OBJECT
public:
    // `width` is the window width the defaults follow.
    ColumnsButton(SongTableController* controller, double width, QWidget* parent = nullptr);
    void setWindowWidth(double width) { _width = width; }

private:
    double _width;
};

}  // namespace orlun
