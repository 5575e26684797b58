#include "ui/library/artists_view.h"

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
#include "ui/library/artist_card.h"
#include "ui/library/center_note.h"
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

ArtistsView::ArtistsView(double width, QWidget* parent) : QWidget(parent), _width(width) {
    setObjectName(QStringLiteral("artistsView"));
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<ArtistsView> self(this);
    _sortButton = new SmallButton(QString(), QString(), DeskIcons::down(), [self](QPointF at) {
        if (self) self->openSortMenu(at);
    });
    _head = new MainHead(dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")), QString(), {_sortButton});
    layout->addWidget(_head);
    _stack = new QStackedLayout;
    _empty = new CenterNote(dt(QStringLiteral("アーティストがありません"), QStringLiteral("No artists")));
    _stack->addWidget(_empty);
    layout->addLayout(_stack, 1);
    if (_library) connect(_library, &Observable::changed, this, &ArtistsView::rebuild);
    rebuild();
}

void ArtistsView::setSort(ArtistSort sort) {
    _sort = sort;
    rebuild();
}

void ArtistsView::openSortMenu(QPointF windowPos) {
    QList<DeskMenuItem> items;
    QPointer<ArtistsView> self(this);
    for (ArtistSort s : {ArtistSort::name, ArtistSort::songs, ArtistSort::added}) {
        items.append(DeskMenuItem::entry(
            artistSortLabel(s),
            [self, s] {
                if (self) self->setSort(s);
            },
            s == _sort ? DeskIcons::check() : QString()));
    }
    showDeskMenu(this, windowPos, items);
}

void ArtistsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double before = tileFor(_width);
    _width = event->size().width();
    if (tileFor(_width) != before) rebuild();
}

void ArtistsView::rebuild() {
    _artists = sortArtists(_library ? _library->artists() : QList<Artist>(), _sort);
    const int n = int(_artists.size());
    _head->setSubtitle(dt(countText(n) + QStringLiteral(" 人"),
                          enN(n, QStringLiteral("artist"), std::nullopt, countText(n))));
    _sortButton->setLabel(dt(QStringLiteral("並べ替え"), QStringLiteral("Sort")) + QStringLiteral(": ") +
                          artistSortLabel(_sort));
    int offset = 0;
    if (_grid != nullptr) {
        offset = _grid->offset();
        _stack->removeWidget(_grid);
        _grid->hide();
        _grid->deleteLater();
        _grid = nullptr;
    }
    if (_artists.isEmpty()) {
        _stack->setCurrentWidget(_empty);
        return;
    }
    const QList<Artist> artists = _artists;
    _grid = new CardGrid(int(artists.size()), tileFor(_width), gridMetrics(),
                         [artists](int index, double width) -> QWidget* {
                             if (index < 0 || index >= artists.size()) return nullptr;
                             return new ArtistCard(artists.at(index), width);
                         });
    _grid->setStartOffset(offset);
    _stack->addWidget(_grid);
    _stack->setCurrentWidget(_grid);
}

}  // namespace orlun
