#include "ui/library/albums_view.h"

#include <algorithm>

#include "library/media_library.h"
#include "widgets/desk_text.h"
#include "ui/library/album_grid.h"
#include "ui/library/song_col.h"
#include "ui/library/song_filter.h"

namespace orlun {

QString albumSortLabel(AlbumSort sort) {
    switch (sort) {
        case AlbumSort::artist: return dt(QStringLiteral("アルバムアーティスト順"), QStringLiteral("Album artist"));
        case AlbumSort::title: return dt(QStringLiteral("名前順"), QStringLiteral("Title"));
        case AlbumSort::year: return dt(QStringLiteral("リリース年の新しい順"), QStringLiteral("Newest year"));
        case AlbumSort::added: return dt(QStringLiteral("追加日の新しい順"), QStringLiteral("Recently added"));
    }
    return {};
}

QList<Album> sortAlbums(const QList<Album>& albums, AlbumSort sort) {
    // Keys once per album, then one index sort.
    struct Keyed {
        QString first, second;
        qint64 number = 0;
        qsizetype index = 0;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(albums.size()));
    for (qsizetype i = 0; i < albums.size(); ++i) {
        const Album& a = albums[i];
        Keyed k;
        k.index = i;
        switch (sort) {
            case AlbumSort::artist:
                k.first = sortKey(a.artist);
                k.second = sortKey(a.title);
                break;
            case AlbumSort::title: k.first = sortKey(a.title); break;
            case AlbumSort::year: k.number = a.year; break;
            case AlbumSort::added: k.number = a.added; break;
        }
        keyed.push_back(std::move(k));
    }
    const bool byNumber = sort == AlbumSort::year || sort == AlbumSort::added;
    std::stable_sort(keyed.begin(), keyed.end(), [byNumber](const Keyed& x, const Keyed& y) {
        if (byNumber) return x.number > y.number;
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    QList<Album> out;
    out.reserve(albums.size());
    for (const Keyed& k : keyed) out.append(albums[k.index]);
    return out;
}

double AlbumsView::tileFor(double width) {
    if (width < 800) return 136;
    if (width < 1300) return 156;
    return 176;
}

AlbumsView::AlbumsView(double width, QWidget* parent)
    : CardScreen(QStringLiteral("albumsView"), dt(QStringLiteral("アルバム"), QStringLiteral("Albums")),
                 dt(QStringLiteral("アルバムがありません"), QStringLiteral("No albums")), width, parent) {
    follow();
}

AlbumGrid* AlbumsView::grid() const { return static_cast<AlbumGrid*>(cardGrid()); }

void AlbumsView::setSort(AlbumSort sort) {
    _sort = sort;
    rebuild();
}

void AlbumsView::openSortMenu(QPointF windowPos) {
    QList<SortEntry> entries;
    QPointer<AlbumsView> self(this);
    for (AlbumSort s : {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::added}) {
        entries.append({albumSortLabel(s), s == _sort, [self, s] {
                            if (self) self->setSort(s);
                        }});
    }
    showSortMenu(windowPos, entries);
}

int AlbumsView::reload() {
    _albums = sortAlbums(library() ? library()->albums() : QList<Album>(), _sort);
    return int(_albums.size());
}

QString AlbumsView::countLabel(int n) const {
    return dt(countText(n) + QStringLiteral(" 枚"), enN(n, QStringLiteral("album"), std::nullopt, countText(n)));
}

QString AlbumsView::sortText() const { return albumSortLabel(_sort); }

CardGrid* AlbumsView::makeGrid(double tile) { return new AlbumGrid(_albums, tile); }

}  // namespace orlun
