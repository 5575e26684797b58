/*
 * Drives the window's title bar and its search box with simulated mouse and key input. The title
 * bar sends drags and double clicks to a replaceable WindowOps, so a fake can record them without
 * touching a real window. The search box and the navigation object share the search text and the
 * focus: typing changes the query, and listeners are told of it. Since the text lives in the
 * navigation object, a newly made box can pick up where an old one stopped.
 */
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_search_box.h"
#include "shell/desk_title_bar.h"
#include "desktop/window_ops.h"
#include "support/themed_window.h"

namespace orlun {
namespace {

// maximize() and unmaximize() change the flag that isMaximized() answers, so a second double click
// meets a maximised window and can take the opposite way.
struct FakeOps : WindowOps {
    bool maximised = false;
    int drags = 0;
    void startDrag(QWidget*) override { ++drags; }
    bool isMaximized(QWidget*) override { return maximised; }
    void maximize(QWidget*) override { maximised = true; }
    void unmaximize(QWidget*) override { maximised = false; }
};

TEST(TitleBar, NameAreaDragAndDoubleClick) {
    test::ThemedWindow w({900, 300}, true);
    FakeOps ops;
    // The current WindowOps is shared by the whole process and ops is a local, so it is reset at
    // the end, before ops goes out of scope.
    WindowOps::setCurrent(&ops);
    auto* bar = new DeskTitleBar(220, w.window.get());
    bar->setGeometry(0, 0, 900, DeskTitleBar::barHeight);
    w.show();
    EXPECT_EQ(bar->height(), 32);
    EXPECT_EQ(bar->iconRect().left(), 96);
    bar->setNameWidth(160);
    // The name area shrank from 220 to 160, yet the icon stays at 96: its place does not depend on
    // that width.
    EXPECT_EQ(bar->iconRect().left(), 96);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_TRUE(ops.maximised);
    // x = 120 lies inside the name area and x = 500 outside it; both react to a double click.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_FALSE(ops.maximised);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(400, 10));
    QTest::mouseMove(bar, QPoint(460, 12));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(460, 12));
    // One drag in total, so the two double clicks above did not start any.
    EXPECT_EQ(ops.drags, 1);
    // The bar's background and the product name in the palette's text colour.
    const QImage img = bar->grab().toImage();
    EXPECT_EQ(img.pixelColor(600, 16).rgb(), DeskColors::dark().titleBar.rgb());
    EXPECT_GT(test::countNear(img.copy(120, 0, 100, 32), OrPalette::dark().text, 60), 5);
    WindowOps::setCurrent(nullptr);
}

struct SearchFixture : ::testing::Test {
    test::ThemedWindow w{{600, 100}};
    DeskNav nav{[](const QList<Track>&, int, const DeskPlayOptions&) {}};
    DeskSearchBox* box = nullptr;
    QStringList queries;
    int notes = 0;
    void SetUp() override {
        box = new DeskSearchBox(nav, 240, w.window.get());
        box->move(10, 10);
        // Keeps the query as it stands at each notification, which shows the order of the changes
        // and not just the last value.
        QObject::connect(&nav, &Observable::changed, [this] {
            ++notes;
            queries << nav.query();
        });
        w.show();
    }
};

TEST_F(SearchFixture, TypingDrivesTheSearchAndTheClearButtonFollows) {
    EXPECT_EQ(box->width(), 240);
    EXPECT_EQ(box->height(), 26);
    // isVisibleTo() asks whether the button would show if the box did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(box->clearButton()->isVisibleTo(box));
    QTest::keyClicks(box->field(), "abc");
    EXPECT_EQ(queries, QStringList({"a", "ab", "abc"}));
    EXPECT_EQ(nav.searchText().text(), "abc");
    EXPECT_TRUE(box->clearButton()->isVisibleTo(box));
    QTest::mouseClick(box->clearButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_TRUE(box->field()->text().isEmpty());
    EXPECT_FALSE(box->clearButton()->isVisibleTo(box));
    // Three letters and one clear make four. Emptying the field and the query together must notify
    // once, not once for each.
    EXPECT_EQ(notes, 4);
}

TEST_F(SearchFixture, SameTextDoesNotNotifyAndFocusFollowsTheNode) {
    QTest::keyClicks(box->field(), "x");
    box->field()->selectAll();
    QTest::keyClicks(box->field(), "x");
    // The second x replaces the selected one and the text ends up unchanged, so the count stays at
    // 1.
    EXPECT_EQ(notes, 1);
    nav.searchFocus().requestFocus();
    EXPECT_TRUE(box->field()->hasFocus());
    EXPECT_TRUE(nav.searchFocus().hasFocus());
    // The field survives a rebuild: a new box shows the stored text.
    DeskSearchBox again(nav, 180);
    // This box never received a key; its text comes from nav.
    EXPECT_EQ(again.field()->text(), "x");
}

TEST_F(SearchFixture, HintAndKeycapTexts) {
    setEnglish(true);
    EXPECT_EQ(DeskSearchBox::hint(), "Search songs, artists, albums");
    setEnglish(false);
    EXPECT_EQ(DeskSearchBox::hint(), "曲・アーティスト・アルバムを検索");
    // A box takes the hint of the language shown when it is made (the window rebuilds its
    // frame when the language changes).
    DeskSearchBox japanese(nav, 180);
    EXPECT_EQ(japanese.field()->placeholderText(), "曲・アーティスト・アルバムを検索");
    EXPECT_GT(box->keycap()->width(), 20);
}

}  // namespace
}  // namespace orlun
