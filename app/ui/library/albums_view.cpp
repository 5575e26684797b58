#include "ui/library/albums_view.h"

#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "library/media_library.h"
#include "shell/app_scope.h"
#include "shell/desk_icons.h"
#include "shell/desk_menu.h"
#include "shell/desk_text.h"
#include "shell/main_head.h"
#include "shell/scope_lookup.h"
#include "shell/small_button.h"
#include "ui/library/album_grid.h"
#include "ui/library/center_note.h"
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

AlbumsView::AlbumsView(double width, QWidget* parent) : QWidget(parent), _width(width) {
    setObjectName(QStringLiteral("albumsView"));
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<AlbumsView> self(this);
    _sortButton = new SmallButton(QString(), QString(), DeskIcons::down(), [self](QPointF at) {
        if (self) self->openSortMenu(at);
    });
    _head = new MainHead(dt(QStringLiteral("アルバム"), QStringLiteral("Albums")), QString(), {_sortButton});
    layout->addWidget(_head);
    _stack = new QStackedLayout;
    _empty = new CenterNote(dt(QStringLiteral("アルバムがありません"), QStringLiteral("No albums")));
    _stack->addWidget(_empty);
    layout->addLayout(_stack, 1);
    if (_library) connect(_library, &Observable::changed, this, &AlbumsView::rebuild);
    rebuild();
}

void AlbumsView::setSort(AlbumSort sort) {
    _sort = sort;
    rebuild();
}

void AlbumsView::openSortMenu(QPointF windowPos) {
    QList<DeskMenuItem> items;
    QPointer<AlbumsView> self(this);
    for (AlbumSort s : {AlbumSort::artist, AlbumSort::title, AlbumSort::year, AlbumSort::added}) {
        items.append(DeskMenuItem::entry(
            albumSortLabel(s),
            [self, s] {
                if (self) self->setSort(s);
            },
            s == _sort ? DeskIcons::check() : QString()));
    }
    showDeskMenu(this, windowPos, items);
}

void AlbumsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double before = tileFor(_width);
    _width = event->size().width();
    if (tileFor(_width) != before) rebuild();
}

void AlbumsView::rebuild() {
    _albums = sortAlbums(_library ? _library->albums() : QList<Album>(), _sort);
    const int n = int(_albums.size());
    _head->setSubtitle(dt(countText(n) + QStringLiteral(" 枚"),
                          enN(n, QStringLiteral("album"), std::nullopt, countText(n))));
    _sortButton->setLabel(dt(QStringLiteral("並べ替え"), QStringLiteral("Sort")) + QStringLiteral(": ") +
                          albumSortLabel(_sort));
    int offset = 0;
    if (_grid != nullptr) {
        offset = _grid->offset();
        _stack->removeWidget(_grid);
        _grid->hide();
        _grid->deleteLater();
        _grid = nullptr;
    }
    if (_albums.isEmpty()) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    _grid = new AlbumGrid(_albums, tileFor(_width));
    _grid->setStartOffset(offset);
    _stack->addWidget(_grid);
    _stack->setCurrentWidget(_grid);
}

}  // namespace orlun
