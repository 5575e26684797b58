#include "ui/library/album_card.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include "widgets/desk_icons.h"
#include "widgets/desk_nav.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/cover_art.h"
#include "ui/library/glass_play.h"
#include "ui/library/track_menu.h"

namespace orlun {

AlbumCard::AlbumCard(Album album, double size, QWidget* parent)
    : QWidget(parent), _album(std::move(album)), _size(size), _art(new CoverArt(this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _tap.setSingleShot(true);
    _tap.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&_tap, &QTimer::timeout, this, &AlbumCard::open);
}

QRectF AlbumCard::playButtonRect() const {
    return {_size - 8 - kPlayButton, _size - 8 - kPlayButton, kPlayButton, kPlayButton};
}

QString AlbumCard::subtitle() const {
    return _album.year >= 1 ? _album.artist + QStringLiteral(" · ") + QString::number(_album.year)
                            : _album.artist;
}

void AlbumCard::open() {
    _tap.stop();
    if (findScope<DeskNavScope>(this) == nullptr) return;
    DeskNavScope::read(this).go(DeskPlace(DeskSection::album, QString::number(_album.key)));
}

std::optional<QRectF> AlbumCard::coverInWindow() const {
    if (!testAttribute(Qt::WA_WState_Created) || geometry().isEmpty()) return std::nullopt;
    return QRectF(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(_size, _size));
}

void AlbumCard::play() {
    _tap.stop();
    DeskPlayOptions options;
    options.from = coverInWindow();
    options.label = kPlayLabel;
    options.name = _album.title;
    DeskNavScope::play(this, _album.tracks, 0, options);
}

void AlbumCard::openMenu(QPointF windowPos) {
    TrackMenuArgs args;
    args.position = windowPos;
    args.index = 0;
    args.playLabel = kPlayLabel;
    args.list = _album.tracks;
    args.tracks = _album.tracks;
    args.playName = _album.title;
    args.showAlbum = false;
    showTrackMenu(this, args);
}

void AlbumCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover = coverRect();
    const QPixmap pix = _album.tracks.isEmpty() ? QPixmap() : _art->cover(_album.tracks.first(), _size);
    paintCover(painter, cover, pix, CoverLook{10, false, true}, p);
    if (_hovered) {
        QPainterPath frame;
        frame.addRoundedRect(cover.adjusted(1, 1, -1, -1), 9, 9);
        painter.setPen(QPen(p.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
        paintGlassPlay(painter, playButtonRect(), false);
    }
    const double top = _size + 6;
    paintText(painter, QRectF(0, top, _size, 20), _album.title, ds(13).withWeight(700).withColor(p.text), p.text);
    paintText(painter, QRectF(0, top + 20, _size, 18), subtitle(), ds(12).withColor(p.textDim), p.textDim);
}

void AlbumCard::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void AlbumCard::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void AlbumCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        openMenu(QPointF(mapTo(window(), event->position().toPoint())));
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
}

void AlbumCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!rect().contains(event->position().toPoint())) return;
    if (_hovered && playButtonRect().contains(event->position())) {
        play();
        return;
    }
    _tap.start();
}

void AlbumCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _tap.stop();
    _pressed = false;  // the release that ends a double click opens nothing
    play();
}

}  // namespace orlun
