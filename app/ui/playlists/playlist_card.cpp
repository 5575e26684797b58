/*
 * Shows one playlist as a cover with text lines below, from a copy of the playlist and its songs
 * taken at construction. CardGestures turns mouse input into open, play and menu calls, and a drop
 * target reports how many songs are being dragged over the card, which repaints it. The pending
 * mark is a child widget placed by the constructor, while the text above it is painted, so both
 * must use the same line heights.
 */
#include "ui/playlists/playlist_card.h"

#include <QPointer>
#include <cmath>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "playlists/playlist_store.h"
#include "widgets/card_gestures.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_text.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "sync/base/playlist_change_text.h"
#include "ui/library/cover_art.h"
#include "ui/playlists/playlist_actions.h"
#include "ui/playlists/playlist_cover.h"
#include "ui/playlists/playlist_drop_target.h"
#include "ui/playlists/playlist_pending_mark.h"

namespace orlun {

namespace {

// English grouping is used in either language: 1234 becomes 1,234.
QString grouped(int n) { return QLocale(QLocale::English).toString(n); }

}  // namespace

QString PlaylistCard::countText(int n) {
    return dt(grouped(n) + QStringLiteral(" 曲"), enN(n, QStringLiteral("song"), std::nullopt, grouped(n)));
}

QString PlaylistCard::addText(int n) {
    return dt(QString::number(n) + QStringLiteral(" 曲を追加"), QStringLiteral("Add ") + enN(n, QStringLiteral("song")));
}

PlaylistCard::PlaylistCard(PlaylistActions& actions, Playlist playlist, QList<Track> songs, double size,
                           QWidget* parent)
    : QWidget(parent),
      _actions(actions),
      _playlist(std::move(playlist)),
      _songs(std::move(songs)),
      _size(size),
      _localOnly(actions.playlists().isLocalOnly(_playlist.id)),
      _art(new CoverArt(this)) {
    setObjectName(QStringLiteral("playlistCard"));
    CardGestures::Actions gestures;
    gestures.open = [this] { open(); };
    gestures.play = [this] { play(); };
    gestures.menu = [this](QPointF windowPos) { openMenu(windowPos); };
    _gestures = new CardGestures(this, std::move(gestures));
    QPointer<PlaylistCard> self(this);
    new PlaylistDropTarget(this, _playlist.id, [self](bool, int count) {
        // The guard makes a late report from the drop target harmless once the card is gone. A
        // count of 0 removes the drag highlight.
        if (!self) return;
        self->_dragCount = count;
        self->update();
    });
    _mark = new PlaylistPendingMark(&actions.changes(), _playlist.id, 11, false, this);
    // Adds up the lines paintEvent draws: for size 160, 160 + 6 + 18.2 + 16.8 = 201, or 216.4 with
    // the local-only line. A changed font size or line factor there has to be repeated here, or
    // the mark overlaps the text.
    const double markTop = _size + 6 + 13 * 1.4 + 12 * 1.4 + (_localOnly ? 11 * 1.4 : 0);
    _mark->setGeometry(0, int(markTop), int(_size), int(std::ceil(11 * 1.4)));
}

bool PlaylistCard::hovered() const noexcept { return _gestures->hovered(); }

bool PlaylistCard::clickPending() const { return _gestures->clickPending(); }

void PlaylistCard::open() {
    // Drops a click still waiting in the gestures, so it cannot act again after this call.
    _gestures->cancelClick();
    if (auto* scope = findScope<DeskNavScope>(this)) scope->nav()->go(DeskPlace(DeskSection::playlist, _playlist.id));
}

void PlaylistCard::play() {
    // Comes before the empty check, so the waiting click is dropped even when there is nothing to
    // play.
    _gestures->cancelClick();
    if (_songs.isEmpty()) return;
    _actions.play(this, _playlist, false);
}

// The menu is built anew at each opening, so its entries match the store at that moment.
void PlaylistCard::openMenu(QPointF windowPos) { showDeskMenu(this, windowPos, _actions.menu(this, _playlist)); }

void PlaylistCard::paintEvent(QPaintEvent*) {
    const OrPalette& p = OrPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover(0, 0, _size, _size);
    PlaylistCover::paint(painter, cover, _songs, *_art, p);
    // Hovering draws the frame alone; a drag adds the tint and the song count.
    if (hovered() || _dragCount > 0) {
        QPainterPath frame;
        // The inset of 1 keeps the 2 px stroke fully inside the cover, and the radius of 9 suits
        // the smaller rectangle.
        frame.addRoundedRect(cover.adjusted(1, 1, -1, -1), 9, 9);
        if (_dragCount > 0) {
            QColor fill = p.accent;
            fill.setAlphaF(0.18f);
            painter.fillPath(frame, fill);
        }
        painter.setPen(QPen(p.accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(frame);
        if (_dragCount > 0) {
            const TextStyle style = ds(13).withWeight(700);
            // A soft dark halo keeps the white text readable on any cover.
            QColor shadow(0, 0, 0, 90);
            // Four copies shifted by one pixel form the halo, and the white text has to be painted
            // after them.
            for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)}) {
                paintText(painter, cover.translated(d), addText(_dragCount), style.withColor(shadow), shadow,
                          Qt::AlignCenter);
            }
            paintText(painter, cover, addText(_dragCount), style.withColor(Qt::white), Qt::white, Qt::AlignCenter);
        }
    }
    // From here top moves down by each line's height, in the same steps as markTop in the
    // constructor.
    double top = _size + 6;
    const TextStyle name = ds(13).withWeight(700).withHeight(1.4);
    paintText(painter, QRectF(0, top, _size, 13 * 1.4), _playlist.name, name.withColor(p.text), p.text);
    top += 13 * 1.4;
    const TextStyle count = ds(12).withHeight(1.4);
    paintText(painter, QRectF(0, top, _size, 12 * 1.4), countText(int(_songs.size())), count.withColor(p.textDim),
              p.textDim);
    top += 12 * 1.4;
    // Without this line its space is not reserved: the pending mark sits directly below the count.
    if (_localOnly) {
        paintText(painter, QRectF(0, top, _size, 11 * 1.4), playlistLocalOnlyLabel(), ds(11).withColor(p.warn), p.warn);
    }
}

}  // namespace orlun
