/*
 * Shows the playing song and those after it, or the playing song's lyrics, and turns mouse input
 * into queue changes. Painting and hit testing use the same rectangle functions, so what is drawn
 * and what reacts stay in step. Rows count from the song after the current one: row r is queue
 * position index() + 1 + r. Queue edits run as detached tasks on the player, whose changed signal
 * brings the repaint and syncLyricsPanel(). Clicking a tab only calls _onPane; the pane itself
 * changes in setPane().
 */
#include "shell/right_panel.h"

#include <algorithm>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/async.h"
#include "library/media_library.h"
#include "lyrics/lyrics_service.h"
#include "ui/nowplaying/lyrics_panel.h"
#include "playback/player.h"
#include "widgets/desk_colors.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

// "1:05" / "1:02:03".
QString timeText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms / 1000);
    const QLatin1Char zero('0');
    if (s >= 3600) {
        // Hours appear from 3600 s on: 3723 s gives 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 =
        // 3, so "1:02:03".
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
    }
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}
// The section heights come to 44, 30, 60 and 34 px. The paint code repeats some of these gaps as
// plain numbers, so a change here needs one there too.
constexpr double kHeaderH = 10 + 28 + 6;
constexpr double kLabelH = 10 + 16 + 4;
constexpr double kCurrentH = 6 + 48 + 6;
constexpr double kHintH = 8 + 16 + 10;

TextStyle tabStyle(bool on) { return ds(12.5).withWeight(on ? 700 : 400); }
}  // namespace

RightPanel::RightPanel(Player* player, LyricsService* lyrics, MediaLibrary* library, QWidget* parent)
    : QWidget(parent), _player(player), _lyrics(lyrics), _library(library) {
    setObjectName(QStringLiteral("rightPanel"));
    setMouseTracking(true);
    setAcceptDrops(true);
    if (player) {
        connect(player, &Observable::changed, this, [this] {
            syncLyricsPanel();
            update();
        });
    }
}

// One reader shared by all panels and empty until set; while it is empty, dropTracks() finds
// nothing and drags are refused.
DragTracksFn& RightPanel::dragTracks() {
    static DragTracksFn reader;
    return reader;
}

QString RightPanel::addedText(int n) {
    return dt(QStringLiteral("再生待ちに ") + QString::number(n) + QStringLiteral(" 曲を追加しました"),
              QStringLiteral("Added ") + enN(n, QStringLiteral("song")) + QStringLiteral(" to the queue"));
}

QCoro::Task<> RightPanel::addDropped(QList<Track> tracks) {
    QPointer<RightPanel> self(this);
    QPointer<Player> player = _player;
    if (!player || tracks.isEmpty()) co_return;
    // The note shows at once; the songs follow one by one.
    deskSnack(this, addedText(int(tracks.size())));
    for (const Track& t : tracks) {
        auto adding = player->addToQueue(std::make_shared<const Track>(t));
        // Each add ends before the next begins, which keeps the order of the drop. The player may
        // be destroyed during the wait, hence the check after it.
        co_await std::move(adding);
        if (!player) co_return;
    }
}

QList<Track> RightPanel::dropTracks(const QMimeData* data) const {
    // Drops count only on the queue pane. The drag handlers read an empty list as a refusal.
    if (_pane != RightPane::queue || !data || !dragTracks()) return {};
    return dragTracks()(data);
}

void RightPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (event->position().y() < kHeaderH || dropTracks(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    _dropOver = true;
    update();
}

void RightPanel::dragMoveEvent(QDragMoveEvent* event) {
    const bool over = event->position().y() >= kHeaderH && !dropTracks(event->mimeData()).isEmpty();
    if (over) event->acceptProposedAction();
    else event->ignore();
    if (over != _dropOver) {
        _dropOver = over;
        update();
    }
}

void RightPanel::dragLeaveEvent(QDragLeaveEvent*) {
    _dropOver = false;
    update();
}

void RightPanel::dropEvent(QDropEvent* event) {
    _dropOver = false;
    update();
    QList<Track> tracks = event->position().y() >= kHeaderH ? dropTracks(event->mimeData()) : QList<Track>{};
    if (tracks.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    startDetached(addDropped(std::move(tracks)));
}

void RightPanel::setPane(RightPane pane) {
    _pane = pane;
    // Runs after _pane is stored, since it reads the pane to decide whether the lyrics card should
    // exist.
    syncLyricsPanel();
    update();
}

void RightPanel::setOnClose(std::function<void()> f) {
    _onClose = std::move(f);
    update();
}

int RightPanel::upNextCount() const {
    if (!_player || !_player->current()) return 0;
    // With 10 songs and index 3 this gives 10 - 3 - 1 = 6; at the last song it gives 0.
    return std::max(0, int(_player->queue().size()) - _player->index() - 1);
}

// Row 0 is the song right after the current one: at index 3 it is queue position 4. A row out of
// range gives an empty ref.
TrackRef RightPanel::upNextAt(int row) const {
    if (!_player || row < 0 || row >= upNextCount()) return {};
    return _player->queue().value(_player->index() + 1 + row);
}

QString RightPanel::upNextLabel(int n) {
    return dt(QStringLiteral("次に再生（") + QString::number(n) + QStringLiteral(" 曲）"),
              QStringLiteral("Up next (") + QString::number(n) + QLatin1Char(')'));
}

QCoro::Task<> RightPanel::clearUpNext() {
    QPointer<Player> player = _player;
    if (!player) co_return;
    // Goes from the back, so a removal doesn't shift the songs still to be removed: 5 songs at
    // index 1 lose positions 4, 3 and 2. index() is read anew on each turn, so a song change
    // during a wait moves the stopping point.
    for (int i = int(player->queue().size()) - 1; player && i > player->index(); --i) {
        auto removing = player->removeAt(i);
        co_await std::move(removing);
    }
}

QRectF RightPanel::queueTabRect() const {
    // Measured in the bold style even while the tab is off, so neither tab moves or changes width
    // when the pane switches.
    return {12, 10, textWidth(dt(QStringLiteral("再生待ち"), QStringLiteral("Queue")), tabStyle(true)) + 24, 28};
}
QRectF RightPanel::lyricsTabRect() const {
    const QRectF q = queueTabRect();
    return {q.right() + 6, 10, textWidth(dt(QStringLiteral("歌詞"), QStringLiteral("Lyrics")), tabStyle(true)) + 24, 28};
}
QRectF RightPanel::closeRect() const {
    if (!_onClose) return {};
    return {width() - 6 - 28.0, 10, 28, 28};
}
// 44 + 30 + 60 + 30 = 164 px: the header, the "Now playing" label, its card and the "Up next"
// label.
double RightPanel::listTop() const { return kHeaderH + kLabelH + kCurrentH + kLabelH; }
double RightPanel::listBottom() const { return height() - kHintH; }
QRectF RightPanel::clearRect() const {
    // With nothing to clear the rectangle is empty and contains no point, so neither the click
    // test nor the hand cursor reacts.
    if (upNextCount() == 0) return {};
    const QString t = dt(QStringLiteral("クリア"), QStringLiteral("Clear"));
    const double w = textWidth(t, ds(11));
    return {width() - 14 - w, kHeaderH + kLabelH + kCurrentH + 10, w, 16};
}
QRectF RightPanel::rowRect(int row) const {
    // Moves up with the scroll offset and can lie outside the list; the painter clips it and
    // rowAt() rejects points beyond the list.
    return {8, listTop() + row * rowHeight - _scroll, width() - 16.0, rowHeight};
}
// The reverse of rowRect(), adding the scroll offset back. The labels above, the hint below and
// the space after the last row give -1.
int RightPanel::rowAt(QPointF point) const {
    if (point.y() < listTop() || point.y() >= listBottom()) return -1;
    const int row = int((point.y() - listTop() + _scroll) / rowHeight);
    return row >= 0 && row < upNextCount() ? row : -1;
}

void RightPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    p.fillRect(rect(), DeskColors::of(this).panel);
    p.fillRect(QRectF(0, 0, 1, height()), pal.border);
    for (const auto& [r, on, label] :
         {std::tuple{queueTabRect(), _pane == RightPane::queue, dt(QStringLiteral("再生待ち"), QStringLiteral("Queue"))},
          std::tuple{lyricsTabRect(), _pane == RightPane::lyrics, dt(QStringLiteral("歌詞"), QStringLiteral("Lyrics"))}}) {
        if (on) {
            QPainterPath pill;
            pill.addRoundedRect(r, 14, 14);
            p.fillPath(pill, pal.accentSoft);
        }
        paintText(p, r, label, tabStyle(on).withColor(on ? pal.text : pal.textDim), pal.text, Qt::AlignCenter);
    }
    if (_onClose) {
        p.save();
        p.translate(closeRect().center() - QPointF(8, 8));
        IconPainter{DeskIcons::x(), 16, pal.textDim}.paint(p);
        p.restore();
    }
    if (_pane == RightPane::lyrics) paintLyrics(p);
    else paintQueue(p);
    // Painted last, over the pane's content, and inset by 1 px so the 2 px frame isn't cut at the
    // edge.
    if (_dropOver && _pane == RightPane::queue) {
        const QRectF area = QRectF(0, kHeaderH, width(), height() - kHeaderH).adjusted(1, 1, -1, -1);
        QColor wash = pal.accent;
        wash.setAlphaF(0.08f);
        p.fillRect(area, wash);
        p.setPen(QPen(pal.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
    }
}

void RightPanel::paintQueue(QPainter& p) {
    const OrPalette& pal = OrPalette::of(this);
    const TextStyle label = ds(11).withColor(pal.textDim);
    double y = kHeaderH;
    paintText(p, QRectF(16, y + 10, width() - 30, 16), dt(QStringLiteral("再生中"), QStringLiteral("Now playing")), label, pal.textDim);
    y += kLabelH;
    const TrackRef current = _player ? _player->current() : TrackRef();
    if (!current) {
        paintText(p, QRectF(16, y + 6, width() - 32, 20), dt(QStringLiteral("再生待ちは空です"), QStringLiteral("The queue is empty")),
                  ds(12.5).withColor(pal.textDim), pal.textDim);
    } else {
        const QRectF card(8, y, width() - 16, 48);
        QPainterPath box;
        box.addRoundedRect(card, 8, 8);
        p.fillPath(box, DeskColors::of(this).selected);
        QPainterPath art;
        art.addRoundedRect(QRectF(card.left() + 6, card.top() + 6, 36, 36), 5, 5);
        p.fillPath(art, pal.surfaceAlt);
        const double tx = card.left() + 6 + 36 + 10;
        paintText(p, QRectF(tx, card.top() + 6, card.right() - tx - 6, 18), current->title,
                  ds(13).withWeight(700).withColor(pal.accent), pal.accent);
        paintText(p, QRectF(tx, card.top() + 25, card.right() - tx - 6, 16), current->artist,
                  ds(11.5).withColor(pal.textDim), pal.textDim);
    }
    y += kCurrentH;
    const int n = upNextCount();
    paintText(p, QRectF(16, y + 10, width() - 30, 16), upNextLabel(n), label, pal.textDim);
    if (n > 0) paintText(p, clearRect(), dt(QStringLiteral("クリア"), QStringLiteral("Clear")), label, pal.textDim);
    p.save();
    // Rows can be scrolled partly out of the list; without the clip they would paint over the
    // labels and the hint.
    p.setClipRect(QRectF(0, listTop(), width(), std::max(0.0, listBottom() - listTop())));
    for (int i = 0; i < n; ++i) {
        QRectF r = rowRect(i);
        // The dragged row follows the pointer on screen only; the queue changes on release.
        if (_dragRow == i) r.translate(0, _dragY);
        if (r.bottom() < listTop() || r.top() > listBottom()) continue;
        const TrackRef t = upNextAt(i);
        if (!t) continue;
        if (i == _hover || _dragRow == i) {
            QPainterPath hb;
            hb.addRoundedRect(r, 8, 8);
            p.fillPath(hb, DeskColors::of(this).hover);
        }
        QPainterPath art;
        art.addRoundedRect(QRectF(r.left() + 6, r.center().y() - 16, 32, 32), 4, 4);
        p.fillPath(art, pal.surfaceAlt);
        // This edge moves left as items are placed: 26 px for the grip, 20 more for the remove
        // cross on the hovered row, then the time. Title and artist get what remains. The mouse
        // handlers use the same 26 and 46.
        double right = r.right() - 26;
        p.save();
        p.translate(right + 6.5, r.center().y() - 6.5);
        IconPainter{DeskIcons::grip(), 13, pal.textDim}.paint(p);
        p.restore();
        if (i == _hover) {
            right -= 20;
            p.save();
            p.translate(right, r.center().y() - 7);
            IconPainter{DeskIcons::x(), 14, pal.textDim}.paint(p);
            p.restore();
        }
        const QString dur = timeText(qint64(t->duration.count()));
        const TextStyle ds11 = ds(11).withTabular().withColor(pal.textDim);
        const double dw = textWidth(dur, ds11);
        right -= dw + 6;
        paintText(p, QRectF(right, r.top(), dw, r.height()), dur, ds11, pal.textDim);
        const double tx = r.left() + 6 + 32 + 10;
        paintText(p, QRectF(tx, r.center().y() - 17, right - tx - 6, 18), t->title, ds(12.5), pal.text);
        paintText(p, QRectF(tx, r.center().y() + 1, right - tx - 6, 16), t->artist, ds(11).withColor(pal.textDim), pal.textDim);
    }
    p.restore();
    paintText(p, QRectF(16, height() - kHintH + 8, width() - 32, 16),
              dt(QStringLiteral("曲をドラッグして追加 · ドラッグで並べ替え"), QStringLiteral("Drag songs here to add · grip to reorder")),
              label, pal.textDim);
}

// Makes the lyrics card match the pane, the song and the panel size. It can be called repeatedly:
// it deletes the card where none is wanted, remakes it for another song and otherwise only resizes
// and moves it.
void RightPanel::syncLyricsPanel() {
    const TrackRef current = _player ? _player->current() : TrackRef();
    if (_pane != RightPane::lyrics || !current || !_lyrics) {
        delete _lyricsPanel;
        _lyricsPanel = nullptr;
        return;
    }
    const QRectF area = lyricsArea();
    // The card is a square of whole pixels: a panel of 320 by 600 has an area of 296 by 540, so
    // the side is 296.
    const double side = std::floor(std::max(0.0, std::min(area.width(), area.height())));
    // Keyed by the song: a new song starts a fresh card.
    if (_lyricsPanel && _lyricsPanel->track().id != current->id) {
        delete _lyricsPanel;
        _lyricsPanel = nullptr;
    }
    if (!_lyricsPanel) {
        _lyricsPanel = new LyricsPanel(LyricsPanelServices{_player, _lyrics, _library}, *current, side, 12, this);
        _lyricsPanel->show();
    }
    _lyricsPanel->setCardSize(side);
    _lyricsPanel->move(area.topLeft().toPoint());
}

QRectF RightPanel::lyricsArea() const {
    return QRectF(12, kHeaderH + 4, width() - 24.0, height() - kHeaderH - 16);
}

void RightPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncLyricsPanel();
}

void RightPanel::paintLyrics(QPainter& p) {
    const OrPalette& pal = OrPalette::of(this);
    const TrackRef current = _player ? _player->current() : TrackRef();
    // Only the empty state is drawn here; with a song, the lyrics come from the LyricsPanel child
    // widget.
    if (!current) {
        paintText(p, lyricsArea(), dt(QStringLiteral("曲を再生すると歌詞が表示されます"), QStringLiteral("Play a song to see its lyrics")),
                  ds(12.5).withColor(pal.textDim), pal.textDim, Qt::AlignCenter);
    }
}

void RightPanel::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (event->button() != Qt::LeftButton) return;
    if (queueTabRect().contains(at)) {
        if (_onPane) _onPane(RightPane::queue);
        return;
    }
    if (lyricsTabRect().contains(at)) {
        if (_onPane) _onPane(RightPane::lyrics);
        return;
    }
    if (_onClose && closeRect().contains(at)) {
        _onClose();
        return;
    }
    if (_pane != RightPane::queue || !_player) return;
    if (clearRect().contains(at)) {
        startDetached(clearUpNext());
        return;
    }
    const int row = rowAt(at);
    if (row < 0) return;
    const QRectF r = rowRect(row);
    const int index = _player->index() + 1 + row;
    if (at.x() >= r.right() - 26) {
        _dragRow = row;
        _dragY = 0;
        return;
    }
    // The cross is painted on the hovered row only, so a press in the 20 px left of the grip
    // removes a song only there.
    if (row == _hover && at.x() >= r.right() - 46) startDetached(_player->removeAt(index));
}

void RightPanel::mouseMoveEvent(QMouseEvent* event) {
    // While a row is dragged, hover and cursor stay as they are. _dragY is the distance from the
    // row's own centre, so the row is drawn centred on the pointer.
    if (_dragRow) {
        _dragY = event->position().y() - rowRect(*_dragRow).center().y();
        update();
        return;
    }
    const int row = _pane == RightPane::queue ? rowAt(event->position()) : -1;
    const bool hand = queueTabRect().contains(event->position()) ||
                      lyricsTabRect().contains(event->position()) ||
                      clearRect().contains(event->position());
    setCursor(row >= 0 && event->position().x() >= rowRect(row).right() - 26
                  ? Qt::OpenHandCursor
                  : (hand ? Qt::PointingHandCursor : Qt::ArrowCursor));
    if (row != _hover) {
        _hover = row;
        update();
    }
}

void RightPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragRow || !_player) return;
    const int from = *_dragRow;
    _dragRow.reset();
    const int n = upNextCount();
    const int to = std::clamp(int((event->position().y() - listTop() + _scroll) / rowHeight), 0, n - 1);
    if (to != from) {
        // Rows become queue positions: at index 3 base is 4, so dragging row 2 to row 0 calls
        // move(6, 4).
        const int base = _player->index() + 1;
        startDetached(_player->move(base + from, base + to));
    }
    update();
}

void RightPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _pane != RightPane::queue || !_player) return;
    const int row = rowAt(event->position());
    if (row < 0) return;
    const QRectF r = rowRect(row);
    // The grip and the remove button keep their own meaning.
    if (event->position().x() >= r.right() - (row == _hover ? 46 : 26)) return;
    startDetached(_player->playAt(_player->index() + 1 + row));
}

void RightPanel::leaveEvent(QEvent*) {
    // Otherwise the last hovered row would keep its highlight and cross after the pointer has
    // left.
    _hover = -1;
    update();
}

void RightPanel::wheelEvent(QWheelEvent* event) {
    if (_pane != RightPane::queue) return;
    // The scroll range is the height of the rows beyond what the list can show, and 0 when they
    // fit.
    const double max = std::max(0.0, upNextCount() * rowHeight - (listBottom() - listTop()));
    // A usual wheel step of 120 moves the list by 60 px; turning the wheel up gives a positive
    // delta and so lowers the offset.
    _scroll = std::clamp(_scroll - event->angleDelta().y() / 2.0, 0.0, max);
    update();
}

}  // namespace orlun
