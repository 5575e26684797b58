/*
 * Supplies the artist-specific parts of a CollectionScreen. lookUp resolves the stored name
 * against the library and refreshes the artist, songs and albums together, and the title, facts
 * and album strip then read those members. The static helpers work only on their arguments and
 * hold no screen state.
 */
#include "ui/library/artist_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "library/media_library.h"
#include "widgets/desk_button.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"
#include "ui/library/album_card.h"
#include "ui/library/artist_card.h"
#include "ui/library/song_filter.h"

namespace orlun {
namespace {

const CollectionScreen::Look& artistLook() {
    static const CollectionScreen::Look look{.objectName = QStringLiteral("artistView"),
                                             .list = DeskSection::artists,
                                             .firstSort = SongCol::album,
                                             .headBottom = 10,
                                             .coverSide = 140,
                                             .smallCoverSide = 110,
                                             .cover = CoverLook{0, true, false},
                                             .inAlbum = false};
    return look;
}

}  // namespace

// The first exact match wins, and the artist is returned as a copy that no longer depends on the
// list passed in.
std::optional<Artist> ArtistView::findArtist(const QList<Artist>& artists, const QString& name) {
    for (const Artist& a : artists) {
        if (a.name == name) return a;
    }
    return std::nullopt;
}

// Matches by album id rather than by name: the ids of the artist's tracks go into a set, and each
// library album whose key is in it is taken once, however many of its songs are the artist's.
QList<Album> ArtistView::albumsOf(const Artist& artist, const QList<Album>& albums) {
    QSet<qint64> ids;
    for (const Track& t : artist.tracks) ids.insert(t.albumId);
    QList<Album> out;
    for (const Album& a : albums) {
        if (ids.contains(a.key)) out.append(a);
    }
    // A stable sort leaves albums of the same year in the order the library gave them.
    std::stable_sort(out.begin(), out.end(), [](const Album& x, const Album& y) { return x.year > y.year; });
    return out;
}

QString ArtistView::infoText(const Artist& artist) {
    const int albums = artist.albumCount();
    const QString rest = songsText(artist.tracks.size()) + QStringLiteral(" · ") + minutesText(artist.tracks);
    return dt(QString::number(albums) + QStringLiteral(" 枚 · ") + rest,
              enN(albums, QStringLiteral("album")) + QStringLiteral(" · ") + rest);
}

ArtistView::ArtistView(QString artistId, double width, double windowWidth, QWidget* parent)
    : CollectionScreen(artistLook(), width, windowWidth, parent), _artistId(std::move(artistId)) {
    // Called from this body because by now _artistId is set and this class's overrides are in
    // force, which they are not while the base constructor runs.
    follow();
}

// An artist can be found only in a list that came from the library, so library() is not null where
// its albums are read. With no match the songs and albums become empty too, leaving nothing from
// an earlier lookup.
bool ArtistView::lookUp() {
    _artist = findArtist(library() ? library()->artists() : QList<Artist>(), _artistId);
    _songs = _artist ? _artist->tracks.toList() : QList<Track>();
    _albums = _artist ? albumsOf(*_artist, library()->albums()) : QList<Album>();
    // Cleared here because addBeforeTable returns early for fewer than two albums and would
    // otherwise leave the pointer to an earlier strip.
    _strip = nullptr;
    return _artist.has_value();
}

QString ArtistView::notFoundText() const {
    return dt(QStringLiteral("このアーティストは見つかりません"), QStringLiteral("Artist not found"));
}

QString ArtistView::backText() const { return dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")); }

QString ArtistView::playLabel() const { return ArtistCard::kPlayLabel; }

// Reads _artist without a check, as name() and facts() do, so it may run only after lookUp has
// answered true.
QWidget* ArtistView::makeTitle() {
    return new ElidedLabel(_artist->name, ds(28).withWeight(800).withHeight(1.4),
                           [](const OrPalette& p) { return p.text; });
}

void ArtistView::addButtons(QVBoxLayout* text, DeskButton* play, DeskButton* shuffle) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(play);
    buttons->addWidget(shuffle);
    buttons->addStretch(1);
    text->addLayout(buttons);
}

void ArtistView::addBeforeTable(QVBoxLayout* column) {
    if (_albums.size() < 2) return;
    _strip = new QScrollArea;
    _strip->setFrameShape(QFrame::NoFrame);
    _strip->setFixedHeight(150);
    _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row keeps the size it is given below, so a row wider than the strip scrolls sideways
    // instead of being squeezed.
    _strip->setWidgetResizable(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    _strip->viewport()->setAutoFillBackground(false);
    constexpr int card = 100, gap = 14, side = 24;
    int x = side;
    for (const Album& album : std::as_const(_albums)) {
        auto* c = new AlbumCard(album, card, row);
        c->setGeometry(x, 0, card, card + 46);
        x += card + gap;
    }
    // After the loop x is one gap past the last card, so that gap is swapped for the side inset.
    // Two albums end at x = 252, which makes the row 252 - 14 + 24 = 262 wide.
    row->resize(x - gap + side, 150);
    _strip->setWidget(row);
    column->addWidget(_strip);
}

}  // namespace orlun
