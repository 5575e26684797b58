/*
 * Stacks a heading, a card grid and an export note, and refreshes them from the playlist store.
 * The heading is made once in the constructor and the note once in the first rebuild; later
 * rebuilds change only their text. The grid is replaced each time, with its scroll offset carried
 * over. The buttons and the import card start detached flows and do not refresh the screen
 * themselves; the store's or library's change signal does that.
 */
#include "ui/playlists/playlists_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "settings/desktop_prefs.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/main_head.h"
#include "widgets/or_palette.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "ui/playlists/import_card.h"
#include "ui/playlists/playlist_actions.h"
#include "ui/playlists/playlist_card.h"

namespace orlun {

CardGridMetrics PlaylistsView::metrics() {
    CardGridMetrics m;
    m.gapX = 16;
    m.gapY = 18;
    m.extra = 64;
    m.left = 20;
    m.right = 20;
    m.top = 4;
    m.bottom = 12;
    return m;
}

QString PlaylistsView::countText(int n) {
    return dt(QString::number(n) + QStringLiteral(" 個"), QString::number(n));
}

// The folder is used only when the switch is on; the off text ignores it, so callers may pass an
// empty one.
QString PlaylistsView::exportNote(bool on, const QString& folder) {
    if (on) {
        return dt(QStringLiteral("自動エクスポート: オン（") + folder + QStringLiteral("）"),
                  QStringLiteral("Auto export: on (") + folder + QStringLiteral(")"));
    }
    return dt(QStringLiteral("自動エクスポート: オフ（設定でオンにできます）"),
              QStringLiteral("Auto export: off (turn it on in Settings)"));
}

PlaylistsView::PlaylistsView(PlaylistActions& actions, MediaLibrary* library, double width, QWidget* parent)
    : QWidget(parent), _actions(actions), _library(library), _width(width) {
    setObjectName(QStringLiteral("playlistsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<PlaylistsView> self(this);
    auto* create = new DeskButton(dt(QStringLiteral("新しいプレイリスト"), QStringLiteral("New playlist")),
                                  [self] {
                                      if (self) startDetached(self->_actions.newPlaylist(self));
                                  },
                                  DeskIcons::plus(), true, true);
    create->setObjectName(QStringLiteral("newPlaylistButton"));
    auto* import = new DeskButton(dt(QStringLiteral("m3u8 をインポート"), QStringLiteral("Import m3u8")),
                                  [self] {
                                      if (self) startDetached(self->_actions.importPlaylist(self));
                                  },
                                  DeskIcons::imp(), false, true);
    import->setObjectName(QStringLiteral("importButton"));
    // Must exist before rebuild() runs, which sets the subtitle on it without a test.
    _head = new MainHead(dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists")), QString(), {create, import});
    layout->addWidget(_head);
    connect(&_actions.playlists(), &Observable::changed, this, &PlaylistsView::rebuild);
    // Without a library the screen follows the playlist store alone.
    if (_library) connect(_library, &Observable::changed, this, &PlaylistsView::rebuild);
    rebuild();
}

void PlaylistsView::rebuild() {
    const QList<PlaylistPtr> lists = _actions.playlists().playlists();
    _head->setSubtitle(countText(int(lists.size())));
    // The offset is taken from the old grid before it is dropped and given to the new one, so a
    // change in the store does not throw the user back to the top. The first build starts at 0.
    int offset = 0;
    if (_grid) {
        offset = _grid->offset();
        _grid->hide();
        _grid->deleteLater();
    }
    QPointer<PlaylistsView> self(this);
    PlaylistActions* actions = &_actions;
    // One tile more than there are playlists: with 3 playlists the grid has 4 tiles, indexes 0 to
    // 2 are playlist cards and 3 is the import card. The builder keeps its own copy of the list,
    // so its indexes fit the tile count even if the store has changed by the time a tile is built.
    _grid = new CardGrid(int(lists.size()) + 1, minCard(_width), metrics(),
                         [self, actions, lists](int index, double width) -> QWidget* {
                             if (index >= lists.size()) {
                                 return new ImportCard(width, [self, actions] {
                                     if (self) startDetached(actions->importPlaylist(self));
                                 });
                             }
                             const Playlist& p = *lists[index];
                             return new PlaylistCard(*actions, p, actions->playlists().tracksOf(p), width);
                         });
    _grid->setObjectName(QStringLiteral("playlistGrid"));
    _grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _grid->setStartOffset(offset);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Index 1 is the place right below the heading. The old grid may still be in the layout,
    // hidden and awaiting deletion, and the note stays last.
    layout->insertWidget(1, _grid, 1);
    DesktopPrefs* prefs = _actions.desktopPrefs();
    // Without preferences the export counts as off, and the export folder is asked for only when
    // it is on.
    const bool on = prefs && prefs->autoExportM3u();
    const QString text = exportNote(on, on ? DeskOs::showPath(_actions.exportDir()) : QString());
    // Made after the grid has been inserted, so that appending it puts it at the bottom. Later
    // rebuilds must not append a second one.
    if (!_note) {
        _note = styledLabel(text, ds(12), OrPalette::of(this).textDim, this);
        _note->setObjectName(QStringLiteral("exportNote"));
        // The text contains a folder path; plain text keeps characters such as < and & from being
        // read as markup.
        _note->setTextFormat(Qt::PlainText);
        _note->setContentsMargins(20, 6, 20, 12);
        layout->addWidget(_note);
    } else {
        _note->setText(text);
    }
}

}  // namespace orlun
