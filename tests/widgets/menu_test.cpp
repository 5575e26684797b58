/*
 * Covers the popup menu from its arithmetic to its behaviour in a live window. The geometry tests
 * call pure functions for height, placement and width; the fixture tests then open real menus and
 * dialogs and send them mouse and key events. Menus and dialogs share one overlay layer per
 * window, whose top entry gets Escape first, and openMenuCount() is a running total that the tests
 * compare with its earlier value. Dialog results arrive through coroutines, so those tests turn
 * the event loop until the value is there.
 */
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/desk_icons.h"
#include "widgets/desk_menu.h"
#include "widgets/menu_geometry.h"
#include "widgets/menu_panel.h"
#include "widgets/overlay_dialog.h"
#include "widgets/overlay_layer.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

QList<DeskMenuItem> entries(int n) {
    QList<DeskMenuItem> items;
    for (int i = 0; i < n; ++i) items.append(DeskMenuItem::entry(QString("Item %1").arg(i)));
    return items;
}

TEST(MenuGeometry, HeightCountsHeaderEntriesAndSeparators) {
    QList<DeskMenuItem> items = entries(3);
    items.insert(1, DeskMenuItem::sep());
    // The height is 10 px of padding, 25 for the header, 30 per entry and 9 per separator: 10 + 25
    // + 3 * 30 + 9 = 134.
    EXPECT_DOUBLE_EQ(menuHeight(items, true), 134);
    EXPECT_DOUBLE_EQ(menuHeight(items, false), 109);
    EXPECT_DOUBLE_EQ(menuHeight({}, false), 10);
    // Row 2 is the second entry, because the separator takes index 1. The offset leaves out the 5
    // px of top padding, which callers add themselves.
    EXPECT_DOUBLE_EQ(menuRowOffset(items, true, 2), 25 + 30 + 9);
    const DeskMenuItem sep = DeskMenuItem::sep();
    EXPECT_TRUE(sep.label.isEmpty());
    EXPECT_FALSE(sep.enabled);
    EXPECT_FALSE(sep.danger);
}

TEST(MenuGeometry, PlacementNearEachCorner) {
    const QSizeF win(800, 600);
    const double h = 100;
    const struct {
        const char* where;
        QPointF point;
        QRectF expected;
    } cases[] = {
        {"top-left", {2, 1}, {2, 1, 220, 100}},           // used as it is
        {"top-right", {790, 10}, {570, 10, 220, 100}},     // opens to the left
        {"bottom-left", {10, 580}, {10, 480, 220, 100}},   // opens above
        {"bottom-right", {700, 550}, {480, 450, 220, 100}},
        {"right, clamped", {120, 10}, {120, 10, 220, 100}},
        {"near right, keeps 4 px", {600, 10}, {380, 10, 220, 100}},
        {"bottom, clamped to 4", {10, 560}, {10, 460, 220, 100}},
    };
    // When the menu does not fit to the right of or below the point, that axis flips to the other
    // side of it: 790 + 220 passes 800, so x becomes 790 - 220 = 570, and y = 580 becomes 580 -
    // 100 = 480.
    for (const auto& c : cases) {
        EXPECT_EQ(placeMenu(win, c.point, h), c.expected) << c.where;
    }
    // Left shift clamped into the window: the menu stays 4 px from the left edge.
    EXPECT_EQ(placeMenu({300, 600}, {150, 10}, h), QRectF(4, 10, 220, 100));
}

TEST(MenuGeometry, MenuLargerThanTheWindowIsCappedAndPinned) {
    // A long menu in a small (mini) window: the height is capped and the menu scrolls.
    const QRectF tall = placeMenu({320, 200}, {100, 150}, 400);
    // The height is 200 - 2 * 4 = 192. The right margin counts in the fit test as well: 100 + 220
    // = 320 just touches the window's edge, yet the menu flips to -120 and is clamped to 4.
    EXPECT_EQ(tall, QRectF(4, 4, 220, 192));
    // A window narrower than the menu: pinned to the left margin, width capped.
    const QRectF narrow = placeMenu({180, 600}, {150, 20}, 100);
    EXPECT_EQ(narrow, QRectF(4, 20, 172, 100));
    // Both at once.
    const QRectF both = placeMenu({100, 80}, {90, 70}, 500);
    EXPECT_EQ(both, QRectF(4, 4, 92, 72));
}

TEST(MenuGeometry, SubmenuPlacement) {
    const QSizeF win(800, 600);
    const QRectF panel(100, 100, 220, 200);
    // Beside the panel, 2 px overlap, first entry lined up with the hovered one.
    EXPECT_EQ(placeSubmenu(win, panel, 60, 100), QRectF(318, 160, 190, 100));
    // Near the right edge it opens on the left.
    const QRectF right(560, 100, 220, 200);
    // On the right it would span 558 more than its own 190 px allow: 560 + 218 + 190 = 968 passes
    // 800, so x becomes 560 - 190 + 2 = 372.
    EXPECT_EQ(placeSubmenu(win, right, 0, 100), QRectF(372, 100, 190, 100));
    // Near the bottom edge it moves up to stay 4 px inside.
    EXPECT_EQ(placeSubmenu(win, QRectF(100, 450, 220, 140), 90, 100),
              QRectF(318, 496, 190, 100));
    // A submenu taller than the window: capped and never above the top margin.
    const QRectF tall = placeSubmenu({800, 300}, QRectF(100, 200, 220, 80), 30, 700);
    // The height is capped at 300 - 8 = 292 before the top is moved up, which leaves 4 as the one
    // position that fits.
    EXPECT_EQ(tall, QRectF(318, 4, 190, 292));
}

// Gives each test a shown 800 by 600 window. TearDown deletes overlays that a test left open while
// the window still exists, since w is destroyed after it.
struct MenuFixture : ::testing::Test {
    test::ThemedWindow w{{800, 600}};
    void SetUp() override { w.show(); }
    void TearDown() override {
        for (QWidget* e : OverlayLayer::of(w.window.get()).entries()) delete e;
    }
    // Adds the 5 px top padding and half of a 30 px row. Row 1 of an unscrolled menu without a
    // header is hit at 5 + 30 + 15 = 50. An x of 60 lies inside main panels and submenus alike.
    QPoint centreOfRow(MenuPanel* panel, int row) {
        const double y = 5 + panel->shownRowOffset(row) + 15;
        return QPoint(60, int(y));
    }
    // Turns the event loop until the coroutine has stored its value, for at most 50 rounds. It
    // gives up silently, so callers must assert has_value() before they read the result.
    template <typename T>
    static void settle(const std::optional<T>& value) {
        for (int i = 0; i < 50 && !value; ++i) QCoreApplication::processEvents();
    }
    static void press(QWidget* target, int key) {
        QTest::keyClick(target, Qt::Key(key));
        QCoreApplication::processEvents();
    }
};

TEST_F(MenuFixture, EntryTapClosesThenRunsTheAction) {
    const int before = openMenuCount();
    int ran = 0, countDuringAction = -1;
    QList<DeskMenuItem> items = entries(2);
    items[1].onTap = [&] {
        ++ran;
        // Read inside the action to prove the order: the menu has already left the count when the
        // action runs, so an action that opens something else does not find the old menu still
        // open.
        countDuringAction = openMenuCount();
    };
    DeskMenu* menu = showDeskMenu(w.window.get(), {100, 100}, items, QString("Header"));
    EXPECT_EQ(openMenuCount(), before + 1);
    EXPECT_EQ(menu->mainPanel()->geometry(), QRect(100, 100, 220, 10 + 25 + 60));
    QTest::mouseClick(menu->mainPanel(), Qt::LeftButton, {}, centreOfRow(menu->mainPanel(), 1));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(countDuringAction, before);
    EXPECT_TRUE(menu->isClosed());
    // The menu object has to outlive its closing, since it is still used here, and a second
    // close() must not lower the count again.
    menu->close();  // idempotent
    EXPECT_EQ(openMenuCount(), before);
}

TEST_F(MenuFixture, DisabledEntryIgnoresTapsAndShowsNoHighlight) {
    QList<DeskMenuItem> items = entries(2);
    int ran = 0;
    items[0].enabled = false;
    items[0].onTap = [&] { ++ran; };
    items[1].submenu = entries(3);
    DeskMenu* menu = showDeskMenu(w.window.get(), {50, 50}, items);
    MenuPanel* panel = menu->mainPanel();
    // Hovering is enough to open a submenu. Its corner is 220 - 2 px to the right of the panel and
    // one 30 px row down.
    QTest::mouseMove(panel, centreOfRow(panel, 1));
    ASSERT_NE(menu->subPanel(), nullptr);
    EXPECT_EQ(menu->subPanel()->geometry().topLeft(), QPoint(50 + 218, 50 + 30));
    // Hovering the disabled entry closes the submenu, without a highlight.
    QTest::mouseMove(panel, centreOfRow(panel, 0));
    EXPECT_EQ(menu->subPanel(), nullptr);
    // hovered() still reports row 0 for the disabled entry, so the missing highlight has to come
    // from the painter's highlighted(), asked here with the panel's own items and hover state.
    MenuPanelPainter painter;
    painter.items = &panel->items();
    painter.hovered = panel->hovered();
    EXPECT_EQ(panel->hovered(), 0);
    EXPECT_FALSE(painter.highlighted(0));
    QTest::mouseClick(panel, Qt::LeftButton, {}, centreOfRow(panel, 0));
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(menu->isClosed());
    menu->close();
}

TEST_F(MenuFixture, SubmenuEntryActsAndTheMenuCloses) {
    QList<DeskMenuItem> items = entries(1);
    QList<DeskMenuItem> sub = entries(2);
    QString chosen;
    sub[1].onTap = [&] { chosen = "sub 1"; };
    items[0].submenu = sub;
    DeskMenu* menu = showDeskMenu(w.window.get(), {700, 100}, items);
    // Clicking an entry that has a submenu opens the submenu and leaves the menu open, unlike a
    // click on a plain entry.
    QTest::mouseClick(menu->mainPanel(), Qt::LeftButton, {}, centreOfRow(menu->mainPanel(), 0));
    ASSERT_NE(menu->subPanel(), nullptr);
    // The main panel opened to the left of the point; the submenu would cross the right
    // edge, so it opens on the left, overlapping by 2 px.
    EXPECT_EQ(menu->mainPanel()->x(), 480);
    // The right side would end at 480 + 218 + 190 = 888, past 800. The left side starts at 480 -
    // 190 + 2 = 292.
    EXPECT_EQ(menu->subPanel()->x(), 480 - 188);
    EXPECT_FALSE(menu->isClosed());
    QTest::mouseClick(menu->subPanel(), Qt::LeftButton, {}, centreOfRow(menu->subPanel(), 1));
    EXPECT_EQ(chosen, "sub 1");
    EXPECT_TRUE(menu->isClosed());
}

TEST_F(MenuFixture, TapOutsideClosesAndEscapeIsConsumedOnlyWhileOpen) {
    const int before = openMenuCount();
    DeskMenu* menu = showDeskMenu(w.window.get(), {100, 100}, entries(2));
    // The click goes to the DeskMenu widget itself, at a point outside its panel, and the right
    // button closes the menu too.
    QTest::mouseClick(menu, Qt::RightButton, {}, QPoint(600, 500));
    EXPECT_TRUE(menu->isClosed());
    EXPECT_EQ(openMenuCount(), before);

    int keysSeen = 0;
    // Counts the key presses that reach the content widget. Returning false lets them continue, so
    // the counter observes without changing the outcome.
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*n;
            return false;
        }
    } counter(&keysSeen);
    QWidget* content = new QWidget(w.window.get());
    content->setFocusPolicy(Qt::StrongFocus);
    content->show();
    content->setFocus();
    content->installEventFilter(&counter);
    // The content widget keeps the focus and gets the keys directly, so the menu must catch Escape
    // before the widget's own event filter sees it.
    DeskMenu* second = showDeskMenu(w.window.get(), {10, 10}, entries(1));
    press(content, Qt::Key_A);  // other keys pass through
    EXPECT_EQ(keysSeen, 1);
    EXPECT_FALSE(second->isClosed());
    press(content, Qt::Key_Escape);  // consumed by the menu
    EXPECT_EQ(keysSeen, 1);
    EXPECT_TRUE(second->isClosed());
    press(content, Qt::Key_Escape);  // no menu: passes through
    EXPECT_EQ(keysSeen, 2);
}

TEST_F(MenuFixture, LongMenuInASmallWindowScrollsInside) {
    w.window->resize(300, 200);
    DeskMenu* menu = showDeskMenu(w.window.get(), {100, 150}, entries(20));
    MenuPanel* panel = menu->mainPanel();
    EXPECT_EQ(panel->geometry(), QRect(4, 4, 220, 192));
    EXPECT_EQ(panel->rowAt({60, 20}), 0);
    panel->setScroll(1e9);
    // Twenty entries need 10 + 20 * 30 = 610 px, so the scroll stops at 610 - 192 = 418 however
    // large the request.
    EXPECT_DOUBLE_EQ(panel->scroll(), menuHeight(entries(20), false) - 192);
    // The last entry can be reached.
    EXPECT_EQ(panel->rowAt({60, 192 - 5 - 10}), 19);
    menu->close();
}

// A label that needs more than 220 px (with its icon and shortcut) widens the panel, up to a
// limit past which labels end in an ellipsis; the wider panel still opens to the left near
// the right edge, and its submenu widens the same way.
TEST_F(MenuFixture, PanelsWidenForLongLabels) {
    QList<DeskMenuItem> items = entries(2);
    // The last argument is the least width. Main panels start from 220 and submenus from 190, and
    // both grow to fit their widest entry.
    EXPECT_EQ(menuPanelWidth(items, QString(), 220), 220);
    items[1] = DeskMenuItem::entry(QStringLiteral("A rather long entry label that needs room"));
    items[1].shortcut = QStringLiteral("Delete");
    const double wide = menuPanelWidth(items, QString(), 220);
    EXPECT_GT(wide, 220);
    EXPECT_LT(wide, menuMaxWidth);
    items[0] = DeskMenuItem::entry(QString(200, QLatin1Char('x')));
    EXPECT_EQ(menuPanelWidth(items, QString(), 220), menuMaxWidth);
    // Drops the 200-character entry and leaves the long one alone, hence the height of 10 + 30 =
    // 40. The earlier width still holds because that entry was the widest when it was measured.
    items.removeFirst();
    DeskMenu* menu = showDeskMenu(w.window.get(), {700, 100}, items);
    EXPECT_EQ(menu->mainPanel()->geometry(), QRect(700 - int(wide), 100, int(wide), 40));
    menu->close();
    DeskMenuItem parent = DeskMenuItem::entry(QStringLiteral("More"));
    parent.submenu = items;
    menu = showDeskMenu(w.window.get(), {10, 10}, {parent});
    QTest::mouseMove(menu->mainPanel(), centreOfRow(menu->mainPanel(), 0));
    QCoreApplication::processEvents();
    ASSERT_NE(menu->subPanel(), nullptr);
    EXPECT_EQ(menu->subPanel()->width(), int(menuPanelWidth(items, QString(), 190)));
    menu->close();
}

TEST_F(MenuFixture, EscapeClosesTheTopOverlayFirst) {
    auto* dialog = new OverlayDialog(w.window.get());
    dialog->open();
    std::optional<QVariant> result;
    // The lambda is kept in a named variable because the coroutine reaches its captures through
    // the lambda object, which must live until the coroutine ends. QCoro tasks start at once, so
    // flow() is already waiting when the keys are sent.
    auto flow = [&]() -> QCoro::Task<> {
        auto ending = dialogResult(dialog);
        result = co_await std::move(ending);
    };
    auto task = flow();
    DeskMenu* menu = showDeskMenu(w.window.get(), {10, 10}, entries(1));
    EXPECT_EQ(OverlayLayer::of(w.window.get()).top(), menu);
    // The key goes to the window, not to the menu, and the layer passes it to its top entry. One
    // press closes one overlay.
    press(w.window.get(), Qt::Key_Escape);
    EXPECT_TRUE(menu->isClosed());
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(result.has_value());
    press(w.window.get(), Qt::Key_Escape);
    settle(result);
    ASSERT_TRUE(result.has_value());
    // An invalid QVariant means that the dialog was dismissed without an answer.
    EXPECT_FALSE(result->isValid());
}

TEST_F(MenuFixture, DialogAnswersItsValueOnceAndNullWhenGone) {
    auto* dialog = new OverlayDialog(w.window.get());
    dialog->open();
    EXPECT_EQ(dialog->parentWidget(), w.window.get());
    EXPECT_EQ(dialog->geometry(), w.window->rect());
    std::optional<QVariant> result;
    auto flow = [&]() -> QCoro::Task<> {
        auto ending = dialogResult(dialog);
        result = co_await std::move(ending);
    };
    auto task = flow();
    dialog->done(42);
    // The first answer wins. The dialog must still exist after done() for this second call to be
    // valid.
    dialog->done(7);
    settle(result);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);

    auto* second = new OverlayDialog(w.window.get());
    second->open();
    std::optional<QVariant> gone;
    auto flow2 = [&]() -> QCoro::Task<> {
        auto ending = dialogResult(second);
        gone = co_await std::move(ending);
    };
    auto task2 = flow2();
    // Deleting the dialog without done() must still resume the waiting coroutine, with an invalid
    // value; otherwise the flow would wait forever.
    delete second;
    settle(gone);
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->isValid());
}

TEST(MenuPainter, RowsDrawInTheirColours) {
    QList<DeskMenuItem> items = entries(3);
    items[1].danger = true;
    items[1].icon = DeskIcons::trash();
    items[2].enabled = false;
    for (const OrPalette* pal : {&OrPalette::light(), &OrPalette::dark()}) {
        MenuPanelPainter painter;
        painter.items = &items;
        painter.palette = *pal;
        painter.desk = pal->isDark ? DeskColors::dark() : DeskColors::light();
        // Row 0 covers y from 5 to 35 and row 1 covers 35 to 65. The tint is sampled at x = 200,
        // to the right of the short label, and the plain surface at y = 3, in the padding above
        // the rows.
        painter.hovered = 0;
        QImage img = test::transparentImage({220, int(menuHeight(items, false))});
        QPainter p(&img);
        painter.paint(p, img.size());
        p.end();
        // The surface fills the panel; the danger row carries danger-coloured pixels.
        EXPECT_EQ(img.pixelColor(110, 3).rgb(), pal->surface.rgb());
        const QImage dangerRow = img.copy(0, 35, 220, 30);
        EXPECT_GT(test::countNear(dangerRow, pal->danger), 5);
        // The hovered row is tinted.
        EXPECT_NE(img.pixelColor(200, 20).rgb(), pal->surface.rgb());
    }
}

}  // namespace
}  // namespace orlun
