#pragma once
// One panel of a desktop menu: MenuPanelPainter draws it (a value class that tests render
// into a QImage); MenuPanel is the widget that tracks the pointer, scrolls content taller
// than the panel and reports taps. Thread: main thread.

#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/desk_colors.h"
#include "widgets/desk_menu_item.h"
#include "widgets/or_palette.h"

class QPainter;

namespace orlun {

struct MenuPanelPainter {
    const QList<DeskMenuItem>* items = nullptr;
    QString header;  // empty: none
    OrPalette palette = OrPalette::light();
    DeskColors desk = DeskColors::light();
    std::optional<int> hovered;
    std::optional<int> open;  // row whose submenu is shown
    double scroll = 0;        // content offset when taller than the panel

    // Background, border, header, rows; the canvas is the panel's rectangle.
    void paint(QPainter& painter, QSizeF canvas) const;
    // Whether row `index` is drawn highlighted.
    bool highlighted(int index) const;
};

// The width a panel needs to show every entry whole: `base` (220 for a menu, 190 for a
// submenu) unless an entry's icon, label, shortcut and chevron, or the header, need more;
// never more than `maxWidth` (past it labels end in an ellipsis).
double menuPanelWidth(const QList<DeskMenuItem>& items, const QString& header, double base);
inline constexpr double menuMaxWidth = 360;

class MenuPanel : public QWidget {
    Q_OBJECT
public:
    MenuPanel(QList<DeskMenuItem> items, QString header, bool main, QWidget* parent);

    const QList<DeskMenuItem>& items() const noexcept { return _items; }
    const QString& header() const noexcept { return _header; }
    double contentHeight() const;
    // menuPanelWidth of this panel's entries.
    double panelWidth() const;
    double scroll() const noexcept { return _scroll; }
    void setScroll(double offset);
    std::optional<int> hovered() const noexcept { return _hovered; }
    std::optional<int> openRow() const noexcept { return _open; }
    void setOpenRow(std::optional<int> row);
    // The row under a point of the panel, if any (separators and the header count as none).
    std::optional<int> rowAt(QPointF pos) const;
    // Top of row `index` within the panel as shown (inner margin excluded, scroll applied).
    double shownRowOffset(int index) const;

Q_SIGNALS:
    // The pointer entered row `row` (or left every row: nullopt).
    void rowEntered(std::optional<int> row);
    void rowTapped(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void hover(std::optional<int> row);
    QList<DeskMenuItem> _items;
    QString _header;
    bool _main;
    std::optional<int> _hovered;
    std::optional<int> _open;
    double _scroll = 0;
};

}  // namespace orlun
