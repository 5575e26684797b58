/*
 * Turns a face, which is a set of songs with a title and a destination, into a painted card that
 * can be opened, played or asked for a menu. CardGestures tells the gestures apart and calls back
 * into open(), play(), openMenu() and playsAt(). Subclasses supply the subtitle, the hover drawing
 * and, if wanted, the area that plays at once.
 */
#include "ui/library/library_card.h"

#include <QPainter>

#include "widgets/card_gestures.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/track_menu.h"

namespace orlun {

LibraryCard::LibraryCard(Face face, double size, QWidget* parent)
    : QWidget(parent), _face(std::move(face)), _size(size), _art(new CoverArt(this)) {
    CardGestures::Actions actions;
    actions.open = [this] { open(); };
    actions.play = [this] { play(); };
    actions.menu = [this](QPointF windowPos) { openMenu(windowPos); };
    actions.playsAt = [this](QPointF pos) { return playsAt(pos); };
    _gestures = new CardGestures(this, std::move(actions));
}

bool LibraryCard::hovered() const noexcept { return _gestures->hovered(); }

bool LibraryCard::playsAt(QPointF) const { return false; }

void LibraryCard::open() {
    // Drops a click still waiting out the double-click interval, so that it does not open the
    // place a second time.
    _gestures->cancelClick();
    if (findScope<DeskNavScope>(this) == nullptr) return;
    DeskNavScope::read(this).go(_face.place);
}

std::optional<QRectF> LibraryCard::coverInWindow() const {
    // Until the widget is created and has a size, its mapped position says nothing about where the
    // cover will be.
    if (!testAttribute(Qt::WA_WState_Created) || geometry().isEmpty()) return std::nullopt;
    return QRectF(QPointF(mapTo(window(), QPoint(0, 0))), QSizeF(_size, _size));
}

void LibraryCard::play() {
    _gestures->cancelClick();
    DeskPlayOptions options;
    if (_face.playsFromCover) options.from = coverInWindow();
    options.label = _face.playLabel;
    options.name = _face.name;
    DeskNavScope::play(this, _face.tracks.toList(), 0, options);
}

void LibraryCard::openMenu(QPointF windowPos) {
    TrackMenuArgs args;
    args.position = windowPos;
    args.index = 0;
    args.playLabel = _face.playLabel;
    args.list = _face.tracks.toList();
    args.tracks = args.list;
    args.playName = _face.name;
    args.showAlbum = _face.showAlbum;
    showTrackMenu(this, args);
}

void LibraryCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover = coverRect();
    // first() needs at least one song, so a card without songs paints from an empty pixmap and the
    // look.
    const QPixmap pix = _face.tracks.isEmpty() ? QPixmap() : _art->cover(_face.tracks.first(), _size);
    paintCover(painter, cover, pix, _face.look, p);
    if (hovered()) paintHover(painter, cover, p);
    // Under a 150 pixel cover the name takes 156 to 176 and a subtitle of the default height 176
    // to 194.
    const double top = _size + 6;
    paintText(painter, QRectF(0, top, _size, 20), _face.name, ds(13).withWeight(700).withColor(p.text), p.text,
              _face.align);
    paintText(painter, QRectF(0, top + 20, _size, _face.subtitleHeight), subtitle(),
              ds(_face.subtitleSize).withColor(p.textDim), p.textDim, _face.align);
}

}  // namespace orlun
