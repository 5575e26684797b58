/*
 * Runs the life of a card screen: a fixed head and empty note, and a grid that is replaced rather
 * than updated. Library changes, and resizes that alter the wanted card width, end in rebuild,
 * which asks the subclass for items, texts and a grid. The subclass must call follow() itself, as
 * the constructor builds no grid.
 */
#include "ui/library/card_screen.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "library/media_library.h"
#include "widgets/app_scope.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_text.h"
#include "widgets/main_head.h"
#include "widgets/scope_lookup.h"
#include "widgets/small_button.h"
#include "ui/library/center_note.h"
#include "ui/library/song_filter.h"

namespace orlun {

CardScreen::CardScreen(const QString& objectName, const QString& title, const QString& emptyText,
                       double width, QWidget* parent)
    : QWidget(parent), _width(width) {
    setObjectName(objectName);
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The guarded pointer turns the click handler into a no-op once the screen is gone.
    QPointer<CardScreen> self(this);
    _sortButton = new SmallButton(QString(), QString(), DeskIcons::down(), [self](QPointF at) {
        if (self) self->openSortMenu(at);
    });
    _head = new MainHead(title, QString(), {_sortButton});
    layout->addWidget(_head);
    _stack = new QStackedLayout;
    _empty = new CenterNote(emptyText);
    _stack->addWidget(_empty);
    layout->addLayout(_stack, 1);
}

MediaLibrary* CardScreen::library() const noexcept { return _library; }

QString CardScreen::countLabelOf(int count, const QString& unitJa, const QString& nounEn) {
    return dt(countText(count) + QLatin1Char(' ') + unitJa, enN(count, nounEn, std::nullopt, countText(count)));
}

void CardScreen::follow() {
    // With this screen as the receiver, the connection ends when the screen is destroyed.
    if (_library) connect(_library, &Observable::changed, this, &CardScreen::rebuild);
    rebuild();
}

void CardScreen::showSortMenu(QPointF windowPos, const QList<SortEntry>& entries) {
    QList<DeskMenuItem> items;
    for (const SortEntry& e : entries) {
        items.append(DeskMenuItem::entry(e.label, e.choose, e.current ? DeskIcons::check() : QString()));
    }
    showDeskMenu(this, windowPos, items);
}

// Only a change of wanted card width rebuilds. For artists, 790 to 810 goes from 120 to 140 and
// does; 810 to 900 does not, and the grid adapts by itself. _width is stored first because rebuild
// reads it.
void CardScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double before = tileWidth(_width);
    _width = event->size().width();
    if (tileWidth(_width) != before) rebuild();
}

void CardScreen::rebuild() {
    // Runs first because the count text, the empty check and makeGrid all depend on the items it
    // takes.
    const int n = reload();
    _head->setSubtitle(countLabel(n));
    _sortButton->setLabel(dt(QStringLiteral("並べ替え"), QStringLiteral("Sort")) + QStringLiteral(": ") + sortText());
    int offset = 0;
    // The scroll offset is read before the old grid is let go. Clearing the pointer also makes
    // cardGrid() null while the list is empty.
    if (_grid != nullptr) {
        offset = _grid->offset();
        _stack->removeWidget(_grid);
        _grid->hide();
        _grid->deleteLater();
        _grid = nullptr;
    }
    // The saved offset is dropped here, so a grid built after an empty spell starts at the top.
    if (n == 0) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    _grid = makeGrid(tileWidth(_width));
    // Set before the grid is shown, since the grid takes it up in its first layout.
    _grid->setStartOffset(offset);
    _stack->addWidget(_grid);
    _stack->setCurrentWidget(_grid);
}

}  // namespace orlun
