/*
 * Reuses a pool of row widgets that grows but never shrinks: the first _count entries of _rows are
 * shown, the others stay hidden. setRows() hands looks to the rows by position and passes place()
 * the first index whose position may have changed, so the rows above it are not laid out again.
 * The callbacks report a position, so an index refers to the looks of the latest setRows() call.
 */
#include "ui/sync/sync_selection_row_list.h"

#include <QResizeEvent>

namespace orlun {

namespace {

QString nameOf(SyncSelectionRowLook::Kind kind) {
    switch (kind) {
        case SyncSelectionRowLook::Kind::playlist: return QStringLiteral("playlistRow");
        case SyncSelectionRowLook::Kind::group: return QStringLiteral("groupRow");
        case SyncSelectionRowLook::Kind::folder: break;
    }
    return QStringLiteral("folderRow");
}

}  // namespace

SyncSelectionRowList::SyncSelectionRowList(CoverArt* covers, std::function<void(int)> onTick,
                                           std::function<void(int)> onArrow, QWidget* parent)
    : QWidget(parent), _covers(covers), _onTick(std::move(onTick)), _onArrow(std::move(onArrow)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void SyncSelectionRowList::setRows(std::vector<SyncSelectionRowLook> looks, std::shared_ptr<const void> kept) {
    const int count = int(looks.size());
    // The first row whose place may move: one that changes its height or is new.
    int from = count;
    for (int i = 0; i < count; ++i) {
        SyncSelectionRowLook& look = looks[size_t(i)];
        const QString name = nameOf(look.kind);
        if (size_t(i) == _rows.size()) {
            // Capturing i is enough because a row never changes its place in _rows. The list is
            // the row's parent, so Qt deletes the row with it.
            auto* row = new SyncSelectionRow(
                std::move(look), _covers, [this, i] { if (_onTick) _onTick(i); },
                [this, i] { if (_onArrow) _onArrow(i); }, this);
            row->setObjectName(name);
            _rows.push_back(row);
            from = std::min(from, i);
            continue;
        }
        SyncSelectionRow* row = _rows[size_t(i)];
        const int height = row->height();
        row->setLook(std::move(look));
        if (row->objectName() != name) row->setObjectName(name);
        // _count is still the old count here. With five rows made and three shown, a call with
        // four looks finds row 3 hidden, so placing starts there and shows it again.
        if (i >= _count || row->height() != height) from = std::min(from, i);
    }
    for (int i = count; i < _count; ++i) _rows[size_t(i)]->hide();
    // The old data is let go only after the shown rows have taken their new looks, so their covers
    // do not point into freed data.
    _kept = std::move(kept);
    _count = count;
    place(from);
}

void SyncSelectionRowList::place(int from) {
    int y = 0;
    // When rows were only taken away, `from` equals the count: this loop adds up the whole height
    // and the next one does nothing.
    for (int i = 0; i < from && i < _count; ++i) y += _rows[size_t(i)]->height();
    for (int i = from; i < _count; ++i) {
        SyncSelectionRow* row = _rows[size_t(i)];
        row->setGeometry(0, y, width(), row->height());
        if (row->isHidden()) row->show();
        y += row->height();
    }
    if (y != _height || height() != y) {
        _height = y;
        setFixedHeight(y);
        updateGeometry();
    }
}

QSize SyncSelectionRowList::sizeHint() const { return {400, _height}; }

void SyncSelectionRowList::resizeEvent(QResizeEvent* event) {
    // Changes of height alone, such as those place() makes, need no work. Hidden rows are skipped
    // because place() gives them the current width when they are shown again.
    if (event->size().width() == event->oldSize().width()) return;
    for (int i = 0; i < _count; ++i) _rows[size_t(i)]->resize(width(), _rows[size_t(i)]->height());
}

}  // namespace orlun
