#pragma once
// SongTable: the song list of every song-listing screen. A header (30 px) and fixed 40 px
// rows painted only where they are in view, sorted through the table's controller, with a
// multiple selection by track id, keyboard focus row, plays through the shell, the track
// menu, song drags, an optional reorder mode for unsorted playlists and the sync cells.
// Row indexes refer to the sorted list. The table rebuilds when its controller, the player
// or the sync base notifies. Thread: main thread.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

#include "library/track.h"
#include "widgets/desk_menu_item.h"
#include "ui/library/song_table_controller.h"
#include "library/track_rows.h"

namespace orlun {

class Player;
class TableSync;

struct SongTableParams {
    QList<Track> tracks;
    SongTableController* controller = nullptr;
    // The owner hands `tracks` over in the controller's order already (it sorts the whole
    // list once and filters the sorted list), so the table shows them as they come.
    bool ordered = false;
    double width = 1100;  // the window width the default columns follow
    QString playLabel;
    QString playName;
    bool inAlbum = false;
    std::optional<QString> emptyText;
    std::function<void(const QList<Track>&)> onRemove;
    std::function<void(int from, int to)> onReorder;
    std::function<QList<DeskMenuItem>(const QList<Track>&, int row)> extraMenuItems;
};

// The payload of a song drag: the dragged songs in display order.
class TrackDrag : public QMimeData {
    Q_OBJECT
public:
    static inline const QString mimeType = QStringLiteral("application/x-orlun-tracks");
    explicit TrackDrag(QList<Track> tracks);
    const QList<Track>& tracks() const noexcept { return _tracks; }
    // The payload a drop carries, or null (also for an empty payload).
    static const TrackDrag* from(const QMimeData* data);

private:
    QList<Track> _tracks;
};

// The play accent of the app settings above `widget`, else the palette's accent.
QColor playAccentOf(const QWidget* widget);

class SongTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int headerHeight = 30;
    static constexpr int sideMargin = 12;
    static constexpr int gripWidth = 28;

    explicit SongTable(SongTableParams params, QWidget* parent = nullptr);
    ~SongTable() override;

    // The screen hands a new list object whenever its songs change.
    void setTracks(QList<Track> tracks);
    // The same for an ordered table, as rows of a list (no song is copied).
    void setRows(TrackRows rows);
    void setWindowWidth(double width);
    // What plays started here hand to the shell, and the text of an empty list.
    void setPlaySource(QString label, QString name);
    void setEmptyText(std::optional<QString> text);
    const SongTableParams& params() const noexcept { return _p; }

    // ---- what the table shows (for screens and tests) ----
    const QList<Track>& shown() const;
    qsizetype rowCount() const noexcept { return _sorted.size(); }
    const QList<TableColumn>& columns() const noexcept { return _columns; }
    bool reorderMode() const;
    // The songs a row acts on: the selection in display order when the row is selected,
    // else the row's song alone.
    QList<Track> songsOfRow(int row) const;
    // The songs a drag from the row carries (missing songs left out); empty: no drag.
    QList<Track> dragSongs(int row) const;
    int rowAt(int viewportY) const;
    int scrollOffset() const;

    // ---- actions (pointer and keys end here) ----
    void select(int row, bool command, bool shift);
    void play(int row, std::optional<QRectF> from);
    void openMenu(int row, QPointF windowPos);
    void ensureVisible(int row);

Q_SIGNALS:
    // The table rebuilt (sorted list and columns are current).
    void rebuilt();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class SongTableHeader;
    // Row painting: what every row reads once per paint and how one row's texts look.
    struct RowPaint;
    struct RowInk;
    void paintRows();
    RowPaint rowPaint(QPainter& painter) const;
    void paintRow(const RowPaint& paint, int row);
    // The number, the playing bars or the hovered row's play sign.
    void paintNumberCell(const RowPaint& paint, const RowInk& ink, const QRectF& cell);
    // The cover, the title, a missing song's notes and the hovered row's menu sign.
    void paintTitleCell(const RowPaint& paint, const RowInk& ink, const Track& t, const QRectF& cell);
    // Every other column's cell.
    void paintCell(const RowPaint& paint, const RowInk& ink, const Track& t, SongCol col, const QRectF& cell);
    QString tooltipAt(QPoint viewportPos) const;
    void rebuild();
    void relayout();
    bool handleKey(QKeyEvent& event);
    void moveTo(int row, bool shift);
    void mousePress(QMouseEvent& event);
    void mouseRelease(QMouseEvent& event);
    void mouseMove(QMouseEvent& event);
    void doubleClick(QMouseEvent& event);
    void headerPress(QMouseEvent& event);
    // Where the cells of a column lie within a row (viewport x).
    QRectF cellRect(SongCol col, int row) const;
    std::optional<SongCol> columnAt(double x) const;
    void phoneClick(int row);
    void thisPcClick(int row);
    void startDrag(int row);
    void updateBars();
    QPixmap coverOf(const Track& track);

    SongTableParams _p;
    TrackRows _given;  // what the owner handed over
    TrackRows _sorted;
    mutable std::optional<QList<Track>> _shownList;  // `_sorted` as songs, once asked for
    QList<TableColumn> _columns;
    bool _hasMissing = false;
    QWidget* _header;
    QPointer<Player> _player;
    QPointer<TableSync> _sync;
    int _hover = -1;
    std::optional<QPoint> _pressAt;
    int _pressRow = -1;
    std::optional<int> _reorderFrom;
    int _reorderTo = -1;
    QTimer _bars;
    QElapsedTimer _barsClock;
    QHash<qint64, QPixmap> _covers;
    QSet<qint64> _coversAsked;
};

}  // namespace orlun
