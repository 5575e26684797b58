/*
 * Fills the hooks of CollectionScreen for a single album. lookUp() finds the album by its key and
 * keeps a copy of it and of its songs, which the title, the facts, the song table and the menus
 * then read. name(), facts() and makeTitle() dereference the album unchecked, so they need a
 * lookUp() that returned true.
 */
#include "ui/library/album_view.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "widgets/app_scope.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/small_button.h"
#include "widgets/text_style.h"
#include "ui/library/album_card.h"
#include "ui/library/clamped_text.h"
#include "ui/library/cover_box.h"
#include "ui/library/format_of.h"
#include "ui/library/song_filter.h"
#include "ui/library/track_menu.h"
#include "ui/library/wrap_row.h"

namespace orlun {
namespace {

const CollectionScreen::Look& albumLook() {
    static const CollectionScreen::Look look{.objectName = QStringLiteral("albumView"),
                                             .list = DeskSection::albums,
                                             .firstSort = std::nullopt,
                                             .headBottom = 14,
                                             .coverSide = 180,
                                             .smallCoverSide = 140,
                                             .cover = CoverLook{14, false, true},
                                             .inAlbum = true};
    return look;
}

}  // namespace

std::optional<Album> AlbumView::findAlbum(const QList<Album>& albums, const QString& albumId) {
    bool ok = false;
    const qint64 key = albumId.toLongLong(&ok);
    // An id that is not a decimal number, such as "abc" or an empty one, finds nothing rather than
    // matching key 0.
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
        // Each format is listed once, in the order of its first song: FLAC, MP3, FLAC gives FLAC,
        // then MP3. Songs without a known format add nothing.
        if (!f.isEmpty() && !formats.contains(f)) formats.append(f);
    }
    if (!formats.isEmpty()) {
        parts.append(formats.join(dt(QStringLiteral("・"), QStringLiteral(" · "))));
    }
    return parts.join(QStringLiteral(" · "));
}

AlbumView::AlbumView(QString albumId, double width, double windowWidth, QWidget* parent)
    : CollectionScreen(albumLook(), width, windowWidth, parent), _albumId(std::move(albumId)) {
    // Called in this body because by now _albumId is set and virtual calls reach the overrides of
    // AlbumView; neither is true while the base constructor runs.
    follow();
}

bool AlbumView::lookUp() {
    // Without a library the search runs on an empty list and ends as "not found".
    _album = findAlbum(library() ? library()->albums() : QList<Album>(), _albumId);
    _songs = _album ? _album->tracks.toList() : QList<Track>();
    // Forgets the widgets of the previous content; makeTitle() and addButtons() set the pointers
    // again. If the album is gone, titleText() and addButton() return null instead of an old
    // widget.
    _title = nullptr;
    _add = nullptr;
    return _album.has_value();
}

QString AlbumView::notFoundText() const {
    return dt(QStringLiteral("このアルバムは見つかりません"), QStringLiteral("Album not found"));
}

QString AlbumView::backText() const { return dt(QStringLiteral("アルバム"), QStringLiteral("Albums")); }

QString AlbumView::playLabel() const { return AlbumCard::kPlayLabel; }

QWidget* AlbumView::makeTitle() {
    _title = new ClampedText(_album->title, ds(28).withWeight(800).withHeight(1.4), 2);
    return _title;
}

void AlbumView::dressCover(CoverBox* cover) {
    const OrPalette& palette = OrPalette::of(this);
    auto* shadow = new QGraphicsDropShadowEffect(cover);
    shadow->setOffset(0, 14);
    shadow->setBlurRadius(palette.isDark ? 40 : 34);
    shadow->setColor(palette.isDark ? QColor(0xFF, 0x8C, 0x50, 0x40) : QColor(0x3C, 0x50, 0x96, 0x40));
    // The cover takes ownership of the effect and deletes it.
    cover->setGraphicsEffect(shadow);
}

void AlbumView::addButtons(QVBoxLayout* text, DeskButton* play, DeskButton* shuffle) {
    QPointer<AlbumView> self(this);
    _add = new DeskButton(dt(QStringLiteral("プレイリストに追加"), QStringLiteral("Add to playlist")), {},
                          DeskIcons::plus());
    // The callback captures this local pointer, not the member, because lookUp() resets _add while
    // the callback belongs to this one button.
    DeskButton* add = _add;
    _add->setOnTap([self, add] {
        if (self) self->openAddMenu(menuPointBelow(add));
    });
    auto* more = new SmallButton(QString(), DeskIcons::more(), QString(), [self](QPointF at) {
        if (self) self->openTrackMenu(at);
    });
    text->addWidget(new WrapRow({play, shuffle, _add, more}, 8));
}

// Opens the track menu for the whole album: the list and the chosen tracks are the same songs.
void AlbumView::openTrackMenu(QPointF windowPos) {
    if (!_album) return;
    TrackMenuArgs args;
    args.position = windowPos;
    args.playLabel = AlbumCard::kPlayLabel;
    args.list = _songs;
    args.tracks = _songs;
    args.playName = _album->title;
    args.showAlbum = false;
    showTrackMenu(this, args);
}

void AlbumView::openAddMenu(QPointF windowPos) {
    if (!_album) return;
    // The menu entries can run later, when this screen may be gone, so each one checks this guard
    // first.
    QPointer<QWidget> self(this);
    // A copy, so the entries add the songs the menu was opened for even if lookUp() replaces
    // _songs meanwhile. QList shares its data, which keeps the copy cheap.
    const QList<Track> tracks = _songs;
    QList<DeskMenuItem> items;
    items.append(DeskMenuItem::entry(
        dt(QStringLiteral("新しいプレイリスト…"), QStringLiteral("New playlist…")),
        [self, tracks] {
            // No playlist id stands for a new playlist; the entries below pass the id of an
            // existing one.
            if (self) addToPlaylist(self, tracks, std::nullopt);
        },
        DeskIcons::plus()));
    auto* app = findScope<AppScope>(this);
    // Without an app scope or a store, or with no playlists yet, the menu holds just the "New
    // playlist…" entry and no separator.
    const PlaylistStore* store = app != nullptr ? app->services()->playlists : nullptr;
    if (store != nullptr && !store->playlists().isEmpty()) {
        items.append(DeskMenuItem::sep());
        for (const auto& pl : store->playlists()) {
            // Captured by value, as the loop's reference to the playlist must not be used after
            // this function returns.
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

}  // namespace orlun
