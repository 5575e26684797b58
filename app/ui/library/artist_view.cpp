#include "ui/library/artist_view.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "library/media_library.h"
#include "widgets/app_scope.h"
#include "widgets/back_link.h"
#include "widgets/desk_button.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_text.h"
#include "widgets/elided_label.h"
#include "widgets/scope_lookup.h"
#include "ui/library/album_card.h"
#include "ui/library/artist_card.h"
#include "ui/library/center_note.h"
#include "ui/library/cover_box.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_table.h"
#include "ui/library/song_table_controller.h"

namespace orlun {

std::optional<Artist> ArtistView::findArtist(const QList<Artist>& artists, const QString& name) {
    for (const Artist& a : artists) {
        if (a.name == name) return a;
    }
    return std::nullopt;
}

QList<Album> ArtistView::albumsOf(const Artist& artist, const QList<Album>& albums) {
    QSet<qint64> ids;
    for (const Track& t : artist.tracks) ids.insert(t.albumId);
    QList<Album> out;
    for (const Album& a : albums) {
        if (ids.contains(a.key)) out.append(a);
    }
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
    : QWidget(parent), _artistId(std::move(artistId)), _width(width), _windowWidth(windowWidth) {
    setObjectName(QStringLiteral("artistView"));
    if (auto* app = findScope<AppScope>(this)) _library = app->services()->library;
    _controller = new SongTableController(nullptr, std::nullopt, SongCol::album, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_library) connect(_library, &Observable::changed, this, &ArtistView::rebuild);
    rebuild();
}

void ArtistView::back() {
    DeskNavScope::backOr(this, DeskSection::artists);
}

void ArtistView::play(bool shuffled) {
    if (!_artist) return;
    DeskPlayOptions options;
    options.label = ArtistCard::kPlayLabel;
    options.name = _artist->name;
    options.shuffled = shuffled;
    DeskNavScope::play(this, _artist->tracks, 0, options);
}

void ArtistView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window is wider than the content by what the side menu and right panel take.
    const double beside = _windowWidth - _width;
    const bool bigBefore = _width >= 800;
    _width = event->size().width();
    _windowWidth = _width + beside;
    if (_table != nullptr) _table->setWindowWidth(_windowWidth);
    if ((_width >= 800) != bigBefore) rebuild();
}

void ArtistView::rebuild() {
    _artist = findArtist(_library ? _library->artists() : QList<Artist>(), _artistId);
    _albums = _artist ? albumsOf(*_artist, _library->albums()) : QList<Album>();
    if (_content != nullptr) {
        _content->hide();
        _content->deleteLater();
    }
    _table = nullptr;
    _portrait = nullptr;
    _info = nullptr;
    _strip = nullptr;
    _notFound = nullptr;
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_artist) {
        _notFound = new CenterNote(
            dt(QStringLiteral("このアーティストは見つかりません"), QStringLiteral("Artist not found")));
        column->addWidget(_notFound);
        return;
    }
    const Artist& artist = *_artist;

    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 20, 24, 10);
    head->setSpacing(22);
    _portrait = new CoverBox(artist.tracks.isEmpty() ? std::nullopt : std::optional<Track>(artist.tracks.first()),
                             _width >= 800 ? 140 : 110, CoverLook{0, true, false});
    head->addWidget(_portrait, 0, Qt::AlignBottom);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addStretch(1);
    QPointer<ArtistView> self(this);
    text->addWidget(new BackLink(dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")), [self] {
                        if (self) self->back();
                    }),
                    0, Qt::AlignLeft);
    text->addWidget(new ElidedLabel(artist.name, ds(28).withWeight(800).withHeight(1.4),
                                    [](const OrPalette& p) { return p.text; }));
    _info = new ElidedLabel(infoText(artist), ds(14), [](const OrPalette& p) { return p.textDim; });
    text->addWidget(_info);
    text->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new DeskButton(dt(QStringLiteral("再生"), QStringLiteral("Play")),
                                      [self] {
                                          if (self) self->play(false);
                                      },
                                      DeskIcons::play(), true, false, playAccentOf(this)));
    buttons->addWidget(new DeskButton(dt(QStringLiteral("シャッフル"), QStringLiteral("Shuffle")),
                                      [self] {
                                          if (self) self->play(true);
                                      },
                                      DeskIcons::shuffle()));
    buttons->addStretch(1);
    text->addLayout(buttons);
    head->addLayout(text, 1);
    column->addLayout(head);

    if (_albums.size() >= 2) {
        _strip = new QScrollArea;
        _strip->setFrameShape(QFrame::NoFrame);
        _strip->setFixedHeight(150);
        _strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
        row->resize(x - gap + side, 150);
        _strip->setWidget(row);
        column->addWidget(_strip);
    }

    SongTableParams params;
    params.tracks = artist.tracks;
    params.controller = _controller;
    params.width = _windowWidth;
    params.playLabel = ArtistCard::kPlayLabel;
    params.playName = artist.name;
    params.inAlbum = false;
    _table = new SongTable(params);
    column->addWidget(_table, 1);
}

}  // namespace orlun
