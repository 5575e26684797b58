// Painting and tooltips of SongTable's rows.
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>
#include <numbers>

#include "library/media_library.h"
#include "playback/player.h"
#include "widgets/accent_colors.h"
#include "widgets/app_scope.h"
#include "widgets/desk_colors.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/scope_lookup.h"
#include "widgets/text_style.h"
#include "ui/library/song_table.h"
#include "ui/library/sync_cells.h"
#include "ui/library/table_sync.h"
#include "ui/library/format_of.h"

namespace orlun {

namespace {

// tooltipAt uses this inset too, so the hover area of a tick box matches where it is painted.
constexpr double pad = 8;

// The outline is inset by 0.75, half its 1.5 pen, so the stroke stays inside the 17 px box; the 12
// px tick is centred by (17 - 12) / 2 = 2.5.
void paintBox(QPainter& painter, const QRectF& cell, bool ticked, const OrPalette& p, double x) {
    const QRectF box(x, cell.center().y() - 8.5, 17, 17);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (ticked) painter.fillPath(path, p.accent);
    painter.setPen(QPen(ticked ? p.accent : p.textDim, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    if (ticked) {
        painter.save();
        painter.translate(box.left() + 2.5, box.top() + 2.5);
        IconPainter{DeskIcons::check(), 12, p.accentInk}.paint(painter);
        painter.restore();
    }
}

void paintBoxCell(QPainter& painter, const QRectF& cell, const BoxCell& c, const OrPalette& p,
                  bool centred) {
    if (!c.ticked) {
        paintText(painter, cell.adjusted(pad, 0, -pad, 0), c.text, ds(12).withColor(p.textDim),
                  p.textDim, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        return;
    }
    paintBox(painter, cell, *c.ticked, p, centred ? cell.center().x() - 8.5 : cell.left() + pad);
}

// The three bars of the playing song: standing still at 8, 12, 6 px, else moving.
void paintNowBars(QPainter& painter, QPointF bottomLeft, const QColor& color,
                  std::optional<double> t) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double still[3] = {8, 12, 6};
    for (int i = 0; i < 3; ++i) {
        // t runs from 0 to 1 for one cycle. The sine is brought into 0 to 1, so heights stay
        // between 4 and 12 px, and each bar is 0.33 of a cycle ahead of the one before: at t = 0
        // they are about 8, 11.5 and 4.6 px high.
        const double h =
            t ? 4 + 8 * std::abs(0.5 + 0.5 * std::sin(2 * std::numbers::pi * (*t + 0.33 * i)))
              : still[i];
        painter.drawRoundedRect(QRectF(bottomLeft.x() + i * 4.5, bottomLeft.y() - h, 2.5, h), 1, 1);
    }
}

}  // namespace

// deskPlayAccent is asked only under an AppScope; without a scope, or when it gives no colour, the
// palette's accent is used.
QColor playAccentOf(const QWidget* widget) {
    if (findScope<AppScope>(widget) == nullptr) return OrPalette::of(widget).accent;
    return deskPlayAccent(widget).value_or(OrPalette::of(widget).accent);
}

// What the painting of every row reads once per paint.
struct SongTable::RowPaint {
    // rowPaint fills this struct by position, so the order of the fields must match its list. The
    // references tie it to the paint that built it; it must not be kept longer.
    QPainter& painter;
    const OrPalette& p;
    const DeskColors& dc;
    QColor playAccent;
    QColor hoverPlay;  // the play sign on the hovered row
    QColor line;       // the rule below a row
    const TableSync* sync;
    std::optional<QString> peer;  // the phone the sync columns speak of
    ArrivalInputs arrival;
    qint64 currentId;
    std::optional<double> barsT;  // the playing bars' phase; none while paused
    QSet<qint64> selected;
    int focus;
    double width;
};

// How one row's texts look: the playing song in the play accent and bold, a missing one dim.
struct SongTable::RowInk {
    // Also filled by position, in paintRow. For the playing song dim holds the play accent as
    // well, so its secondary texts are coloured too.
    int row;
    bool current;
    bool missing;
    QColor main;
    QColor dim;
    TextStyle text;
};

// Paints the rows first and the drop line last, as a row painted later would cover it. Only rows
// that touch the viewport are painted.
void SongTable::paintRows() {
    QPainter painter(viewport());
    const OrPalette& p = OrPalette::of(this);
    if (_sorted.isEmpty()) {
        const QString text =
            _p.emptyText.value_or(dt(QStringLiteral("曲がありません"), QStringLiteral("No songs")));
        paintText(painter, QRectF(viewport()->rect()), text, ds(13).withColor(p.textDim),
                  p.textDim, Qt::AlignCenter);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const RowPaint paint = rowPaint(painter);
    // The division rounds down to the row cut by the top edge. With rows 40 px high, an offset of
    // 90 and a viewport of 200, rows 2 to 7 are painted; the cap keeps last inside a short list.
    const int first = scrollOffset() / rowHeight;
    const int last = std::min<int>(static_cast<int>(_sorted.size()) - 1,
                                   (scrollOffset() + viewport()->height()) / rowHeight);
    for (int row = first; row <= last; ++row) paintRow(paint, row);
    // A row dragged down lands below its target, so the line moves one row further: from 2 to 5 it
    // lies above row 6, from 5 to 2 above row 2.
    if (_reorderFrom && _reorderTo >= 0) {
        // Where a dragged row would land.
        const double y = (_reorderTo + (_reorderTo > *_reorderFrom ? 1 : 0)) * rowHeight -
                         scrollOffset();
        painter.fillRect(QRectF(0, y - 1, paint.width, 2), p.accent);
    }
}

SongTable::RowPaint SongTable::rowPaint(QPainter& painter) const {
    const OrPalette& p = OrPalette::of(this);
    const TableSync* sync = _sync.data();
    // The phone and its arrivals are asked only when a column shows them.
    bool showsPhone = false;
    for (const TableColumn& tc : _columns) {
        showsPhone = showsPhone || tc.col == SongCol::phone || tc.col == SongCol::syncState;
    }
    // The bars' phase repeats every 900 ms, so 1125 ms gives 0.25. It stays empty while paused or
    // before the clock has started, and the bars then stand still.
    const bool playing = _player && _player->isPlaying();
    QColor line = p.border;
    line.setAlphaF(line.alphaF() * 0.55);
    // Here -1 stands for no current song and for no focused row. Arrivals are fetched only when
    // the list has missing songs, since only their notes use them.
    return RowPaint{
        painter,
        p,
        DeskColors::of(this),
        playAccentOf(this),
        findScope<AppScope>(this) != nullptr ? deskPlayAccent(this).value_or(p.text) : p.text,
        line,
        sync,
        showsPhone ? tablePhone(sync) : std::nullopt,
        _hasMissing ? ArrivalInputs::fetch(sync, shown()) : ArrivalInputs(),
        _player && _player->current() ? _player->current()->id : -1,
        playing && _barsClock.isValid() ? std::optional<double>(std::fmod(_barsClock.elapsed() / 900.0, 1.0))
                                        : std::nullopt,
        _p.controller != nullptr ? _p.controller->selectedIds() : QSet<qint64>(),
        _p.controller != nullptr ? _p.controller->focusIndex.value_or(-1) : -1,
        double(viewport()->width()),
    };
}

// Layers go from back to front: background, ring or rule, cells, grip. Selection wins over hover,
// so a selected row keeps its background under the mouse.
void SongTable::paintRow(const RowPaint& paint, int row) {
    QPainter& painter = paint.painter;
    const OrPalette& p = paint.p;
    const Track& t = _sorted[row];
    const QRectF rowRect(0, row * rowHeight - scrollOffset(), paint.width, rowHeight);
    if (paint.selected.contains(t.id)) {
        painter.fillRect(rowRect, paint.dc.selected);
    } else if (row == _hover) {
        painter.fillRect(rowRect, paint.dc.hover);
    }
    // The ring shows only while the table has the keyboard focus, and it takes the place of the
    // rule below the row.
    if (row == paint.focus && hasFocus()) {
        painter.setPen(QPen(paint.playAccent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rowRect.adjusted(1, 1, -1, -1), 2, 2);
    } else {
        painter.fillRect(QRectF(0, rowRect.bottom() - 1, paint.width, 1), paint.line);
    }
    const bool current = t.id == paint.currentId;
    const bool missing = isMissingTrack(t);
    // Playing is tested before missing, so a song that is both gets the accent.
    const RowInk ink{row,
                     current,
                     missing,
                     current ? paint.playAccent : missing ? p.textDim : p.text,
                     current ? paint.playAccent : p.textDim,
                     ds(12.5).withWeight(current ? 700 : 400)};
    for (const TableColumn& tc : _columns) {
        if (!tc.col) {
            paintNumberCell(paint, ink, QRectF(0, rowRect.top(), 34, rowHeight));
        } else if (*tc.col == SongCol::title) {
            paintTitleCell(paint, ink, t, cellRect(*tc.col, row));
        } else {
            paintCell(paint, ink, t, *tc.col, cellRect(*tc.col, row));
        }
    }
    if (reorderMode()) {
        painter.save();
        painter.translate(paint.width - gripWidth + 7, rowRect.center().y() - 7);
        IconPainter{DeskIcons::grip(), 14, p.textDim}.paint(painter);
        painter.restore();
    }
}

// Shows one of three things, in this order: the bars for the playing song, a play sign under the
// mouse, or the position counted from 1. The tallest bar is 12 px, so a baseline 6 below the
// centre keeps the bars centred.
void SongTable::paintNumberCell(const RowPaint& paint, const RowInk& ink, const QRectF& cell) {
    QPainter& painter = paint.painter;
    const QRectF in = cell.adjusted(pad, 0, -pad, 0);
    if (ink.current) {
        paintNowBars(painter, QPointF(in.left(), cell.center().y() + 6), paint.playAccent, paint.barsT);
    } else if (ink.row == _hover) {
        painter.save();
        painter.translate(in.left(), cell.center().y() - 6);
        IconPainter{DeskIcons::play(), 12, paint.hoverPlay}.paint(painter);
        painter.restore();
    } else {
        paintText(painter, in, QString::number(ink.row + 1), ds(12.5).withTabular().withColor(paint.p.textDim),
                  paint.p.textDim);
    }
}

// Lays out from left to right: cover, title, notes, with the menu sign at the right edge. x moves
// on by what paintText returns, so the notes follow a short title directly instead of standing in
// a fixed place.
void SongTable::paintTitleCell(const RowPaint& paint, const RowInk& ink, const Track& t, const QRectF& cell) {
    QPainter& painter = paint.painter;
    const OrPalette& p = paint.p;
    const QRectF in = cell.adjusted(pad, 0, -pad, 0);
    const QRectF cover(in.left(), cell.center().y() - 14, 28, 28);
    QPainterPath clip;
    clip.addRoundedRect(cover, 4, 4);
    const QPixmap pix = ink.missing ? QPixmap() : coverOf(t);
    if (!pix.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(cover.toRect(), pix);
        painter.restore();
    } else {
        // This is also the look while a cover is still loading; coverOf asks for a repaint once
        // the load ends.
        painter.setPen(QPen(p.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(clip);
        painter.save();
        painter.translate(cover.left() + 7, cover.top() + 7);
        IconPainter{DeskIcons::note(), 14, p.textDim}.paint(painter);
        painter.restore();
    }
    // A missing song's notes follow its title; the first one in a box. The hovered row keeps
    // room for the menu sign.
    double x = cover.right() + 10;
    const bool hovered = ink.row == _hover;
    const double right = hovered ? in.right() - 20 : in.right();
    QList<CellText> notes;
    if (ink.missing) notes = missingNotes(paint.sync, t, paint.arrival);
    double notesWidth = 0;
    const TextStyle noteStyle = ds(10.5).withColor(p.textDim);
    // The 16 covers the gap of 8 before a note and the 8 of padding in the first note's box; later
    // notes have no box and leave 8 spare.
    for (const CellText& n : notes) notesWidth += textWidth(n.text, noteStyle) + 16;
    // The notes' space is taken off first, so a long title gives way to them, but not below 40.
    // With 200 between x and right, notes of 106 leave 94 for the title, and notes of 180 leave
    // 40.
    const double titleRoom = std::max(40.0, right - x - notesWidth);
    x += paintText(painter, QRectF(x, cell.top(), titleRoom, rowHeight), t.title, ink.text.withColor(ink.main),
                   ink.main);
    for (int i = 0; i < notes.size(); ++i) {
        x += 8;
        const double w = textWidth(notes[i].text, noteStyle);
        if (x + w > right) break;
        if (i == 0) {
            painter.setPen(QPen(p.border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(x, cell.center().y() - 9, w + 8, 18), 4, 4);
            paintText(painter, QRectF(x + 4, cell.top(), w, rowHeight), notes[i].text, noteStyle, p.textDim);
            x += w + 8;
        } else {
            x += paintText(painter, QRectF(x, cell.top(), right - x, rowHeight), notes[i].text, noteStyle,
                           p.textDim);
        }
    }
    if (hovered) {
        painter.save();
        painter.translate(in.right() - 16, cell.center().y() - 8);
        IconPainter{DeskIcons::more(), 16, p.textDim}.paint(painter);
        painter.restore();
    }
}

void SongTable::paintCell(const RowPaint& paint, const RowInk& ink, const Track& t, SongCol col,
                          const QRectF& cell) {
    QPainter& painter = paint.painter;
    const OrPalette& p = paint.p;
    const QRectF in = cell.adjusted(pad, 0, -pad, 0);
    const QColor& main = ink.main;
    const QColor& dim = ink.dim;
    switch (col) {
    case SongCol::title:
        break;  // paintTitleCell
    case SongCol::artist:
        paintText(painter, in, t.artist, ds(12.5).withWeight(ink.current ? 700 : 600).withColor(main), main);
        break;
    case SongCol::album:
        paintText(painter, in, t.album, ink.text.withColor(dim), dim);
        break;
    case SongCol::length:
        paintText(painter, in, fmtDuration(t.duration), ink.text.withTabular().withColor(dim), dim,
                  Qt::AlignRight | Qt::AlignVCenter);
        break;
    case SongCol::format: {
        const QString f = formatOf(t);
        if (f.isEmpty()) break;
        const TextStyle badge = ds(11).withWeight(700).withColor(dim);
        const double w = textWidth(f, badge) + 10;
        const QRectF box(in.left(), cell.center().y() - 8, std::min(w, in.width()), 16);
        painter.setPen(QPen(p.border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 4, 4);
        paintText(painter, box, f, badge, dim, Qt::AlignCenter);
        break;
    }
    case SongCol::plays: {
        // Without a sync object or a known count this is 0, and zero leaves the cell blank.
        const int n = paint.sync != nullptr ? paint.sync->playCountOf(t).value_or(0) : 0;
        if (n >= 1) {
            paintText(painter, in, QString::number(n), ink.text.withTabular().withColor(dim), dim,
                      Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    }
    case SongCol::added:
        paintText(painter, in, fmtDate(t.added), ink.text.withColor(dim), dim);
        break;
    case SongCol::phone:
        paintBoxCell(painter, cell, phoneCell(paint.sync, t, paint.peer), p, true);
        break;
    case SongCol::syncState: {
        const CellText c = syncStateCell(paint.sync, t, paint.peer);
        const QColor color = inkColor(c.ink, p);
        paintText(painter, in, c.text, ds(12.5).withColor(color), color);
        break;
    }
    case SongCol::thisPc: {
        const BoxCell box = thisPcBox(paint.sync, t);
        paintBoxCell(painter, cell, box, p, false);
        // The note starts 8 px after the box or after the text. The text is measured in the same
        // ds(12) that paintBoxCell draws with; changing one without the other would misplace the
        // note.
        const double x = box.ticked ? in.left() + 17 + 8 : in.left() + textWidth(box.text, ds(12)) + 8;
        if (const auto note = thisPcNote(paint.sync, t)) {
            const QColor color = inkColor(note->ink, p);
            paintText(painter, QRectF(x, cell.top(), in.right() - x, rowHeight), note->text,
                      ds(11.5).withColor(color), color);
        }
        break;
    }
    }
}

// Asks the same cell functions as the painting, so the tooltip speaks of what is drawn. The answer
// is empty where no row or column lies under the mouse.
QString SongTable::tooltipAt(QPoint pos) const {
    const int row = rowAt(pos.y());
    if (row < 0) return {};
    const auto col = columnAt(pos.x());
    if (!col) return {};
    const Track& t = _sorted[row];
    const TableSync* sync = _sync.data();
    switch (*col) {
    case SongCol::phone: return phoneCell(sync, t, tablePhone(sync)).tooltip;
    case SongCol::syncState: return syncStateCell(sync, t, tablePhone(sync)).tooltip;
    case SongCol::thisPc: {
        const QRectF cell = cellRect(SongCol::thisPc, row);
        // Up to the right edge of the box the box answers, beyond it the note.
        if (pos.x() <= cell.left() + pad + 17) return thisPcBox(sync, t).tooltip;
        const auto note = thisPcNote(sync, t);
        return note ? note->tooltip : QString();
    }
    case SongCol::title: {
        if (!isMissingTrack(t)) return {};
        QStringList tips;
        for (const CellText& n : missingNotes(sync, t, ArrivalInputs::fetch(sync, {t}))) {
            if (!n.tooltip.isEmpty()) tips.append(n.tooltip);
        }
        return tips.join(QLatin1Char('\n'));
    }
    default: return {};
    }
}

// Tries three sources: covers already decoded, bytes the library has at hand, then a load in the
// background. A null pixmap means no cover for now, and paintTitleCell draws a placeholder.
// Painting calls this, so it must not wait for the load.
QPixmap SongTable::coverOf(const Track& track) {
    const auto it = _covers.constFind(track.id);
    if (it != _covers.constEnd()) return *it;
    auto* scope = findScope<AppScope>(this);
    MediaLibrary* library = scope != nullptr ? scope->services()->library : nullptr;
    if (library == nullptr) return {};
    constexpr int size = 64;
    if (const auto bytes = library->cachedArtwork(track.id, size)) {
        QPixmap pix;
        pix.loadFromData(*bytes);
        // Stored even when decoding failed, so the same bytes aren't decoded again at every paint.
        _covers.insert(track.id, pix);
        return pix;
    }
    // Painting asks for the same cover again and again; _coversAsked lets only the first request
    // start a load.
    if (!_coversAsked.contains(track.id) && !library->hasArtworkEntry(track.id, size)) {
        _coversAsked.insert(track.id);
        QPointer<SongTable> self(this);
        // The values are passed as parameters, not captured: a coroutine keeps copies of its
        // parameters in its own frame, while captures would vanish with the lambda at the end of
        // this statement.
        [](QPointer<SongTable> self, QPointer<MediaLibrary> lib, qint64 id) -> QCoro::Task<> {
            auto loading = lib->artwork(id, size);
            const auto bytes = co_await std::move(loading);
            // The table may be destroyed while the load runs; the QPointer then reads null.
            if (!self) co_return;
            QPixmap pix;
            if (bytes) pix.loadFromData(*bytes);
            // A failed load stores a null pixmap, and coverOf answers with it from then on while
            // the entry lasts.
            self->_covers.insert(id, pix);
            self->viewport()->update();
        }(self, library, track.id);
    }
    return {};
}

}  // namespace orlun
