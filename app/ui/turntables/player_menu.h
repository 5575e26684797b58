#pragma once
// The player menu of the spin turntable (a secondary click on the record player): the four
// player styles, the running animal (a submenu: none, random per song, the eight kinds),
// the design page and the two spin modes, each showing the check icon when it is the
// current choice. Thread: main thread.

#include <QList>
#include <QString>

#include "widgets/desk_menu_item.h"

namespace orlun {

class AppSettings;
class DeskNav;

class PlayerMenu {
public:
    // The menu's header ("Player").
    static QString header();
    // The entries; their actions write `settings` or go through `nav`, which must outlive
    // the menu.
    static QList<DeskMenuItem> items(AppSettings& settings, DeskNav& nav);
    static QList<DeskMenuItem> animalItems(AppSettings& settings);
};

}  // namespace orlun
