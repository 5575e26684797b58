#include "ui/library/library_card.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/track_menu.h"

namespace orlun {

LibraryCard::LibraryCard(Face face, double size, QWidget* parent)
    : QWidget(parent), _face(std::move(face)), _size(size), _art(new CoverArt(this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _tap.setSingleShot(true);
    _tap.setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    connect(&_tap, &QTimer::timeout, this, &LibraryCard::open);
}

bool LibraryCard::playsAt(QPointF) const { return false; }

void LibraryCard::open() {
    _tap.stop();
    if (findScope<DeskNavScope>(this) == nullptr) return;
    DeskNavScope::read(this).go(_face.place);
}

std::optional<QRectF> LibraryCard::coverInWindow() const {
    if (!testAttribute(Qt::WA_WState_Created) || geometry().isEmpty()) return std::nullopt;
    return QRectF(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(_size, _size));
}

void LibraryCard::play() {
    _tap.stop();
    DeskPlayOptions options;
    if (_face.playsFromCover) options.from = coverInWindow();
    options.label = _face.playLabel;
    options.name = _face.name;
    DeskNavScope::play(this, _face.tracks, 0, options);
}

void LibraryCard::openMenu(QPointF windowPos) {
    TrackMenuArgs args;
    args.position = windowPos;
    args.index = 0;
    args.playLabel = _face.playLabel;
    args.list = _face.tracks;
    args.tracks = _face.tracks;
    args.playName = _face.name;
    args.showAlbum = _face.showAlbum;
    showTrackMenu(this, args);
}

void LibraryCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover = coverRect();
    const QPixmap pix = _face.tracks.isEmpty() ? QPixmap() : _art->cover(_face.tracks.first(), _size);
    paintCover(painter, cover, pix, _face.look, p);
    if (_hovered) paintHover(painter, cover, p);
    const double top = _size + 6;
    paintText(painter, QRectF(0, top, _size, 20), _face.name, ds(13).withWeight(700).withColor(p.text), p.text,
              _face.align);
    paintText(painter, QRectF(0, top + 20, _size, _face.subtitleHeight), subtitle(),
              ds(_face.subtitleSize).withColor(p.textDim), p.textDim, _face.align);
}

void LibraryCard::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void LibraryCard::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void LibraryCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        openMenu(QPointF(mapTo(window(), event->position().toPoint())));
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
}

void LibraryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!rect().contains(event->position().toPoint())) return;
    if (playsAt(event->position())) {
        play();
        return;
    }
    _tap.start();
}

void LibraryCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _tap.stop();
    _pressed = false;  // the release that ends a double click opens nothing
    play();
}

}  // namespace orlun
