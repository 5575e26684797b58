/*
 * Shows one playlist by discarding the whole content widget and building it again from the store.
 * That happens when the store or library signals a change, when the last export path differs, or
 * when the width crosses 800. rebuild() fills _songs in the playlist's own order, and unlist()
 * uses that list to turn songs back into store positions. The table controller belongs to the page
 * and is kept across rebuilds, while the widget pointers are reset each time. Button callbacks
 * keep the playlist's id and look the playlist up again when they run.
 */
#include "ui/playlists/playlist_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/async.h"
#include "library/media_library.h"
#include "playlists/m3u_export.h"
#include "playlists/playlist_store.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_os.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/small_button.h"
#include "widgets/styled_label.h"
#include "widgets/text_style.h"
#include "sync/base/playlist_change_text.h"
#include "ui/library/center_note.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/sort_button.h"
#include "ui/library/wrap_row.h"
#include "ui/playlists/playlist_actions.h"
#include "ui/playlists/playlist_card.h"
#include "ui/playlists/playlist_cover.h"
#include "ui/playlists/playlist_drop_target.h"
#include "ui/playlists/playlist_pending_mark.h"

namespace orlun {

// Matches by track id, so a song listed twice gives two positions. With shown ids 7, 3, 7, 5 and
// song 7, the loop finds 0 and 2 and the sort turns them into 2, 0.
QList<int> PlaylistView::removalPositions(const QList<Track>& shown, const QList<Track>& songs) {
    QSet<qint64> ids;
    for (const Track& t : songs) ids.insert(t.id);
    QList<int> out;
    for (int i = 0; i < shown.size(); ++i) {
        if (ids.contains(shown[i].id)) out.append(i);
    }
    std::sort(out.begin(), out.end(), std::greater<int>());
    return out;
}

// Optional facts are left out entirely, so the separator never stands next to an empty part. With
// missing = 2, not local only and no export, the line is count · time · 2 missing.
QString PlaylistView::infoText(const QList<Track>& songs, bool localOnly, int missing,
                               const std::optional<QString>& lastExport) {
    QStringList parts{PlaylistCard::countText(int(songs.size())), minutesText(songs)};
    if (localOnly) parts.append(playlistLocalOnlyLabel());
    if (missing > 0) {
        parts.append(dt(QStringLiteral("見つからない曲: ") + QString::number(missing),
                        QString::number(missing) + QStringLiteral(" missing")));
    }
    if (lastExport) {
        parts.append(dt(QStringLiteral("最後にエクスポート: "), QStringLiteral("Last export: ")) +
                     DeskOs::showPath(*lastExport));
    }
    return parts.join(QStringLiteral(" · "));
}

PlaylistView::PlaylistView(PlaylistActions& actions, MediaLibrary* library, QString playlistId, double width,
                           double windowWidth, QWidget* parent)
    : QWidget(parent),
      _actions(actions),
      _library(library),
      _id(std::move(playlistId)),
      _width(width),
      _windowWidth(windowWidth),
      _controller(new SongTableController(nullptr, std::nullopt, std::nullopt, this)) {
    setObjectName(QStringLiteral("playlistView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<PlaylistView> self(this);
    // The drop target reports only hovering here; the flag makes paintEvent() draw the frame. The
    // guard covers a report that arrives after the page is gone.
    new PlaylistDropTarget(this, _id, [self](bool hovering, int) {
        if (!self) return;
        self->_dropHover = hovering;
        self->update();
    });
    connect(&_actions.playlists(), &Observable::changed, this, &PlaylistView::rebuild);
    if (_library) connect(_library, &Observable::changed, this, &PlaylistView::rebuild);
    // Read before the first rebuild(), which puts the value into the facts line.
    _lastExport = lastExport(_actions.prefs(), _id);
    rebuild();
}

// Neither connected signal is relied on to report an export, so the export button's coroutine
// calls this when the export ends. Exporting again to the same path changes nothing shown and
// skips the rebuild.
void PlaylistView::readLastExport() {
    const std::optional<QString> path = lastExport(_actions.prefs(), _id);
    if (path == _lastExport) return;
    _lastExport = path;
    rebuild();
}

// The positions are all computed before the first removal. A removal can make the store signal a
// change and rebuild() refill _songs, but the loop goes on with its finished list.
void PlaylistView::unlist(const QList<Track>& songs) {
    // Positions of the playlist's own order, whatever the table's sort: the store counts
    // them that way, and removing from the end keeps the lower ones valid.
    for (int i : removalPositions(_songs, songs)) _actions.playlists().removeAt(_id, i);
    // The selection still holds the ids of the removed songs, and the controller outlives the
    // table, so it is emptied by hand and its listeners are told.
    _controller->selectedIds().clear();
    _controller->notify();
}

void PlaylistView::paintEvent(QPaintEvent*) {
    if (!_dropHover) return;
    QPainter painter(this);
    painter.setPen(QPen(OrPalette::of(this).accent, 2));
    painter.setBrush(Qt::NoBrush);
    // A 2 wide pen is centred on its path, so insetting by 1 keeps the whole stroke inside the
    // widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// Assumes that what lies beside the page keeps its width. With a window of 1200 and a page of 900,
// beside is 300; at a page width of 700 the window counts as 1000, and crossing 800 causes a
// rebuild. Both old values must be read before _width is overwritten.
void PlaylistView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double beside = _windowWidth - _width;
    const bool bigBefore = _width >= 800;
    _width = event->size().width();
    _windowWidth = _width + beside;
    // There is no table while the playlist is not found.
    if (_table) _table->setWindowWidth(_windowWidth);
    if ((_width >= 800) != bigBefore) rebuild();
}

void PlaylistView::rebuild() {
    // The old content may hold the very widget whose click led here, so it is deleted later, not
    // at once. Hiding it takes it out of the layout's space until then.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    // Reset first because the not-found path returns early, and the accessors would otherwise hand
    // out widgets about to be deleted.
    _table = nullptr;
    _info = nullptr;
    _notFound = nullptr;
    _play = _shuffle = _export = nullptr;
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PlaylistStore& store = _actions.playlists();
    const PlaylistPtr playlist = store.byId(_id);
    if (!playlist) {
        // With no songs left, a late unlist() finds no positions to remove.
        _songs.clear();
        _notFound = new CenterNote(dt(QStringLiteral("このプレイリストは見つかりません"), QStringLiteral("Playlist not found")));
        column->addWidget(_notFound);
        return;
    }
    _songs = store.tracksOf(*playlist);
    const int missing = store.missingCount(*playlist);
    // The limit of 800 must match the one in resizeEvent(), which rebuilds only when that width is
    // crossed.
    const double coverSize = _width >= 800 ? 150 : 120;

    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 20, 24, 14);
    head->setSpacing(20);
    head->addWidget(new PlaylistCover(_songs, coverSize), 0, Qt::AlignBottom);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    text->addWidget(new ElidedLabel(dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlist")), ds(12),
                                    [](const OrPalette& p) { return p.textDim; }));
    auto* name = new ElidedLabel(playlist->name, ds(28).withWeight(800).withHeight(1.4),
                                 [](const OrPalette& p) { return p.text; });
    name->setObjectName(QStringLiteral("playlistName"));
    text->addWidget(name);
    _info = new ElidedLabel(infoText(_songs, store.isLocalOnly(_id), missing, _lastExport), ds(13),
                            [](const OrPalette& p) { return p.textDim; });
    _info->setObjectName(QStringLiteral("playlistInfo"));
    text->addWidget(_info);
    text->addWidget(new PlaylistPendingMark(&_actions.changes(), _id, 13, true), 0, Qt::AlignLeft);
    text->addSpacing(12);

    QPointer<PlaylistView> self(this);
    const QString id = _id;
    PlaylistActions* actions = &_actions;
    // The playlist is looked up at the click, so a rename or edit since the build is respected and
    // a deleted playlist does nothing.
    auto playWith = [self, actions, id](bool shuffled) {
        if (!self) return;
        if (const PlaylistPtr p = actions->playlists().byId(id)) actions->play(self, *p, shuffled);
    };
    _play = new DeskButton(dt(QStringLiteral("再生"), QStringLiteral("Play")), [playWith] { playWith(false); },
                           DeskIcons::play(), true, false, playAccentOf(this));
    _shuffle = new DeskButton(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")),
                              [playWith] { playWith(true); }, DeskIcons::shuffle());
    _play->setEnabled(!_songs.isEmpty());
    _shuffle->setEnabled(!_songs.isEmpty());
    auto* rename = new DeskButton(dt(QStringLiteral("名前を変更"), QStringLiteral("Rename")),
                                  [self, actions, id] {
                                      if (self) startDetached(actions->renamePlaylist(self, id));
                                  },
                                  DeskIcons::edit());
    _export = new DeskButton(dt(QStringLiteral("m3u8 にエクスポート"), QStringLiteral("Export m3u8")), {},
                             DeskIcons::exp());
    _export->setObjectName(QStringLiteral("exportButton"));
    _export->setOnTap([self, actions, id] {
        if (!self) return;
        // The coroutine takes its data as parameters, which are copied into its frame. Captures
        // would live in the temporary lambda, which is gone after the first suspension. The page
        // can close while the export waits, so the view is tested again before it is used.
        startDetached([](QPointer<PlaylistView> view, PlaylistActions* a, QString pid) -> QCoro::Task<> {
            auto exporting = a->exportPlaylist(view, pid);
            co_await std::move(exporting);
            if (view) view->readLastExport();
        }(self, actions, id));
    });
    auto* more = new SmallButton(QString(), DeskIcons::more(), QString(), [self, actions, id](QPointF at) {
        if (!self) return;
        if (const PlaylistPtr p = actions->playlists().byId(id)) showDeskMenu(self, at, actions->menu(self, *p));
    });
    auto* sort = new SortButton(_controller, true);
    text->addWidget(new WrapRow({_play, _shuffle, rename, _export, more, sort}, 8));
    head->addLayout(text, 1);
    column->addLayout(head);

    SongTableParams params;
    params.tracks = _songs;
    params.controller = _controller;
    // The table is given the window's width, not the page's, in line with the setWindowWidth()
    // call in resizeEvent().
    params.width = _windowWidth;
    params.playLabel = PlaylistActions::playLabel();
    params.playName = playlist->name;
    params.inAlbum = false;
    params.emptyText = dt(QStringLiteral("曲をここにドラッグすると追加できます"), QStringLiteral("Drag songs here to add them"));
    params.onRemove = [self](const QList<Track>& songs) {
        if (self) self->unlist(songs);
    };
    // Row numbers go to the store unchanged. The callback needs only the actions and the id, so it
    // does not depend on the page.
    params.onReorder = [actions, id](int from, int to) { actions->playlists().move(id, from, to); };
    // The entry keeps its own copy of the songs, because it runs after this call has returned and
    // the reference may no longer hold.
    params.extraMenuItems = [self](const QList<Track>& songs, int) {
        QList<DeskMenuItem> items{DeskMenuItem::sep()};
        items.append(DeskMenuItem::entry(dt(QStringLiteral("プレイリストから削除"), QStringLiteral("Remove from playlist")),
                                         [self, songs] {
                                             if (self) self->unlist(songs);
                                         },
                                         DeskIcons::x()));
        return items;
    };
    _table = new SongTable(params);
    column->addWidget(_table, 1);
}

}  // namespace orlun
