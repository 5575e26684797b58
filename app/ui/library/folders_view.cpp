/*
 * Shows the folder tree beside the songs of the selected folder, and swaps both for the scan's
 * progress while the library is not ready. Library changes, width changes, selecting and
 * collapsing end in rebuild(), which brings the tree, the rows and the song table in line with the
 * library, _selected and _collapsed. The tree is reused while its inputs are unchanged, but the
 * rows are made anew each time. Adding a folder writes the list through FolderLibrary and does not
 * rebuild the view itself.
 */
#include "ui/library/folders_view.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/async.h"
#include "core/path_key.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "widgets/desk_button.h"
#include "widgets/desk_colors.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/main_head.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/library/folder_tree_row.h"
#include "ui/library/loading_walk.h"

namespace orlun {

namespace {

QString grouped(int n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Commas go in from the right so that the positions still to come stay valid: 1234567 gets one
    // at 4, then one at 1, giving 1,234,567. Three digits start at 0 and get none.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// The left pane: rows over a divider line on its right edge.
class FolderPane : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(width() - 1, 0, 1, height()), OrPalette::of(this).border);
    }
};

}  // namespace

FoldersView::Hooks& FoldersView::hooks() {
    static Hooks h;
    return h;
}

QString FoldersView::songsText(int n) {
    return dt(grouped(n) + QStringLiteral(" 曲"),
              n == 1 ? QStringLiteral("1 song") : grouped(n) + QStringLiteral(" songs"));
}

FoldersView::FoldersView(MediaLibrary* library, FolderLibrary* folders, const WalkBarMaker& makeBar,
                         QWidget* parent)
    : QWidget(parent), _library(library), _folders(folders) {
    if (!makeBar) throw std::invalid_argument("FoldersView needs the walking bar's maker");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<FoldersView> self(this);
    auto* add = new DeskButton(
        dt(QStringLiteral("音楽フォルダを追加"), QStringLiteral("Add music folder")),
        [self] {
            if (self) startDetached(self->addMusicFolder());
        },
        DeskIcons::plus(), false, true);
    auto* rescan = new DeskButton(
        dt(QStringLiteral("再スキャン"), QStringLiteral("Rescan")),
        [self] {
            if (self && self->_library) startDetached(self->_library->reload());
        },
        DeskIcons::sync(), false, true);
    _head = new MainHead(dt(QStringLiteral("フォルダ"), QStringLiteral("Folders")), subtitle(),
                         {add, rescan});
    layout->addWidget(_head);

    _browse = new QWidget;
    auto* body = new QHBoxLayout(_browse);
    body->setContentsMargins(12, 0, 0, 0);
    body->setSpacing(0);
    _pane = new FolderPane;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    _rowsLayout = new QVBoxLayout(list);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    // The stretch stays below the rows, which are inserted ahead of it, and holds a short tree at
    // the top.
    _rowsLayout->addStretch(1);
    scroll->setWidget(list);
    auto* paneLayout = new QVBoxLayout(_pane);
    paneLayout->setContentsMargins(0, 0, 8, 0);
    paneLayout->addWidget(scroll);
    body->addWidget(_pane);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    _trail = new ElidedLabel(QString(), ds(12), [](const OrPalette& p) { return p.textDim; });
    _trail->setContentsMargins(16, 2, 16, 6);
    right->addWidget(_trail);
    // The hook is read once per view, so it has to be filled before the view is built for the song
    // table to appear.
    if (hooks().createSongTable) {
        _table = hooks().createSongTable(this);
        right->addWidget(_table, 1);
    } else {
        right->addStretch(1);
    }
    body->addLayout(right, 1);
    _loading = new LoadingWalk(folders, makeBar);
    _stack = new QStackedLayout;
    _stack->addWidget(_browse);
    _stack->addWidget(_loading);
    layout->addLayout(_stack, 1);

    if (_library) connect(_library, &MediaLibrary::changed, this, [this] { rebuild(); });
    // This comes last because rebuild() uses the head, the stack, the pane and the trail without
    // null checks.
    rebuild();
}

void FoldersView::setWidths(double width, double windowWidth) {
    _width = width;
    _windowWidth = windowWidth;
    rebuild();
}

void FoldersView::followWidths(double mainWidth, double windowWidth) {
    // setWidths() rebuilds rows and songs even for equal widths, so repeated reports of the same
    // size are dropped here.
    if (mainWidth != _width || windowWidth != _windowWidth) setWidths(mainWidth, windowWidth);
}

bool FoldersView::reading() const { return _library && _library->status() != LibraryStatus::ready; }

QString FoldersView::subtitle() const {
    const int n = _folders ? int(_folders->musicDirs().size()) : 0;
    return dt(QStringLiteral("音楽フォルダ %1 個（設定で変更できます）").arg(n),
              enN(n, QStringLiteral("music folder")) + QStringLiteral(" (change in Settings)"));
}

void FoldersView::rebuild() {
    const QList<Track> tracks = _library ? _library->tracks() : QList<Track>();
    const QStringList scanDirs = _folders ? _folders->scanDirs() : QStringList();
    // isSharedWith() compares the lists' storage, not their contents, so the check is cheap for a
    // long library, and an equal list in new storage still gives a new tree. The memo copies keep
    // the old storage alive, so a new list cannot turn up at its address and pass for it.
    if (!_memoValid || !tracks.isSharedWith(_memoTracks) ||
        !scanDirs.isSharedWith(_memoScanDirs)) {
        QStringList paths;
        paths.reserve(tracks.size());
        for (const Track& t : tracks) paths.append(t.path);
        _tree = buildFolderTree(songFolders(paths, scanDirs));
        _memoTracks = tracks;
        _memoScanDirs = scanDirs;
        _memoValid = true;
    }
    // An unset selection gets the first root. A selected folder that has left the tree stays
    // selected, and trailText() then shows its bare path.
    if (!_selected && !_tree.empty()) _selected = _tree.front()->path;
    _head->setSubtitle(subtitle());
    _stack->setCurrentWidget(reading() ? static_cast<QWidget*>(_loading) : _browse);
    _pane->setFixedWidth(leftPaneWidth());
    rebuildRows();
    showSelection();
}

void FoldersView::rebuildRows() {
    // A row's own click may have led here through select() or toggle(), so the rows are hidden now
    // and deleted once control is back in the event loop. Deleting them at once would free the
    // callback that is still running.
    for (FolderTreeRow* row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    const QColor tint = DeskColors::of(this).selected;
    QPointer<FoldersView> self(this);
    int at = 0;
    for (const FolderRowRef& r : visibleFolderRows(_tree, _collapsed)) {
        FolderTreeRow::Data data;
        data.name = r.node->name;
        data.depth = r.depth;
        data.count = songsText(r.node->allCount());
        if (!r.node->children.empty()) data.expanded = !_collapsed.contains(r.node->path);
        data.selected = _selected && r.node->path == *_selected;
        data.selectedColor = tint;
        const QString path = r.node->path;
        data.onTap = [self, path] {
            if (self) self->select(path);
        };
        data.onToggle = [self, path] {
            if (self) self->toggle(path);
        };
        auto* row = new FolderTreeRow(std::move(data));
        _rowsLayout->insertWidget(at++, row);
        _rows.append(row);
    }
}

QList<Track> FoldersView::shownSongs() const {
    QList<Track> out;
    if (!_selected || !_library) return out;
    // Filtering the library's list instead of collecting the nodes' ids keeps the songs in the
    // library's order.
    for (const Track& t : _library->tracks()) {
        if (isInFolder(t.path, *_selected)) out.append(t);
    }
    return out;
}

QString FoldersView::trailText() const {
    if (!_selected) return {};
    const QStringList trail = folderTrail(_tree, *_selected);
    return trail.isEmpty() ? *_selected : trail.join(QStringLiteral(" › "));
}

void FoldersView::showSelection() {
    const QString trail = trailText();
    _trail->setText(trail);
    if (_table && hooks().showSongs) {
        // With the default widths, 1200 for the window and 1000 for the content, the pane is 300
        // and the table is told 864.
        hooks().showSongs(_table, shownSongs(), trail, _windowWidth - leftPaneWidth() - 36);
    }
}

void FoldersView::select(const QString& path) {
    _selected = path;
    rebuild();
}

void FoldersView::toggle(const QString& path) {
    if (_collapsed.contains(path)) {
        _collapsed.remove(path);
    } else {
        _collapsed.insert(path);
    }
    rebuild();
}

// Asks for a folder, puts it to the confirm hook if there is one and appends it to the music
// folders. The view may be destroyed during a wait, so self is checked after each answer; no
// folder, a hidden view after the choice, or a refusal ends it without a change.
QCoro::Task<> FoldersView::addMusicFolder() {
    QPointer<FoldersView> self(this);
    // Local copies keep the callables alive while their tasks are suspended, even if the hooks are
    // replaced meanwhile.
    auto pick = hooks().pickFolder;
    auto confirm = hooks().confirmBroadMusicDir;
    if (!pick || !_folders) co_return;
    auto picking = pick(dt(QStringLiteral("音楽フォルダを選択"),
                           QStringLiteral("Choose a music folder")));
    const std::optional<QString> folder = co_await std::move(picking);
    if (!folder || !self || !self->isVisible()) co_return;
    if (confirm) {
        auto asking = confirm(self, *folder);
        const bool yes = co_await std::move(asking);
        if (!yes || !self || !self->_folders) co_return;
    } else if (DeskOs::isTooBroadMusicDir(*folder)) {
        co_return;  // nobody to ask: a volume or the home folder is not taken
    }
    // The list is read after the questions, so a change made while a dialog was open is not
    // overwritten with an older list.
    QStringList dirs = self->_folders->musicDirs();
    dirs.append(*folder);
    auto setting = self->_folders->setDirs(dirs);
    co_await std::move(setting);
}

}  // namespace orlun
