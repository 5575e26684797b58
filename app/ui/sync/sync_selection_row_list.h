#pragma once
// The rows of one list of a device's selection page (its playlists, or its groups or
// folders), kept between builds of the page: each build hands the looks of the rows to show,
// the rows there are take them in place (a row repaints only when its look changed), rows
// are made only when the list grows and the rest are hidden. The rows stand one under the
// other at the list's full width; the list is as high as its shown rows.
//
// Thread: main thread. Nothing here throws.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/sync/sync_selection_row.h"

namespace orlun {

class CoverArt;

class SyncSelectionRowList : public QWidget {
    Q_OBJECT
public:
    // `covers` may be null (no covers drawn). A tap on row i's tick box calls onTick(i), on
    // its arrow onArrow(i).
    SyncSelectionRowList(CoverArt* covers, std::function<void(int)> onTick, std::function<void(int)> onArrow,
                         QWidget* parent = nullptr);

    // Shows one row per look, in order. `kept` holds the data the looks' covers point into
    // until the next call.
    void setRows(std::vector<SyncSelectionRowLook> looks, std::shared_ptr<const void> kept = {});
    // The rows shown.
    int count() const noexcept { return _count; }
    SyncSelectionRow* row(int i) const { return i >= 0 && i < _count ? _rows[size_t(i)] : nullptr; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int from);

    CoverArt* _covers;
    std::function<void(int)> _onTick;
    std::function<void(int)> _onArrow;
    std::vector<SyncSelectionRow*> _rows;
    std::shared_ptr<const void> _kept;
    int _count = 0;
    int _height = 0;
};

}  // namespace orlun
