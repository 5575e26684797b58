/*
 * Turns the library counts, the playlists and the current place into one flat list of entries with
 * ready rectangles. rebuild() makes this list anew on every change of size, form, place or
 * observed store. Painting, hit testing, tooltips and drags then only read it, so an index into
 * the list holds no longer than the next rebuild. Playlist rows keep unscrolled rectangles, and
 * shown() applies the scroll offset wherever a row is drawn or hit. Clicks leave through the
 * callbacks; row menus and song drops go to the row actions.
 */
#include "shell/side_menu.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "library/folder_library.h"
#include "library/media_library.h"
#include "playlists/playlist_store.h"
#include "widgets/desk_colors.h"
#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/playlist_row_actions.h"
#include "widgets/desk_text.h"
#include "widgets/or_icon.h"
#include "widgets/or_palette.h"
#include "widgets/text_style.h"

namespace orlun {
namespace {

TextStyle headStyle() { return ds(11).withWeight(700).withSpacing(0.44); }

// Walks the digits from the left and puts a comma wherever the count of digits still to come is a
// multiple of three. For 1234567 (7 digits) that is before index 1 and index 4, giving
// "1,234,567". The test i > 0 keeps a comma from leading a number such as 123456.
QString n_(qint64 n) {
    const QString digits = QString::number(n);
    QString out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

}  // namespace

QString commas(qint64 n) { return n_(n); }

QString playlistDropHint(const QString& name, int count) {
    return dt(name + QStringLiteral(" に ") + QString::number(count) + QStringLiteral(" 曲を追加"),
              QStringLiteral("Add ") + enN(count, QStringLiteral("song")) + QStringLiteral(" to ") + name);
}

// Measures the bounding box of the word itself, not the font's line height. rebuild() sizes the
// headings with this value and paintEvent() sizes their text with it, so both must go on using the
// same function.
double SideMenu::headTextHeight() {
    const QString word = dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists"));
    return QFontMetricsF(headStyle().font()).boundingRect(word).height();
}

SideMenu::SideMenu(MediaLibrary* library, PlaylistStore* playlists, FolderLibrary* folders,
                   PlaylistRowActions* rows, QWidget* parent)
    : QWidget(parent), _library(library), _playlists(playlists), _folders(folders), _rows(rows) {
    setMouseTracking(true);
    // Without row actions nothing could take a drop, so the widget does not register as a drop
    // target at all.
    setAcceptDrops(rows != nullptr);
    // The folder library is not connected here: its count is read again at whichever rebuild comes
    // next.
    if (library) connect(library, &Observable::changed, this, &SideMenu::rebuild);
    if (playlists) connect(playlists, &Observable::changed, this, &SideMenu::rebuild);
    rebuild();
}

// The early return spares a full rebuild when the form stays the same.
void SideMenu::setCompact(bool compact) {
    if (compact == _compact) return;
    _compact = compact;
    rebuild();
}

// The selection is stored in each entry, so a new place needs a rebuild and not just a repaint.
void SideMenu::setPlace(const DeskPlace& place) {
    _place = place;
    rebuild();
}

void SideMenu::resizeEvent(QResizeEvent*) { rebuild(); }

void SideMenu::rebuild() {
    // Rows may move: a drag in progress finds its row again at its next move.
    _dropRow = -1;
    _dropCount = 0;
    _entries.clear();
    const double w = width();
    double y = 0;
    // Appends one fixed row at y and moves y on by 36 px: the 34 px row with 1 px of air above and
    // below. The order of the calls is therefore the order on screen.
    auto item = [&](DeskPlace place, QString icon, QString label, QString count) {
        Entry e;
        e.place = place;
        e.icon = std::move(icon);
        e.label = std::move(label);
        e.count = _compact ? QString() : std::move(count);
        // The narrow form has no rows for single playlists, so its one Playlists icon also lights
        // up while a playlist is open.
        e.selected = _place == place ||
                     (_compact && place.section == DeskSection::playlists &&
                      _place.section == DeskSection::playlist);
        e.rect = QRectF(8, y + 1, std::max(0.0, w - 16), itemHeight);
        y += itemHeight + 2;
        _entries.append(e);
    };
    // 12 px above the text and 4 px below. paintEvent() starts the heading text at the same 12 px.
    const double headH = 12 + headTextHeight() + 4;
    if (!_compact) {
        Entry h;
        h.kind = Entry::Kind::head;
        h.label = dt(QStringLiteral("ライブラリ"), QStringLiteral("Library"));
        h.rect = QRectF(0, y, w, headH);
        y += headH;
        _entries.append(h);
    } else {
        y += 10;
    }
    // A missing service counts as 0, so the menu keeps its rows without a library.
    const qint64 songs = _library ? _library->tracks().size() : 0;
    const qint64 albums = _library ? _library->albums().size() : 0;
    const qint64 artists = _library ? _library->artists().size() : 0;
    const qint64 dirs = _folders ? _folders->musicDirs().size() : 0;
    item(DeskSection::songs, DeskIcons::note(), dt(QStringLiteral("曲"), QStringLiteral("Songs")),
         commas(songs));
    item(DeskSection::albums, DeskIcons::album(),
         dt(QStringLiteral("アルバム"), QStringLiteral("Albums")), commas(albums));
    item(DeskSection::artists, DeskIcons::artist(),
         dt(QStringLiteral("アーティスト"), QStringLiteral("Artists")), commas(artists));
    item(DeskSection::folders, DeskIcons::folder(),
         dt(QStringLiteral("フォルダ"), QStringLiteral("Folders")), commas(dirs));

    // The bottom block: separator, Sync, Sound, Settings, 6 px.
    const double bottomH = 13 + 3 * (itemHeight + 2) + 6;
    // bottomH is 13 + 3 * 36 + 6 = 127 px, so in a 600 px high menu the block starts at 473. In a
    // very short window y wins: the block then follows the entries above and runs off the lower
    // edge instead of covering them.
    const double bottomTop = std::max(y, double(height()) - bottomH);
    if (_compact) {
        Entry s;
        s.kind = Entry::Kind::sep;
        s.rect = QRectF(14, y + 8, std::max(0.0, w - 28), 1);
        y += 17;
        _entries.append(s);
        item(DeskSection::playlists, DeskIcons::list(),
             dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists")), QString());
        // An empty rectangle contains no point, which turns the wheel off in the narrow form. The
        // two heading buttons keep their old rectangles, so their users must check _compact first.
        _listRect = QRectF();
        _listHeight = 0;
    } else {
        Entry h;
        h.kind = Entry::Kind::head;
        h.place = DeskSection::playlists;
        h.label = dt(QStringLiteral("プレイリスト"), QStringLiteral("Playlists"));
        h.selected = _place.section == DeskSection::playlists;
        h.rect = QRectF(0, y, w, headH);
        // The buttons are laid out from the right edge. At a width of 220, import covers x 192 to
        // 208 and new covers x 168 to 184, level with the heading text.
        _importRect = QRectF(w - 12 - 16, y + 12, 16, 16);
        _newRect = QRectF(_importRect.left() - 8 - 16, y + 12, 16, 16);
        y += headH;
        _entries.append(h);
        // The list gets what is left between its heading and the bottom block, down to zero
        // height.
        _listRect = QRectF(0, y, w, std::max(0.0, bottomTop - y));
        // Rows are placed with their own ly, so a long list may run past _listRect without pushing
        // the bottom block down. y stays at the top of the list.
        double ly = y;
        const QList<PlaylistPtr> lists =
            _playlists ? _playlists->playlists() : QList<PlaylistPtr>{};
        for (const PlaylistPtr& p : lists) {
            Entry e;
            e.playlist = true;
            e.place = DeskPlace(DeskSection::playlist, p->id);
            e.icon = DeskIcons::list();
            e.label = p->name;
            e.count = commas(p->rows.size());
            e.selected = _place == e.place;
            e.rect = QRectF(8, ly + 1, std::max(0.0, w - 16), itemHeight);
            ly += itemHeight + 2;
            _entries.append(e);
        }
        _listHeight = ly - y;
        // The list may have become shorter or the window taller. With 20 playlists (720 px) in a
        // 300 px area the offset may reach 420; with 5 left (180 px) it falls back to 0.
        _scroll = std::clamp(_scroll, 0.0, std::max(0.0, _listHeight - _listRect.height()));
    }
    // Jumps over the list area to the bottom block. When the heading already reached below
    // bottomTop, the block follows the heading instead.
    y = std::max(y, bottomTop);
    Entry s;
    s.kind = Entry::Kind::sep;
    s.rect = QRectF(14, y + 6, std::max(0.0, w - 28), 1);
    y += 13;
    _entries.append(s);
    item(DeskSection::sync, DeskIcons::sync(), dt(QStringLiteral("同期"), QStringLiteral("Sync")),
         QString());
    item(DeskSection::sound, DeskIcons::eq(),
         dt(QStringLiteral("サウンド"), QStringLiteral("Sound")), QString());
    item(DeskSection::settings, DeskIcons::gear(),
         dt(QStringLiteral("設定"), QStringLiteral("Settings")), QString());
    update();
}

// Everything that draws or hits an entry must go through here, or scrolled rows would react at a
// place other than where they are seen.
QRectF SideMenu::shown(const Entry& e) const {
    return e.playlist ? e.rect.translated(0, -_scroll) : e.rect;
}

int SideMenu::hitTest(QPointF point) const {
    for (int i = 0; i < _entries.size(); ++i) {
        const Entry& e = _entries[i];
        if (e.kind != Entry::Kind::item && e.kind != Entry::Kind::head) continue;
        // Playlist rows come before the bottom entries in the list. Without this test a row
        // scrolled out of view would catch clicks meant for Sync, Sound or Settings.
        if (e.playlist && !_listRect.contains(point)) continue;
        if (shown(e).contains(point)) return i;
    }
    return -1;
}

void SideMenu::tapAt(QPointF point) {
    // Both buttons lie inside the Playlists heading, which is itself clickable. They are tested
    // first so that a click on them does not open the playlists page.
    if (!_compact && _newRect.contains(point)) {
        if (_onNew) _onNew();
        return;
    }
    if (!_compact && _importRect.contains(point)) {
        if (_onImport) _onImport();
        return;
    }
    const int i = hitTest(point);
    if (i < 0) return;
    const Entry& e = _entries[i];
    // Of the headings only Playlists leads somewhere; the Library heading ignores clicks.
    if (e.kind == Entry::Kind::head && e.place.section != DeskSection::playlists) return;
    if (e.kind == Entry::Kind::head && e.label.isEmpty()) return;
    if (_onGo) _onGo(e.place);
}

void SideMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) tapAt(event->position());
    event->accept();
}

void SideMenu::mouseMoveEvent(QMouseEvent* event) {
    const int i = hitTest(event->position());
    // Headings get no hover fill, so only items count as hovered. The Playlists heading still gets
    // the hand cursor below.
    const int h = (i >= 0 && _entries[i].kind == Entry::Kind::item) ? i : -1;
    const bool onHeadBtn =
        !_compact && (_newRect.contains(event->position()) || _importRect.contains(event->position()));
    const bool clickable = h >= 0 || onHeadBtn ||
                           (i >= 0 && _entries[i].place.section == DeskSection::playlists);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!_compact && _newRect.contains(event->position())) {
        setToolTip(dt(QStringLiteral("新しいプレイリスト"), QStringLiteral("New playlist")));
    } else if (!_compact && _importRect.contains(event->position())) {
        setToolTip(dt(QStringLiteral("m3u8 をインポート"), QStringLiteral("Import m3u8")));
    } else {
        setToolTip(QString());
    }
    if (h != _hover) {
        _hover = h;
        update();
    }
}

// The result is an index into _entries, not the playlist's position in the store.
int SideMenu::playlistAt(QPointF point) const {
    const int i = hitTest(point);
    return i >= 0 && _entries[i].playlist ? i : -1;
}

// A drag sends many moves, so an unchanged row and count return before the repaint. A row is kept
// only together with a positive count.
void SideMenu::setDrop(int row, int count) {
    if (row < 0) count = 0;
    if (row == _dropRow && count == _dropCount) return;
    _dropRow = count > 0 ? row : -1;
    _dropCount = count;
    update();
}

QString SideMenu::dropHint() const {
    if (_dropRow < 0 || _dropRow >= _entries.size()) return {};
    return playlistDropHint(_entries[_dropRow].label, _dropCount);
}

// The padding here (8 px at each side, 3 px above and below) is taken off again when the text is
// painted. The bubble starts 24 px above the visible top of the row, so it follows the scrolling.
QRectF SideMenu::dropBubble() const {
    const QString hint = dropHint();
    if (hint.isEmpty()) return {};
    const QRectF r = shown(_entries[_dropRow]);
    const double w = textWidth(hint, ds(11)) + 16;
    const double h = QFontMetricsF(ds(11).font()).height() + 6;
    return {r.left() + 30, r.top() - 24, w, h};
}

void SideMenu::contextMenuEvent(QContextMenuEvent* event) {
    const int i = playlistAt(event->pos());
    if (i < 0 || !_rows) return;
    QList<DeskMenuItem> items = _rows->rowMenu(this, _entries[i].place.id.value_or(QString()));
    if (items.isEmpty()) return;
    // The menu position is handed over in the coordinates of the top-level window, not of this
    // column.
    QWidget* top = window();
    showDeskMenu(this, top->mapFromGlobal(event->globalPos()), std::move(items));
    event->accept();
}

void SideMenu::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void SideMenu::dragMoveEvent(QDragMoveEvent* event) {
    const int count = _rows ? _rows->draggedSongs(event->mimeData()) : 0;
    // Payloads without songs skip the row search and clear any mark left from before.
    const int row = count > 0 ? playlistAt(event->position()) : -1;
    setDrop(row, count);
    // Only song drags over a playlist are taken; files from outside go on to the window.
    if (row >= 0) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void SideMenu::dragLeaveEvent(QDragLeaveEvent*) { setDrop(-1, 0); }

void SideMenu::dropEvent(QDropEvent* event) {
    const int count = _rows ? _rows->draggedSongs(event->mimeData()) : 0;
    // The row is found again from the drop point, because a rebuild may have cleared the marked
    // one since the last move.
    const int row = count > 0 ? playlistAt(event->position()) : -1;
    setDrop(-1, 0);
    if (row < 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    _rows->dropSongs(this, event->mimeData(), _entries[row].place.id.value_or(QString()));
}

void SideMenu::leaveEvent(QEvent*) {
    _hover = -1;
    update();
}

void SideMenu::wheelEvent(QWheelEvent* event) {
    if (!_listRect.contains(event->position())) return;
    const double max = std::max(0.0, _listHeight - _listRect.height());
    // An ordinary wheel notch is 120 units, so it moves the list by 60 px. Turning the wheel away
    // from the user gives a positive delta and scrolls towards the top.
    _scroll = std::clamp(_scroll - event->angleDelta().y() / 2.0, 0.0, max);
    update();
}

void SideMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrPalette& pal = OrPalette::of(this);
    const DeskColors& desk = DeskColors::of(this);
    p.fillRect(rect(), desk.panel);
    p.fillRect(QRectF(width() - 1, 0, 1, height()), pal.border);
    for (int i = 0; i < _entries.size(); ++i) {
        const Entry& e = _entries[i];
        if (e.kind == Entry::Kind::sep) {
            p.fillRect(e.rect, pal.border);
            continue;
        }
        if (e.kind == Entry::Kind::head) {
            const bool hasActions = e.place.section == DeskSection::playlists;
            // The Playlists heading leaves 52 px free at the right: a 12 px margin and 40 px for
            // two 16 px buttons with an 8 px gap. At a width of 220 the text ends at x 168, where
            // the first button begins.
            const QRectF text(16, e.rect.top() + 12, e.rect.width() - 16 - (hasActions ? 12 + 40 : 16),
                              headTextHeight());
            paintText(p, text, e.label,
                      headStyle().withColor(e.selected ? pal.accent : pal.textDim), pal.textDim);
            if (hasActions) {
                for (const auto& [r, icon] : {std::pair{_newRect, DeskIcons::plus()},
                                              std::pair{_importRect, DeskIcons::imp()}}) {
                    p.save();
                    // Centres the 14 px icon in its 16 px button.
                    p.translate(r.topLeft() + QPointF(1, 1));
                    IconPainter{icon, 14, pal.textDim}.paint(p);
                    p.restore();
                }
            }
            continue;
        }
        if (e.kind != Entry::Kind::item) continue;
        p.save();
        // Cuts off rows that are partly scrolled out, which would otherwise paint over the heading
        // or the bottom block. The restore at the end of the loop body lifts the clip for the next
        // entry.
        if (e.playlist) p.setClipRect(_listRect);
        const QRectF r = shown(e);
        QPainterPath box;
        box.addRoundedRect(r, 8, 8);
        const bool dropping = i == _dropRow;
        if (e.selected || dropping) {
            p.fillPath(box, desk.selected);
        } else if (i == _hover) {
            p.fillPath(box, desk.hover);
        }
        if (dropping) {
            QPainterPath border;
            border.addRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
            p.strokePath(border, QPen(pal.accent, 2));
        }
        if (e.selected) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(r.left(), r.top() + 10, 3, 16), 2, 2);
            p.fillPath(bar, pal.accent);
        }
        const double iconX = _compact ? r.center().x() - 8.5 : r.left() + 10;
        p.save();
        p.translate(iconX, r.center().y() - 8.5);
        IconPainter{e.icon, 17, pal.text}.paint(p);
        p.restore();
        if (!_compact) {
            // right is the free edge of the row: the count and the sync dot each move it left, and
            // the label gets the rest. In a 220 px menu it starts at 202; a count 20 px wide
            // leaves 176, so the label runs from 45 to 176.
            double right = r.right() - 10;
            if (!e.count.isEmpty()) {
                const TextStyle cs = ds(11).withColor(pal.textDim);
                const double cw = textWidth(e.count, cs);
                paintText(p, QRectF(right - cw, r.top(), cw, r.height()), e.count, cs, pal.textDim);
                right -= cw + 6;
            }
            // The callback is asked at each paint, so a changed connection shows only after
            // something repaints the menu.
            if (e.place.section == DeskSection::sync && _syncDot && _syncDot()) {
                p.setBrush(argb(0xFF2FBF71));
                p.setPen(Qt::NoPen);
                p.drawEllipse(QRectF(right - 7, r.center().y() - 3.5, 7, 7));
                right -= 13;
            }
            const double lx = r.left() + 10 + 17 + 10;
            paintText(p, QRectF(lx, r.top(), std::max(0.0, right - lx), r.height()), e.label,
                      ds(13).withWeight(e.selected ? 700 : 400), pal.text);
        }
        p.restore();
    }
    // The drop bubble sits above its row, outside the row's bounds.
    if (const QRectF bubble = dropBubble(); !bubble.isEmpty()) {
        // Drawn after the loop so that no later row covers it, and free of the list's clip, since
        // the bubble of the first row reaches up into the heading.
        QPainterPath path;
        path.addRoundedRect(bubble, 5, 5);
        p.fillPath(path, argb(0xFF1B2733));
        paintText(p, bubble.adjusted(8, 3, -8, -3), dropHint(), ds(11), Qt::white);
    }
}

}  // namespace orlun
