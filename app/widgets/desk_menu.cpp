/*
 * Shows a menu as a widget over the window with one main panel and at most one submenu panel.
 * Hovering or tapping a main row leads to setOpen(), which swaps the submenu panel and lays
 * everything out again; choosing a plain entry leads to tap(), which closes the menu before
 * running the action. The process-wide count rises in the constructor and falls once per menu,
 * with _closed deciding whether close() or the destructor lowers it.
 */
#include "widgets/desk_menu.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "widgets/desk_theme.h"
#include "widgets/menu_geometry.h"
#include "widgets/menu_panel.h"
#include "widgets/overlay_layer.h"

namespace orlun {

namespace {
int g_openMenus = 0;
}

int openMenuCount() noexcept { return g_openMenus; }

DeskMenu::DeskMenu(QWidget* window, QPointF point, QList<DeskMenuItem> items,
                   std::optional<QString> header)
    : QWidget(window), _point(point) {
    setAttribute(Qt::WA_NoSystemBackground);
    _main = new MenuPanel(std::move(items), header.value_or(QString()), true, this);
    connect(_main, &MenuPanel::rowEntered, this, [this](std::optional<int> row) {
        if (!row) return;  // leaving a row keeps the submenu
        const DeskMenuItem& item = _main->items()[*row];
        // Entering a row without an enabled submenu closes the one that is open.
        setOpen(item.submenu && item.enabled ? row : std::nullopt);
    });
    connect(_main, &MenuPanel::rowTapped, this,
            [this](int row) { tap(_main->items()[row], true, row); });
    ++g_openMenus;
}

// Covers a menu destroyed without close(), for instance along with its parent; the count would
// otherwise stay raised.
DeskMenu::~DeskMenu() {
    if (!_closed) {
        _closed = true;
        --g_openMenus;
    }
}

void DeskMenu::relayout() {
    const QSizeF win = size();
    const QRectF box = placeMenu(win, _point, _main->contentHeight(), _main->panelWidth());
    _main->setGeometry(QRect(int(box.x()), int(box.y()), int(box.width()), int(box.height())));
    _main->setScroll(_main->scroll());
    if (_sub) {
        const auto row = _main->openRow();
        if (row) {
            const QRectF s = placeSubmenu(win, _main->geometry(), _main->shownRowOffset(*row),
                                          _sub->contentHeight(), _sub->panelWidth());
            _sub->setGeometry(QRect(int(s.x()), int(s.y()), int(s.width()), int(s.height())));
            _sub->setScroll(_sub->scroll());
        }
    }
    update();
}

void DeskMenu::setOpen(std::optional<int> row) {
    // Moving within the row that is already open must not rebuild its panel.
    if (row == _main->openRow()) return;
    _main->setOpenRow(row);
    if (_sub) {
        _sub->hide();
        // The panel vanishes at once but is deleted from the event loop; clearing the pointer
        // keeps relayout() and paintEvent() off it meanwhile.
        _sub->deleteLater();
        _sub = nullptr;
    }
    if (row) {
        const DeskMenuItem& item = _main->items()[*row];
        _sub = new MenuPanel(*item.submenu, QString(), false, this);
        connect(_sub, &MenuPanel::rowTapped, this, [this](int r) {
            // A submenu inside a submenu only highlights.
            if (_sub && !_sub->items()[r].submenu) tap(_sub->items()[r], false, r);
        });
        _sub->show();
        _sub->raise();
    }
    relayout();
}

void DeskMenu::tap(const DeskMenuItem& item, bool inMain, int row) {
    if (!item.enabled) return;
    if (item.submenu) {
        if (inMain) setOpen(row);
        return;
    }
    // The item is a reference into a panel's list, so the action is copied while that list surely
    // exists.
    const auto action = item.onTap;  // the menu goes before the action runs
    close();
    if (action) action();
}

void DeskMenu::close() {
    if (_closed) return;
    // Set before the layer is touched, so a repeated call or the destructor cannot lower the count
    // again.
    _closed = true;
    --g_openMenus;
    OverlayLayer& layer = OverlayLayer::of(this);
    layer.removeKeyHandler(this);
    layer.remove(this);
}

void DeskMenu::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();
}

void DeskMenu::paintEvent(QPaintEvent*) {
    // Drop shadows under the panels, 8 px downward, stronger on the dark palette.
    const bool dark = OrPalette::of(this).isDark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (MenuPanel* panel : {_main, _sub}) {
        if (!panel) continue;
        const QRectF r = QRectF(panel->geometry()).translated(0, 8);
        // Six translucent shapes overlap, so the shadow darkens towards the panel. The outermost,
        // i = 6, reaches 9 px past the sides and bottom and 6 px past the top with radius 16; the
        // innermost reaches 1.5 and 1 px with radius 11.
        for (int i = 6; i >= 1; --i) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-i * 1.5, -i, i * 1.5, i * 1.5), 10 + i, 10 + i);
            p.fillPath(path, QColor(0, 0, 0, dark ? 14 : 6));
        }
    }
}

void DeskMenu::resizeEvent(QResizeEvent*) { relayout(); }

DeskMenu* showDeskMenu(QWidget* context, QPointF point, QList<DeskMenuItem> items,
                       std::optional<QString> header) {
    OverlayLayer& layer = OverlayLayer::of(context);
    auto* menu = new DeskMenu(layer.host(), point, std::move(items), std::move(header));
    QPointer<DeskMenu> self(menu);
    // The guarded pointer turns null when the menu is destroyed, so a late key event is declined
    // instead of reaching a dead object.
    layer.addKeyHandler(menu, [self](QKeyEvent& key) {
        if (!self || self->isClosed() || key.key() != Qt::Key_Escape) return false;
        self->close();
        return true;
    });
    layer.insert(menu, true);
    menu->relayout();
    return menu;
}

}  // namespace orlun
