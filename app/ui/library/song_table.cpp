/*
 * Lists songs in rows and turns pointer and key input into selection, playback, menus, drags and
 * sync changes. What the owner hands over is kept in _given; rebuild() derives _sorted, the
 * columns and the scroll range from it, and hit testing reads those results, so a change to the
 * songs or widths has to end in rebuild(). Selection, anchor and focus row live in the controller:
 * without one the table still lists and plays songs, but select(), openMenu() and the keys do
 * nothing.
 */
#include "ui/library/song_table.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QHelpEvent>

#include "library/media_library.h"
#include "playback/player.h"
#include "widgets/app_scope.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/scope_lookup.h"
#include "ui/library/columns_button.h"
#include "widgets/desk_snack.h"
#include "ui/library/library_hooks.h"
#include "ui/library/remove_dialog.h"
#include "ui/library/song_table_header.h"
#include "ui/library/sync_cells.h"
#include "ui/library/table_sync.h"
#include "ui/library/track_drag_chip.h"
#include "ui/library/track_menu.h"

namespace orlun {

// The songs travel twice: as objects for drops inside the program and as comma-separated ids under
// the mime type, so songs 4 and 9 give "4,9". The loop reads _tracks because the parameter has
// already been moved from.
TrackDrag::TrackDrag(QList<Track> tracks) : _tracks(std::move(tracks)) {
    QStringList ids;
    for (const Track& t : _tracks) ids.append(QString::number(t.id));
    setData(mimeType, ids.join(QLatin1Char(',')).toUtf8());
}

// The cast succeeds only for an object made as a TrackDrag in this process. Other mime data gives
// null, even if it carries the same mime type.
const TrackDrag* TrackDrag::from(const QMimeData* data) {
    const auto* drag = qobject_cast<const TrackDrag*>(data);
    return drag != nullptr && !drag->tracks().isEmpty() ? drag : nullptr;
}

SongTable::SongTable(SongTableParams params, QWidget* parent)
    : QAbstractScrollArea(parent), _p(std::move(params)), _given(_p.tracks) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("song-table"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and the hovered row would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    _header = new SongTableHeader(this);
    verticalScrollBar()->setSingleStep(rowHeight);
    _bars.setInterval(16);
    // Only the number column moves while the bars play.
    connect(&_bars, &QTimer::timeout, this,
            [this] { viewport()->update(QRect(0, 0, 34, viewport()->height())); });
    if (_p.controller != nullptr) {
        connect(_p.controller, &Observable::changed, this, &SongTable::rebuild);
    }
    if (auto* scope = findScope<AppScope>(this)) {
        _player = scope->services()->player;
        if (_player) connect(_player, &Observable::changed, this, &SongTable::rebuild);
    }
    _sync = TableSync::current();
    if (_sync) connect(_sync, &Observable::changed, this, &SongTable::rebuild);
    rebuild();
}

SongTable::~SongTable() = default;

void SongTable::setTracks(QList<Track> tracks) {
    _p.tracks = std::move(tracks);
    _given = TrackRows(_p.tracks);
    rebuild();
}

// Rows that are not whole leave _p.tracks empty, so params().tracks can be empty while the table
// shows songs. Read shown() or rowCount() for what is on screen.
void SongTable::setRows(TrackRows rows) {
    _given = std::move(rows);
    _p.tracks = _given.isWhole() ? _given.all() : QList<Track>();
    rebuild();
}

// Built on first use after a rebuild, so rebuilds that nobody asks a list of cost no copy. The
// reference points into _shownList, which rebuild() resets: do not hold it across a call that can
// rebuild the table.
const QList<Track>& SongTable::shown() const {
    if (!_shownList) _shownList = _sorted.toList();
    return *_shownList;
}

void SongTable::setWindowWidth(double width) {
    _p.width = width;
    rebuild();
}

void SongTable::setPlaySource(QString label, QString name) {
    _p.playLabel = std::move(label);
    _p.playName = std::move(name);
}

void SongTable::setEmptyText(std::optional<QString> text) {
    _p.emptyText = std::move(text);
    viewport()->update();
}

// Dragging rows makes sense only while no sort is active, because onReorder receives positions in
// the displayed order.
bool SongTable::reorderMode() const {
    return _p.onReorder && _p.controller != nullptr && !_p.controller->sort();
}

void SongTable::rebuild() {
    SongTableController* c = _p.controller;
    const TableSync* sync = _sync.data();
    if (c != nullptr) {
        auto playsOf = [sync](const Track& t) -> std::optional<int> {
            return sync != nullptr ? sync->playCountOf(t) : std::nullopt;
        };
        // An ordered owner has sorted already, so sorting is skipped. Otherwise the controller
        // sorts, with play counts from the sync base; without one every count is empty and the
        // version is 0.
        _sorted = _p.ordered ? _given
                             : TrackRows(c->sorted(_given.toList(), playsOf,
                                                   sync != nullptr ? sync->playsVersion() : 0));
        const bool showThisPc = sync != nullptr && sync->started() && !sync->pairedBases().isEmpty();
        // The width left for cells: a 1000 px table in reorder mode has 1000 - 24 - 28 = 948 px.
        // This is the table's own width, while _p.width is the window's.
        const double available = width() - 2 * sideMargin - (reorderMode() ? gripWidth : 0);
        _columns = tableColumns(*c, showThisPc, _p.inAlbum, available, _p.width);
    } else {
        _sorted = _given;
    }
    // Must follow the new _sorted, or shown() would go on answering the previous songs and row
    // indexes would no longer match it.
    _shownList.reset();
    // A sorted list holds its missing songs last.
    _hasMissing = c != nullptr ? !_sorted.isEmpty() && isMissingTrack(_sorted.last())
                               : std::any_of(_sorted.cbegin(), _sorted.cend(), isMissingTrack);
    // A shorter list can leave the hover on a row that no longer exists.
    if (_hover >= _sorted.size()) _hover = -1;
    relayout();
    updateBars();
    _header->update();
    viewport()->update();
    // Comes last so that listeners read the new rows, columns and scroll range.
    Q_EMIT rebuilt();
}

void SongTable::relayout() {
    const bool empty = _sorted.isEmpty();
    _header->setVisible(!empty);
    // Laying the scroll area out again is costly (the scroll bars' size hints): only when the
    // margins change.
    const QMargins margins(sideMargin, empty ? 0 : headerHeight, sideMargin, 0);
    if (viewportMargins() != margins) setViewportMargins(margins);
    // The header is a child of the table, not of the viewport, so it is placed by hand in the top
    // margin and does not scroll with the rows.
    _header->setGeometry(sideMargin, 0, std::max(0, width() - 2 * sideMargin), headerHeight);
    const int total = static_cast<int>(_sorted.size()) * rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Computed after the margins are set, because they change the viewport's height. With 100 rows
    // and a 600 px viewport the range is 0 to 4000 - 600 = 3400; a list that fits gives 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void SongTable::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    rebuild();
}

// The rows move under a resting pointer, so the old hover row is dropped until the next mouse
// move. Everything is repainted at the new offset instead of shifting pixels.
void SongTable::scrollContentsBy(int, int) {
    _hover = -1;
    viewport()->update();
}

int SongTable::scrollOffset() const { return verticalScrollBar()->value(); }

// With the list scrolled by 100, y = 50 gives (50 + 100) / 40 = row 3. Negative y is refused
// first, since integer division rounds toward zero and would turn -10 into row 0. Space below the
// last row gives -1.
int SongTable::rowAt(int y) const {
    if (y < 0) return -1;
    const int row = (y + scrollOffset()) / rowHeight;
    return row < _sorted.size() ? row : -1;
}

QList<Track> SongTable::songsOfRow(int row) const {
    if (row < 0 || row >= _sorted.size()) return {};
    const Track& t = _sorted[row];
    // Selected ids that are not among the shown songs drop out here, because inOrder() walks the
    // shown list.
    if (_p.controller != nullptr && _p.controller->selectedIds().contains(t.id)) {
        return inOrder(shown(), _p.controller->selectedIds());
    }
    return {t};
}

QList<Track> SongTable::dragSongs(int row) const {
    // A missing song under the pointer blocks the whole drag, even when other selected songs are
    // present.
    if (row < 0 || row >= _sorted.size() || isMissingTrack(_sorted[row])) return {};
    QList<Track> out;
    for (const Track& t : songsOfRow(row)) {
        if (!isMissingTrack(t)) out.append(t);
    }
    return out;
}

// A plain click replaces the selection, command toggles one song and shift takes the range from
// the anchor. Selection is by id, so rows holding the same song are selected together.
void SongTable::select(int row, bool command, bool shift) {
    SongTableController* c = _p.controller;
    if (c == nullptr || row < 0 || row >= _sorted.size()) return;
    auto& sel = c->selectedIds();
    if (shift && c->anchorIndex) {
        // The anchor may date from a longer list, so it is clamped to the last row. It is not
        // moved by a range: with anchor 2, shift on row 5 selects 2 to 5, and shift on row 0
        // afterwards selects 0 to 2.
        const int anchor = std::clamp(*c->anchorIndex, 0, static_cast<int>(_sorted.size()) - 1);
        if (!command) sel.clear();
        for (int i = std::min(anchor, row); i <= std::max(anchor, row); ++i) {
            sel.insert(_sorted[i].id);
        }
        c->focusIndex = row;
    } else {
        const qint64 id = _sorted[row].id;
        if (command) {
            // remove() answers false when the id was not selected, which makes this a toggle.
            if (!sel.remove(id)) sel.insert(id);
        } else {
            sel = {id};
        }
        c->anchorIndex = row;
        c->focusIndex = row;
    }
    c->notify();
}

void SongTable::play(int row, std::optional<QRectF> from) {
    if (row < 0 || row >= _sorted.size()) return;
    if (isMissingTrack(_sorted[row])) {
        deskSnack(this, dt(QStringLiteral("このパソコンに無い曲は再生できません"),
                           QStringLiteral("Songs that are not on this PC cannot be played")));
        return;
    }
    DeskNav* nav = findScope<DeskNavScope>(this) ? &DeskNavScope::read(this) : nullptr;
    if (nav == nullptr || !nav->play()) return;
    DeskPlayOptions options;
    options.from = from;
    options.label = _p.playLabel;
    options.name = _p.playName;
    // With no missing songs the row index is valid in the list as it is, so no second list is
    // built.
    if (!_hasMissing) {
        nav->play()(shown(), row, options);
        return;
    }
    QList<Track> present;
    int start = 0;
    for (int i = 0; i < _sorted.size(); ++i) {
        if (isMissingTrack(_sorted[i])) continue;
        // The start index has to count only present songs. For A, missing, B, C and row 2, B is
        // reached when one song has been collected, so start is 1. The row itself is known to be
        // present from the check above.
        if (i == row) start = static_cast<int>(present.size());
        present.append(_sorted[i]);
    }
    nav->play()(present, start, options);
}

void SongTable::openMenu(int row, QPointF windowPos) {
    SongTableController* c = _p.controller;
    if (c == nullptr || row < 0 || row >= _sorted.size()) return;
    // Runs before the arguments are filled, since they read the selection. A row already selected
    // keeps the whole selection, so the menu acts on all of it.
    if (!c->selectedIds().contains(_sorted[row].id)) select(row, false, false);
    TrackMenuArgs args;
    args.position = windowPos;
    args.index = row;
    args.playLabel = _p.playLabel;
    args.list = shown();
    args.playName = _p.playName;
    args.tracks = inOrder(shown(), c->selectedIds());
    args.showAlbum = !_p.inAlbum;
    if (_p.extraMenuItems) args.extra = _p.extraMenuItems(args.tracks, row);
    showTrackMenu(this, args);
}

// Scrolls by the least amount that shows the whole row. In a 600 px viewport at offset 0, row 20
// ends at 840, so the offset becomes 240.
void SongTable::ensureVisible(int row) {
    if (row < 0) return;
    QScrollBar* bar = verticalScrollBar();
    const int top = row * rowHeight;
    const int visible = viewport()->height();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + rowHeight > bar->value() + visible) {
        bar->setValue(top + rowHeight - visible);
    }
}

void SongTable::moveTo(int row, bool shift) {
    select(row, false, shift);
    ensureVisible(row);
}

// Returns true when the key was used; false lets keyPressEvent() pass it on.
bool SongTable::handleKey(QKeyEvent& e) {
    SongTableController* c = _p.controller;
    if (_sorted.isEmpty() || c == nullptr) return false;
    const int last = static_cast<int>(_sorted.size()) - 1;
    // No focus row counts as -1, so Down starts at row 0 and Up is clamped to row 0 too.
    const int focus = c->focusIndex.value_or(-1);
    const bool shift = e.modifiers().testFlag(Qt::ShiftModifier);
    const bool command = DeskOs::primaryPressed(e.modifiers());
    switch (e.key()) {
    case Qt::Key_Down: moveTo(std::min(last, focus + 1), shift); return true;
    case Qt::Key_Up: moveTo(std::max(focus - 1, 0), shift); return true;
    case Qt::Key_PageDown: moveTo(std::min(last, focus + 12), shift); return true;
    case Qt::Key_PageUp: moveTo(std::max(focus - 12, 0), shift); return true;
    case Qt::Key_Home: moveTo(0, shift); return true;
    case Qt::Key_End: moveTo(last, shift); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!c->focusIndex) return false;
        QList<Track> songs;
        for (const Track& t : inOrder(shown(), c->selectedIds())) {
            if (!isMissingTrack(t)) songs.append(t);
        }
        // Two or more present songs in the selection play as a list of their own. With fewer, the
        // focused row plays within the whole table, and play() shows the notice if that song is
        // missing.
        if (songs.size() < 2) {
            play(std::clamp(*c->focusIndex, 0, last), std::nullopt);
        } else {
            DeskPlayOptions options;
            options.label = _p.playLabel;
            options.name = _p.playName;
            DeskNavScope::play(this, songs, 0, options);
        }
        return true;
    }
    case Qt::Key_A:
        if (!command) return false;
        for (const Track& t : _sorted) c->selectedIds().insert(t.id);
        c->notify();
        return true;
    case Qt::Key_I: {
        if (!command) return false;
        const LibraryHooks& hooks = LibraryHooks::get();
        // Without a tag writer the key counts as unused and stays available to others.
        if (!hooks.tagWriterInstalled || !hooks.tagWriterInstalled()) return false;
        QList<Track> songs = inOrder(shown(), c->selectedIds());
        if (songs.isEmpty() && c->focusIndex && *c->focusIndex >= 0 && *c->focusIndex <= last) {
            songs = {_sorted[*c->focusIndex]};
        }
        if (songs.isEmpty()) return false;
        if (hooks.openTagEditor) hooks.openTagEditor(this, songs);
        return true;
    }
    case Qt::Key_Delete: {
        const QList<Track> songs = inOrder(shown(), c->selectedIds());
        if (songs.isEmpty()) return false;
        // An owner's handler replaces the confirmation dialog entirely.
        if (_p.onRemove) {
            _p.onRemove(songs);
        } else {
            confirmRemoveTracks(this, songs);
        }
        return true;
    }
    case Qt::Key_Menu: {
        if (!c->focusIndex) return false;
        const int row = std::clamp(*c->focusIndex, 0, last);
        QPointF at(0, 0);
        if (isVisible() && window() != nullptr) {
            // The menu opens at the lower edge of the focused row, in table coordinates: row 2 at
            // offset 0 gives 30 + 3 * 40 = 150.
            const QPointF local(200, headerHeight + (focus + 1) * rowHeight - scrollOffset());
            at = mapTo(window(), local.toPoint());
        }
        openMenu(row, at);
        return true;
    }
    default: return false;
    }
}

void SongTable::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) {
        event->accept();
    } else {
        event->ignore();
        QAbstractScrollArea::keyPressEvent(event);
        // The base class may scroll on the key and accept it. Ignoring the event again afterwards
        // lets it travel on to the parent widget.
        event->ignore();
    }
}

void SongTable::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void SongTable::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The number column has no SongCol and is skipped, so a point on it gives no column. The right
// edge is exclusive: a shared border belongs to the column on its right.
std::optional<SongCol> SongTable::columnAt(double x) const {
    for (const TableColumn& tc : _columns) {
        if (!tc.col) continue;
        const QRectF r = cellRect(*tc.col, 0);
        if (x >= r.left() && x < r.right()) return tc.col;
    }
    return std::nullopt;
}

QRectF SongTable::cellRect(SongCol col, int row) const {
    const double avail = viewport()->width() - (reorderMode() ? gripWidth : 0);
    int fixed = 0;
    for (const TableColumn& tc : _columns) fixed += tc.width;
    double x = 0;
    const double y = row * rowHeight - scrollOffset();
    for (const TableColumn& tc : _columns) {
        // A width of 0 marks a column that takes the remaining space: with 900 px available and
        // 600 px fixed it gets 300, and never less than 0.
        const double w = tc.width > 0 ? tc.width : std::max(0.0, avail - fixed);
        if (tc.col == col) return {x, y, w, double(rowHeight)};
        x += w;
    }
    return {};
}

void SongTable::phoneClick(int row) {
    TableSync* sync = _sync.data();
    const auto peer = tablePhone(sync);
    if (!peer || row < 0 || row >= _sorted.size()) return;
    const BoxCell cell = phoneCell(sync, _sorted[row], peer);
    if (!cell.ticked) return;
    // The clicked row's box decides for every song the row acts on: if it is ticked, the whole
    // selection is unticked, whatever the other rows show. A box without a tick state, checked
    // above, ignores the click.
    changePhone(this, songsOfRow(row), *peer, !*cell.ticked);
}

void SongTable::thisPcClick(int row) {
    TableSync* sync = _sync.data();
    if (sync == nullptr || row < 0 || row >= _sorted.size()) return;
    const BoxCell cell = thisPcBox(sync, _sorted[row]);
    if (!cell.ticked) return;
    // As with the phone box, one row's state sets the direction for the whole selection.
    sync->setKeepHere(songsOfRow(row), !*cell.ticked);
}

void SongTable::startDrag(int row) {
    const QList<Track> songs = dragSongs(row);
    if (songs.isEmpty()) return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the payload, so it is not deleted here.
    drag->setMimeData(new TrackDrag(songs));
    drag->setPixmap(trackDragChip(this, songs));
    drag->setHotSpot(QPoint(20, 24));  // the card sits 12 px right, 8 px below the pointer
    drag->exec(Qt::CopyAction);
}

// Tests the special zones first, from the grip to the menu sign, and returns from each. Only a
// press that hits none of them becomes a selection and a possible drag.
void SongTable::mousePress(QMouseEvent& e) {
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(static_cast<int>(e.position().y()));
    // Cleared before any return, so a press that ends early cannot leave an older press behind to
    // start a drag.
    _pressAt.reset();
    _pressRow = -1;
    if (row < 0) return;
    const double x = e.position().x();
    if (e.button() == Qt::RightButton) {
        openMenu(row, mapTo(window(), viewport()->mapTo(this, e.position().toPoint())));
        return;
    }
    if (e.button() != Qt::LeftButton) return;
    if (reorderMode() && x >= viewport()->width() - gripWidth) {
        _reorderFrom = row;
        _reorderTo = row;
        return;
    }
    const auto col = columnAt(x);
    const QRectF cell = col ? cellRect(*col, row) : QRectF();
    if (col == SongCol::phone && std::abs(x - cell.center().x()) <= 12) {
        phoneClick(row);
        return;
    }
    // The box spans 17 px from 8 px inside the cell; in a cell starting at 500, x from 508 to 525
    // hits it.
    if (col == SongCol::thisPc && x >= cell.left() + 8 && x <= cell.left() + 8 + 17) {
        thisPcClick(row);
        return;
    }
    // The row of the current song is excluded, so a click on its number selects it like any other
    // part of the row.
    if (!col && row == _hover && (_player == nullptr || !_player->current() ||
                                   _player->current()->id != _sorted[row].id)) {
        // The hover play icon of the number column.
        select(row, false, false);
        const QRectF title = cellRect(SongCol::title, row);
        play(row, QRectF(viewport()->mapTo(window(), QPoint(int(title.left() + 8),
                                                           int(title.top() + 6))),
                         QSizeF(28, 28)));
        return;
    }
    // The menu sign's zone begins 24 px before the title cell's right edge and exists only on the
    // hovered row.
    if (col == SongCol::title && row == _hover && x >= cell.right() - 8 - 16) {
        const QPointF at = viewport()->mapTo(window(), QPoint(int(cell.right() - 24),
                                                             int(cell.bottom() - 8)));
        openMenu(row, at);
        return;
    }
    select(row, DeskOs::primaryPressed(e.modifiers()), e.modifiers().testFlag(Qt::ShiftModifier));
    // The only place that arms a drag, so presses on boxes, signs or the grip do not start one.
    _pressAt = e.position().toPoint();
    _pressRow = row;
}

void SongTable::doubleClick(QMouseEvent& e) {
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(static_cast<int>(e.position().y()));
    if (row < 0 || e.button() != Qt::LeftButton) return;
    select(row, false, false);
    const QRectF title = cellRect(SongCol::title, row);
    // A 28 px square in window coordinates, centred in the row's height: (40 - 28) / 2 = 6.
    play(row, QRectF(viewport()->mapTo(window(), QPoint(int(title.left() + 8),
                                                       int(title.top() + 6))),
                     QSizeF(28, 28)));
}

void SongTable::mouseMove(QMouseEvent& e) {
    const int row = rowAt(static_cast<int>(e.position().y()));
    // While a row is being moved, hover, cursor and song drags are left alone.
    if (_reorderFrom) {
        _reorderTo = std::clamp(row < 0 ? static_cast<int>(_sorted.size()) - 1 : row, 0,
                                static_cast<int>(_sorted.size()) - 1);
        viewport()->update();
        return;
    }
    if (row != _hover) {
        _hover = row;
        viewport()->update();
    }
    const bool overGrip = reorderMode() && e.position().x() >= viewport()->width() - gripWidth;
    viewport()->setCursor(overGrip ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (_pressAt && (e.buttons() & Qt::LeftButton) &&
        (e.position().toPoint() - *_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        const int from = _pressRow;
        // Cleared before the drag starts, because exec() runs its own event loop and a further
        // move could otherwise start a second drag.
        _pressAt.reset();
        startDrag(from);
    }
}

void SongTable::mouseRelease(QMouseEvent&) {
    _pressAt.reset();
    if (_reorderFrom) {
        const int from = *_reorderFrom;
        const int to = _reorderTo;
        // The move is over before the callback runs, so an owner that hands in new songs from it
        // finds no reorder in progress. Dropping on the starting row calls nothing.
        _reorderFrom.reset();
        viewport()->update();
        if (to != from && to >= 0 && _p.onReorder) _p.onReorder(from, to);
    }
}

// Mouse events are taken here, where their positions are relative to the viewport as rowAt() and
// cellRect() expect. Returning true keeps the base class from handling them again.
bool SongTable::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: mousePress(*static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonDblClick: doubleClick(*static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseMove: mouseMove(*static_cast<QMouseEvent*>(event)); return true;
    case QEvent::MouseButtonRelease: mouseRelease(*static_cast<QMouseEvent*>(event)); return true;
    case QEvent::Leave:
        _hover = -1;
        viewport()->update();
        return true;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
        }
        return true;
    }
    case QEvent::Paint:
        paintRows();
        return true;
    // Everything else, including resizing and the wheel, needs the base class to reach the scroll
    // bars and the event handlers.
    default: return QAbstractScrollArea::viewportEvent(event);
    }
}

void SongTable::paintEvent(QPaintEvent*) { paintRows(); }

void SongTable::updateBars() {
    const bool playing = _player != nullptr && _player->isPlaying() && _player->current() &&
                         std::any_of(_sorted.cbegin(), _sorted.cend(), [this](const Track& t) {
                             return t.id == _player->current()->id;
                         });
    // Rebuilds during playback come through here too. Restarting the clock each time would throw
    // the animation back to its beginning, so it starts only when the timer was idle.
    if (playing && !_bars.isActive()) {
        _barsClock.start();
        _bars.start();
    } else if (!playing) {
        _bars.stop();
    }
}

}  // namespace orlun
