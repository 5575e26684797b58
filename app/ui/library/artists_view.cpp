#include "ui/library/artists_view.h"

#include <algorithm>

#include "library/media_library.h"
#include "widgets/desk_text.h"
#include "ui/library/artist_card.h"
#include "ui/library/song_col.h"
#include "ui/library/song_filter.h"

namespace orlun {

QString artistSortLabel(ArtistSort sort) {
    switch (sort) {
        case ArtistSort::name: return dt(QStringLiteral("名前順"), QStringLiteral("Name"));
        case ArtistSort::songs: return dt(QStringLiteral("曲の多い順"), QStringLiteral("Most songs"));
        case ArtistSort::added: return dt(QStringLiteral("追加日の新しい順"), QStringLiteral("Recently added"));
    }
    return {};
}

QList<Artist> sortArtists(const QList<Artist>& artists, ArtistSort sort) {
    struct Keyed {
        QString key;
        qint64 number = 0;
        qsizetype index = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(artists.size()));
    for (qsizetype i = 0; i < artists.size(); ++i) {
        const Artist& a = artists[i];
        Keyed k;
        k.index = i;
        if (sort == ArtistSort::name) k.key = sortKey(a.name);
        if (sort == ArtistSort::songs) k.number = a.tracks.size();
        if (sort == ArtistSort::added) k.number = a.added;
        keyed.push_back(std::move(k));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [sort](const Keyed& x, const Keyed& y) {
        return sort == ArtistSort::name ? x.key < y.key : x.number > y.number;
    });
    QList<Artist> out;
    out.reserve(artists.size());
    for (const Keyed& k : keyed) out.append(artists[k.index]);
    return out;
}

double ArtistsView::tileFor(double width) { return width >= 800 ? 140 : 120; }

CardGridMetrics ArtistsView::gridMetrics() {
    CardGridMetrics m;
    m.gapX = 18;
    m.gapY = 18;
    m.extra = 44;
    m.left = 20;
    m.right = 20;
    m.top = 6;
    m.bottom = 20;
    return m;
}

ArtistsView::ArtistsView(double width, QWidget* parent)
    : CardScreen(QStringLiteral("artistsView"), dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")),
                 dt(QStringLiteral("アーティストがありません"), QStringLiteral("No artists")), width, parent) {
    follow();
}

void ArtistsView::setSort(ArtistSort sort) {
    _sort = sort;
    rebuild();
}

void ArtistsView::openSortMenu(QPointF windowPos) {
    QList<SortEntry> entries;
    QPointer<ArtistsView> self(this);
    for (ArtistSort s : {ArtistSort::name, ArtistSort::songs, ArtistSort::added}) {
        entries.append({artistSortLabel(s), s == _sort, [self, s] {
                            if (self) self->setSort(s);
                        }});
    }
    showSortMenu(windowPos, entries);
}

int ArtistsView::reload() {
    _artists = sortArtists(library() ? library()->artists() : QList<Artist>(), _sort);
    return int(_artists.size());
}

QString ArtistsView::countLabel(int n) const {
    return dt(countText(n) + QStringLiteral(" 人"), enN(n, QStringLiteral("artist"), std::nullopt, countText(n)));
}

QString ArtistsView::sortText() const { return artistSortLabel(_sort); }

CardGrid* ArtistsView::makeGrid(double tile) {
    const QList<Artist> artists = _artists;
    return new CardGrid(int(artists.size()), tile, gridMetrics(), [artists](int index, double width) -> QWidget* {
        if (index < 0 || index >= artists.size()) return nullptr;
        return new ArtistCard(artists.at(index), width);
    });
}

}  // namespace orlun
