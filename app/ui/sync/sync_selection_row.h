#pragma once
// One row of a device's selection page: a playlist, a group of songs (album or artist) or a
// folder. The row paints itself (a line on top, the tick box, the cover or icon, the texts
// and the count) and answers taps on its tick box and, for a folder with subfolders, on its
// arrow. A row can be given another look and kept (see SyncSelectionRowList). Thread: main
// thread.

#include <QWidget>
#include <functional>
#include <optional>

#include "library/track.h"
#include "ui/sync/sync_selection_values.h"
#include "widgets/text_style.h"

namespace orlun {

class CoverArt;

struct SyncSelectionRowLook {
    enum class Kind { playlist, group, folder };
    Kind kind = Kind::group;
    SyncTick tick = SyncTick::off;
    QString title;
    // Under the title: the album's artist, or a playlist's count line; none: no line.
    std::optional<QString> subtitle;
    bool subtitleWarn = false;
    // At the right: a playlist's size or a group's count.
    QString trailing;
    // The song whose cover a group or folder shows, in data the row's owner keeps alive
    // while the row shows it; null: a folder shows the folder icon.
    const Track* cover = nullptr;
    // Folder rows: depth, and for a folder with subfolders whether it is open.
    int depth = 0;
    std::optional<bool> open;

    bool operator==(const SyncSelectionRowLook&) const = default;
};

class SyncSelectionRow : public QWidget {
    Q_OBJECT
public:
    // `covers` may be null (no covers drawn).
    SyncSelectionRow(SyncSelectionRowLook look, CoverArt* covers, std::function<void()> onTick,
                     std::function<void()> onArrow = {}, QWidget* parent = nullptr);

    const SyncSelectionRowLook& look() const noexcept { return _look; }
    // Shows another look; repaints only when it differs.
    void setLook(SyncSelectionRowLook look);
    // Where the tick box and the arrow button are (the arrow: empty without one).
    QRectF boxRect() const;
    QRectF arrowRect() const;
    // The arrow's tooltip: "Expand" / "Collapse" (empty without an arrow).
    QString arrowTip() const;
    // What a tap at `pos` does.
    void tapAt(const QPointF& pos);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    double leftOfBox() const;

    SyncSelectionRowLook _look;
    CoverArt* _covers;
    std::function<void()> _onTick;
    std::function<void()> _onArrow;
};

// Paints a tick box of `side` in `rect`'s centre.
void paintSyncTick(QPainter& painter, const QRectF& rect, SyncTick tick, const QWidget* themed);

}  // namespace orlun
