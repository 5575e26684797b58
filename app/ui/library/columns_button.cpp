/*
 * Builds the column menu as a list of items from the controller's current columns and the state of
 * the phone sync, then shows it at a given point. The items are a snapshot taken when the menu
 * opens, while their actions run later, so each action checks that its target still exists.
 * ColumnsButton opens the same menu below itself on a click.
 */
#include "ui/library/columns_button.h"

#include <QPointer>

#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_text.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/table_sync.h"

namespace orlun {

// `controller` must not be null here, as isShown() is called on it directly; showColumnsMenu
// checks that first.
QList<DeskMenuItem> columnsMenuItems(SongTableController* controller, bool inAlbum,
                                     double width) {
    QPointer<SongTableController> c(controller);
    TableSync* sync = TableSync::current();
    const bool started = sync != nullptr && sync->started();
    QList<DeskMenuItem> items;
    const SongCol cols[] = {SongCol::album, SongCol::length, SongCol::format, SongCol::plays,
                            SongCol::added, SongCol::phone,  SongCol::syncState, SongCol::thisPc};
    for (SongCol col : cols) {
        // Within one album the album column isn't offered, and the thisPc column needs a started
        // sync with at least one paired base.
        if (col == SongCol::album && inAlbum) continue;
        if (col == SongCol::thisPc && !(started && !sync->pairedBases().isEmpty())) continue;
        const bool shown = controller->isShown(col, width);
        // The action sets the opposite of the state the item was drawn with, so a click does what
        // the check mark promised even if the column has changed in the meantime.
        items.append(DeskMenuItem::entry(
            colName(col), [c, col, shown] { if (c) c->setColumn(col, !shown); },
            shown ? DeskIcons::check() : QString()));
    }
    // With fewer than two phones there is nothing to choose, so the submenu is left out.
    if (started && sync->phones().size() >= 2) {
        QList<DeskMenuItem> phones;
        const auto current = sync->tablePeer();
        for (const QString& id : sync->phones()) {
            // The sync is looked up again on the click, because the pointer used to build the menu
            // may be out of date by then.
            phones.append(DeskMenuItem::entry(
                sync->peerName(id),
                [id] { if (TableSync* s = TableSync::current()) s->setTablePeer(id); },
                current == id ? DeskIcons::check() : QString()));
        }
        items.append(DeskMenuItem::sep());
        DeskMenuItem which = DeskMenuItem::entry(
            dt(QStringLiteral("対象のスマホ"), QStringLiteral("Which phone")), {}, DeskIcons::phone());
        which.submenu = phones;
        items.append(which);
    }
    items.append(DeskMenuItem::sep());
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("ウィンドウの幅に合わせる"), QStringLiteral("Fit to window")),
        [c] { if (c) c->resetColumns(); }));
    return items;
}

void showColumnsMenu(QWidget* context, QPointF position, SongTableController* controller,
                     bool inAlbum, double width) {
    if (controller == nullptr) return;
    showDeskMenu(context, position, columnsMenuItems(controller, inAlbum, width),
                 dt(QStringLiteral("表示する列"), QStringLiteral("Choose columns")));
}

ColumnsButton::ColumnsButton(SongTableController* controller, double width, QWidget* parent)
    : SmallButton(QString(), DeskIcons::more(), QString(), {}, parent), _width(width) {
    QPointer<SongTableController> c(controller);
    setToolTip(dt(QStringLiteral("表示する列（見出しの右クリックでも選べます）"),
                  QStringLiteral("Choose columns (or right-click the header)")));
    // `_width` is read at the click, so a width set later through setWindowWidth() counts. The
    // button always passes false for `inAlbum`, so its menu includes the album column.
    connect(this, &QAbstractButton::clicked, this, [this, c] {
        if (c) showColumnsMenu(this, menuPointBelow(this), c, false, _width);
    });
}

}  // namespace orlun
