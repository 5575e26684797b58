/*
 * Shows the current sort order on a button and builds the menu that changes it. Menu entries only
 * call the controller; its change signal then brings the new order back to the label.
 */
#include "ui/library/sort_button.h"

#include <QPointer>

#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_text.h"
#include "ui/library/song_table_controller.h"

namespace orlun {

QString sortButtonLabel(const SongTableController& c) {
    return dt(QStringLiteral("並べ替え"), QStringLiteral("Sort")) + QStringLiteral(": ") +
           sortName(c.sort());
}

// The check marks are a snapshot taken when the list is built, so a fresh list is needed for each
// opening. The actions hold a guarded pointer and do nothing if the controller is gone by then.
QList<DeskMenuItem> sortMenuItems(SongTableController* controller, bool showTrackOrder) {
    QPointer<SongTableController> c(controller);
    QList<DeskMenuItem> items;
    const auto sort = controller->sort();
    if (showTrackOrder) {
        // An empty sort stands for the supplied order, which is always requested ascending.
        items.append(DeskMenuItem::entry(
            sortName(std::nullopt), [c] { if (c) c->sortBy(std::nullopt, true); },
            !sort ? DeskIcons::check() : QString()));
    }
    const SongCol cols[] = {SongCol::title, SongCol::artist,
                            SongCol::album, SongCol::length, SongCol::format, SongCol::plays,
                            SongCol::added};
    for (SongCol col : cols) {
        items.append(DeskMenuItem::entry(sortName(col), [c, col] { if (c) c->sortBy(col); },
                                         sort == col ? DeskIcons::check() : QString()));
    }
    items.append(DeskMenuItem::sep());
    const bool asc = controller->ascending();
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("昇順（A→Z・少ない順）"), QStringLiteral("Ascending")),
        [c] { if (c) c->sortBy(c->sort(), true); }, asc ? DeskIcons::check() : QString()));
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("降順（Z→A・多い順）"), QStringLiteral("Descending")),
        [c] { if (c) c->sortBy(c->sort(), false); }, !asc ? DeskIcons::check() : QString()));
    return items;
}

SortButton::SortButton(SongTableController* controller, bool showTrackOrder, QWidget* parent)
    : SmallButton(sortButtonLabel(*controller), QString(), DeskIcons::down(), {}, parent) {
    QPointer<SongTableController> c(controller);
    connect(controller, &Observable::changed, this, [this, c] {
        if (c) {
            setLabel(sortButtonLabel(*c));
            // A new label can need a different width, so the layout is told to ask for the size
            // again.
            updateGeometry();
        }
    });
    connect(this, &QAbstractButton::clicked, this, [this, c, showTrackOrder] {
        if (c) showDeskMenu(this, menuPointBelow(this), sortMenuItems(c, showTrackOrder));
    });
}

}  // namespace orlun
