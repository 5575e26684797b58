#pragma once
// Every context and drop-down menu of the desktop: showDeskMenu puts a menu on the top of
// the window's overlay layer at a point (window coordinates), kept inside the window (see
// menu_geometry.h), with one level of submenus, an optional header line and shortcut
// labels. A tap or secondary tap outside its panels, Escape, or choosing an entry closes it;
// an entry's action runs after the menu has closed. openMenuCount() counts the menus shown
// (the shell ignores its shortcuts while it is above zero). Thread: main thread.

#include <QPointF>
#include <QWidget>
#include <optional>

#include "widgets/desk_menu_item.h"

namespace orlun {

class MenuPanel;

// The number of menus shown now, process-wide.
int openMenuCount() noexcept;

class DeskMenu : public QWidget {
    Q_OBJECT
public:
    DeskMenu(QWidget* window, QPointF point, QList<DeskMenuItem> items,
             std::optional<QString> header);
    ~DeskMenu() override;

    MenuPanel* mainPanel() const noexcept { return _main; }
    // The open submenu's panel, or null.
    MenuPanel* subPanel() const noexcept { return _sub; }
    bool isClosed() const noexcept { return _closed; }

    // Idempotent: the first call lowers the count, drops the key handler and removes the
    // menu from the layer.
    void close();
    // Places the panels for the present window size.
    void relayout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setOpen(std::optional<int> row);
    void tap(const DeskMenuItem& item, bool inMain, int row);
    QPointF _point;
    MenuPanel* _main;
    MenuPanel* _sub = nullptr;
    bool _closed = false;
};

// Shows a menu and answers it at once (it does not wait for a choice). Callers pass the
// pointer position of a secondary click, or the point 4 px below a button's bottom-left.
DeskMenu* showDeskMenu(QWidget* context, QPointF point, QList<DeskMenuItem> items,
                       std::optional<QString> header = std::nullopt);

}  // namespace orlun
