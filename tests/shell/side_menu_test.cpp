// The side menu's playlist rows: song drags over a row (bubble, highlight, drop into that
// playlist), drags that carry no songs, and the row's context menu.

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "shell/side_menu.h"
#include "support/themed_window.h"
#include "widgets/desk_menu.h"
#include "widgets/or_palette.h"
#include "widgets/playlist_row_actions.h"

namespace orlun {
namespace {

// Drags carry their song count as text ("songs:3"); anything else carries none.
class FakeRows : public PlaylistRowActions {
public:
    // The number starts after the six characters of "songs:", so "songs:3" gives 3. toInt() gives
    // 0 when no number follows, which reads the same as a drag without songs.
    int draggedSongs(const QMimeData* data) const override {
        const QString text = data->text();
        return text.startsWith(QStringLiteral("songs:")) ? text.mid(6).toInt() : 0;
    }
    // The count is read again from the dropped data, so the record shows what arrived with the
    // drop and not what an earlier drag announced.
    void dropSongs(QWidget*, const QMimeData* data, const QString& playlistId) override {
        dropped.append({playlistId, draggedSongs(data)});
    }
    QList<DeskMenuItem> rowMenu(QWidget*, const QString& playlistId) override {
        menus.append(playlistId);
        return {DeskMenuItem::entry(QStringLiteral("Play"))};
    }
    QList<std::pair<QString, int>> dropped;
    QStringList menus;
};

// The store and the rows are declared before the window and so outlive it, together with the menu
// inside it that holds pointers to both.
struct MenuFixture {
    PlaylistStore playlists{PlaylistLibrary{}};
    FakeRows rows;
    test::ThemedWindow w{{1100, 720}};
    SideMenu* menu = nullptr;
    PlaylistPtr road, old;
    MenuFixture() {
        old = playlists.create(QStringLiteral("Old"));
        road = playlists.create(QStringLiteral("Road"));
        menu = new SideMenu(nullptr, &playlists, nullptr, &rows, w.window.get());
        menu->setGeometry(0, 0, 220, 640);
        w.show();
    }
    // Fixed entries such as Songs are skipped by the playlist test. An id that is not listed gives
    // an empty rectangle, which callers can check before they use its centre.
    QRectF rowOf(const QString& id) const {
        for (const SideMenu::Entry& e : menu->entries()) {
            if (e.playlist && e.place.id == id) return e.rect;
        }
        return {};
    }
    // Sends a drag enter, also when the pointer was already over another row, so a second call
    // must replace the first row and not add to it.
    bool move(QPointF at, const QString& text) {
        // The payload ends with this function. The hint, bubble and row that tests read afterwards
        // must therefore come from what the menu worked out while handling the event.
        QMimeData data;
        data.setText(text);
        QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &event);
        return event.isAccepted();
    }
    bool drop(QPointF at, const QString& text) {
        QMimeData data;
        data.setText(text);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &event);
        return event.isAccepted();
    }
};

TEST(SideMenuDrops, TheBubbleCountsTheSongsInBothLanguages) {
    struct Case {
        bool english;
        int count;
        const char* text;
    };
    const Case cases[] = {
        {true, 1, "Add 1 song to Road"},
        {true, 3, "Add 3 songs to Road"},
        {false, 3, "Road に 3 曲を追加"},
    };
    for (const Case& c : cases) {
        // The hint is put together when it is asked for, so the language has to be set before each
        // call.
        setEnglish(c.english);
        EXPECT_EQ(playlistDropHint(QStringLiteral("Road"), c.count), QString::fromUtf8(c.text));
    }
    setEnglish(true);
}

TEST(SideMenuDrops, SongsDraggedOverARowGoIntoThatPlaylist) {
    setEnglish(true);
    MenuFixture f;
    const QRectF road = f.rowOf(f.road->id);
    ASSERT_FALSE(road.isEmpty());
    EXPECT_TRUE(f.move(road.center(), QStringLiteral("songs:3")));
    // -1 stands for no row, so this check guards the indexing on the next line.
    ASSERT_GE(f.menu->dropRow(), 0);
    EXPECT_EQ(f.menu->entries()[f.menu->dropRow()].place.id, f.road->id);
    EXPECT_EQ(f.menu->dropHint(), QStringLiteral("Add 3 songs to Road"));
    // The bubble sits 30 px in from the row's left and 24 px above its top.
    EXPECT_EQ(f.menu->dropBubble().topLeft(), road.topLeft() + QPointF(30, -24));
    // The row is highlighted with an accent border: its left edge is no longer the panel.
    const QImage shot = f.menu->grab().toImage();
    const QColor accent = OrPalette::of(f.menu).accent;
    // One pixel inside the row's left edge, halfway down, where the border runs and the row's text
    // and icon do not reach.
    const QColor edge = shot.pixelColor(int(road.left()) + 1, int(road.center().y()));
    // The three channel differences are added up, and a total of 40 leaves room for a border
    // blended with its background.
    EXPECT_LE(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                  std::abs(edge.blue() - accent.blue()), 40);

    // Moving to the other playlist follows; the drop goes to the row under the pointer.
    const QRectF old = f.rowOf(f.old->id);
    // No leave event is sent in between: the row and the hint have to switch on this event alone.
    EXPECT_TRUE(f.move(old.center(), QStringLiteral("songs:2")));
    EXPECT_EQ(f.menu->dropHint(), QStringLiteral("Add 2 songs to Old"));
    EXPECT_TRUE(f.drop(old.center(), QStringLiteral("songs:2")));
    ASSERT_EQ(f.rows.dropped.size(), 1);
    EXPECT_EQ(f.rows.dropped[0], std::make_pair(f.old->id, 2));
    // The drop ends the drag, so the highlight and the bubble go without a leave event.
    EXPECT_EQ(f.menu->dropRow(), -1);
    EXPECT_TRUE(f.menu->dropBubble().isEmpty());
}

TEST(SideMenuDrops, DragsWithoutSongsOrOffTheRowsAreLeftAlone) {
    MenuFixture f;
    const QRectF road = f.rowOf(f.road->id);
    // The pointer is over a valid row, but the text does not begin with "songs:", so the count is
    // 0 and the drag is refused.
    EXPECT_FALSE(f.move(road.center(), QStringLiteral("file:///music/a.mp3")));
    EXPECT_EQ(f.menu->dropRow(), -1);
    // The drop is judged by itself: it is refused too, and draws no conclusion from the enter
    // event before it.
    EXPECT_FALSE(f.drop(road.center(), QStringLiteral("file:///music/a.mp3")));
    // Over the Songs entry at the top: no playlist there.
    EXPECT_FALSE(f.move(QPointF(100, 30), QStringLiteral("songs:1")));
    EXPECT_FALSE(f.drop(QPointF(100, 30), QStringLiteral("songs:1")));
    // Neither refused drop reached dropSongs(), the one without songs and the one without a
    // playlist alike.
    EXPECT_TRUE(f.rows.dropped.isEmpty());
    // Leaving clears the bubble.
    EXPECT_TRUE(f.move(road.center(), QStringLiteral("songs:1")));
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.menu, &leave);
    EXPECT_TRUE(f.menu->dropHint().isEmpty());
}

TEST(SideMenuDrops, ARightClickOnARowOpensThatPlaylistsMenu) {
    MenuFixture f;
    const QPoint at = f.rowOf(f.road->id).center().toPoint();
    // The event carries the point twice, in the menu's coordinates and on the screen, and the two
    // must describe the same spot.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, f.menu->mapToGlobal(at));
    QApplication::sendEvent(f.menu, &click);
    // Comparing the whole list also proves that the menu was asked for once, for Road and not for
    // Old.
    EXPECT_EQ(f.rows.menus, QStringList{f.road->id});
    EXPECT_NE(f.w.window->findChild<DeskMenu*>(), nullptr);
    // Elsewhere no menu is asked for.
    const QPoint top(100, 30);
    QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, top, f.menu->mapToGlobal(top));
    QApplication::sendEvent(f.menu, &elsewhere);
    // The one entry is from the first click; a request for the Songs entry would make it two.
    EXPECT_EQ(f.rows.menus.size(), 1);
}

}  // namespace
}  // namespace orlun
