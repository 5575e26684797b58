#include "ui/library/album_view.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "widgets/app_scope.h"
#include "widgets/back_link.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/small_button.h"
#include "ui/library/album_card.h"
#include "ui/library/center_note.h"
#include "ui/library/clamped_text.h"
#include "ui/library/cover_box.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/track_menu.h"
#include "ui/library/wrap_row.h"
#include "ui/library/format_of.h"

namespace orlun {

std::optional<Album> AlbumView::findAlbum(const QList<Album>& albums, const QString& albumId) {
    bool ok = false;
    const qint64 key = albumId.toLongLong(&ok);
    if (!ok) return std::nullopt;
    for (const Album& a : albums) {
        if (a.key == key) return a;
    }
    return std::nullopt;
}

QString AlbumView::infoText(const Album& album) {
    QStringList parts{album.artist};
    if (album.year > 0) parts.append(QString::number(album.year));
    parts.append(songsText(album.tracks.size()));
    parts.append(minutesText(album.tracks));
    QStringList formats;
    for (const Track& t : album.tracks) {
        const QString f = formatOf(t);
        if (!f.isEmpty() && !formats.contains(f)) formats.append(f);
    }
    if (!formats.isEmpty()) {
        parts.append(formats.join(dt(QStringLiteral("・"), QStringLiteral(" · "))));
    }
    return parts.join(QStringLiteral(" · "));
}

AlbumView::AlbumView(QString albumId, double width, double windowWidth, QWidget* parent)
    : QWidget(parent), _albumId(std::move(albumId)), _width(width), _windowWidth(windowWidth) {
    setObjectName(QStringLiteral("albumView"));
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    _controller = new SongTableController(nullptr, std::nullopt, std::nullopt, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_library) connect(_library, &Observable::changed, this, &AlbumView::rebuild);
    rebuild();
}

void AlbumView::back() {
    DeskNavScope::backOr(this, DeskSection::albums);
}

void AlbumView::play(bool shuffled) {
    if (!_album) return;
    DeskPlayOptions options;
    options.label = AlbumCard::kPlayLabel;
    options.name = _album->title;
    options.shuffled = shuffled;
    DeskNavScope::play(this, _album->tracks, 0, options);
}

void AlbumView::openAddMenu(QPointF windowPos) {
    if (!_album) return;
    QPointer<QWidget> self(this);
    const QList<Track> tracks = _album->tracks;
    QList<DeskMenuItem> items;
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("新しいプレイリスト…"), QStringLiteral("New playlist…")),
        [self, tracks] {
            if (self) addToPlaylist(self, tracks, std::nullopt);
        },
        DeskIcons::plus()));
    auto* app = findScope<AppScope>(this);
    const PlaylistStore* store = app != nullptr ? app->services()->playlists : nullptr;
    if (store != nullptr && !store->playlists().isEmpty()) {
        items.append(DeskMenuItem::sep());
        for (const auto& pl : store->playlists()) {
            const QString id = pl->id;
            items.append(DeskMenuItem::entry(
                pl->name,
                [self, tracks, id] {
                    if (self) addToPlaylist(self, tracks, id);
                },
                DeskIcons::list()));
        }
    }
    showDeskMenu(this, windowPos, items);
}

void AlbumView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window is wider than the content by what the side menu and right panel take.
    const double beside = _windowWidth - _width;
    const bool bigBefore = _width >= 800;
    _width = event->size().width();
    _windowWidth = _width + beside;
    if (_table != nullptr) _table->setWindowWidth(_windowWidth);
    if ((_width >= 800) != bigBefore) rebuild();
}

void AlbumView::rebuild() {
    _album = findAlbum(_library ? _library->albums() : QList<Album>(), _albumId);
    if (_content != nullptr) {
        _content->hide();
        _content->deleteLater();
    }
    _table = nullptr;
    _cover = nullptr;
    _title = nullptr;
    _info = nullptr;
    _notFound = nullptr;
    _add = nullptr;
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_album) {
        _notFound = new CenterNote(dt(QStringLiteral("このアルバムは見つかりません"), QStringLiteral("Album not found")));
        column->addWidget(_notFound);
        return;
    }
    const Album& album = *_album;
    const OrPalette& palette = OrPalette::of(this);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 20, 24, 14);
    head->setSpacing(22);
    _cover = new CoverBox(album.tracks.isEmpty() ? std::nullopt : std::optional<Track>(album.tracks.first()),
                          _width >= 800 ? 180 : 140, CoverLook{14, false, true});
    auto* shadow = new QGraphicsDropShadowEffect(_cover);
    shadow->setOffset(0, 14);
    shadow->setBlurRadius(palette.isDark ? 40 : 34);
    shadow->setColor(palette.isDark ? QColor(0xFF, 0x8C, 0x50, 0x40) : QColor(0x3C, 0x50, 0x96, 0x40));
    _cover->setGraphicsEffect(shadow);
    head->addWidget(_cover, 0, Qt::AlignBottom);

    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    QPointer<AlbumView> self(this);
    text->addWidget(new BackLink(dt(QStringLiteral("アルバム"), QStringLiteral("Albums")), [self] {
                        if (self) self->back();
                    }),
                    0, Qt::AlignLeft);
    _title = new ClampedText(album.title, ds(28).withWeight(800).withHeight(1.4), 2);
    text->addWidget(_title);
    _info = new ElidedLabel(infoText(album), ds(14), [](const OrPalette& p) { return p.textDim; });
    text->addWidget(_info);
    text->addSpacing(12);
    auto* playButton = new DeskButton(dt(QStringLiteral("再生"), QStringLiteral("Play")),
                                      [self] {
                                          if (self) self->play(false);
                                      },
                                      DeskIcons::play(), true, false, playAccentOf(this));
    auto* shuffle = new DeskButton(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")),
                                   [self] {
                                       if (self) self->play(true);
                                   },
                                   DeskIcons::shuffle());
    _add = new DeskButton(dt(QStringLiteral("プレイリストに追加"), QStringLiteral("Add to playlist")), {},
                          DeskIcons::plus());
    DeskButton* add = _add;
    _add->setOnTap([self, add] {
        if (self) self->openAddMenu(menuPointBelow(add));
    });
    auto* more = new SmallButton(QString(), DeskIcons::more(), QString(), [self](QPointF at) {
        if (!self || !self->_album) return;
        TrackMenuArgs args;
        args.position = at;
        args.playLabel = AlbumCard::kPlayLabel;
        args.list = self->_album->tracks;
        args.tracks = self->_album->tracks;
        args.playName = self->_album->title;
        args.showAlbum = false;
        showTrackMenu(self, args);
    });
    text->addWidget(new WrapRow({playButton, shuffle, _add, more}, 8));
    head->addLayout(text, 1);
    column->addLayout(head);

    SongTableParams params;
    params.tracks = album.tracks;
    params.controller = _controller;
    params.width = _windowWidth;
    params.playLabel = AlbumCard::kPlayLabel;
    params.playName = album.title;
    params.inAlbum = true;
    _table = new SongTable(params);
    column->addWidget(_table, 1);
}

}  // namespace orlun
