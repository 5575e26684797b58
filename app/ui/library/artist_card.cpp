#include "ui/library/artist_card.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include "widgets/desk_nav.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/cover_art.h"
#include "ui/library/track_menu.h"

namespace orlun {

ArtistCard::ArtistCard(Artist artist, double size, QWidget* parent)
    : QWidget(parent), _artist(std::move(artist)), _size(size), _art(new CoverArt(this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _tap.setSingleShot(true);
    _tap.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&_tap, &QTimer::timeout, this, &ArtistCard::open);
}

QString ArtistCard::countsText(const Artist& artist) {
    const int albums = artist.albumCount();
    const auto songs = artist.tracks.size();
    return dt(QString::number(albums) + QStringLiteral(" 枚 · ") + QString::number(songs) + QStringLiteral(" 曲"),
              enN(albums, QStringLiteral("album")) + QStringLiteral(" · ") + enN(int(songs), QStringLiteral("song")));
}

void ArtistCard::open() {
    _tap.stop();
    if (findScope<DeskNavScope>(this) == nullptr) return;
    DeskNavScope::read(this).go(DeskPlace(DeskSection::artist, _artist.name));
}

void ArtistCard::play() {
    _tap.stop();
    DeskPlayOptions options;
    options.label = kPlayLabel;
    options.name = _artist.name;
    DeskNavScope::play(this, _artist.tracks, 0, options);
}

void ArtistCard::openMenu(QPointF windowPos) {
    TrackMenuArgs args;
    args.position = windowPos;
    args.index = 0;
    args.playLabel = kPlayLabel;
    args.list = _artist.tracks;
    args.tracks = _artist.tracks;
    args.playName = _artist.name;
    args.showAlbum = true;
    showTrackMenu(this, args);
}

void ArtistCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover(0, 0, _size, _size);
    const QPixmap pix = _artist.tracks.isEmpty() ? QPixmap() : _art->cover(_artist.tracks.first(), _size);
    paintCover(painter, cover, pix, CoverLook{0, true, false}, p);
    if (_hovered) {
        painter.setPen(QPen(p.accent, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(cover.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    const double top = _size + 6;
    paintText(painter, QRectF(0, top, _size, 20), _artist.name, ds(13).withWeight(700).withColor(p.text), p.text,
              Qt::AlignCenter);
    paintText(painter, QRectF(0, top + 20, _size, 17), countsText(_artist), ds(11.5).withColor(p.textDim),
              p.textDim, Qt::AlignCenter);
}

void ArtistCard::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void ArtistCard::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void ArtistCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        openMenu(QPointF(mapTo(window(), event->position().toPoint())));
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
}

void ArtistCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (rect().contains(event->position().toPoint())) _tap.start();
}

void ArtistCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _tap.stop();
    _pressed = false;  // the release that ends a double click opens nothing
    play();
}

}  // namespace orlun
