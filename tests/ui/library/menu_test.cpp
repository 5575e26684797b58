// The track menu's entries per selection kind, its actions, the sort and columns menus and
// the byte-size text.

#include <gtest/gtest.h>

#include <QApplication>

#include "library_fixture.h"
#include "ui/library/columns_button.h"
#include "widgets/desk_menu.h"
#include "widgets/desk_snack.h"
#include "widgets/menu_panel.h"
#include "widgets/text_style.h"
#include "ui/library/song_table_controller.h"
#include "ui/library/sort_button.h"
#include "ui/library/track_drag_chip.h"
#include "ui/library/track_menu.h"

namespace orlun::test {
namespace {

// Writes a menu as one line so a whole menu compares as a string. Submenus recurse into brackets,
// as in "Add to playlist [New playlist…]", and a disabled entry gets " (off)" before any bracket.
// Icons, shortcuts and actions are not in the text.
QString describe(const QList<DeskMenuItem>& items) {
    QStringList out;
    for (const DeskMenuItem& i : items) {
        if (i.separator) {
            out.append(QStringLiteral("--"));
            continue;
        }
        QString s = i.label;
        if (!i.enabled) s += QStringLiteral(" (off)");
        if (i.submenu) s += QStringLiteral(" [") + describe(*i.submenu) + QStringLiteral("]");
        out.append(s);
    }
    return out.join(QStringLiteral(" | "));
}

class MenuTest : public LibraryFixture {
protected:
    // Without a list, the selection itself stands in as the list that is played from.
    TrackMenuArgs args(QList<Track> tracks, QList<Track> list = {}) {
        TrackMenuArgs a;
        // Copies tracks before the next line moves it away; swapping the two would leave the
        // default list empty.
        a.list = list.isEmpty() ? tracks : list;
        a.tracks = std::move(tracks);
        a.playLabel = QStringLiteral("曲から再生");
        a.playName = QStringLiteral("すべての曲");
        return a;
    }
};

// Each case pairs a selection with its header and full menu. Present songs get the play and edit
// entries, while one missing song in the selection is enough to reduce the menu to fetching back
// and removing. "Go to album" is off here, and song() sets no albumId.
TEST_F(MenuTest, EntriesPerSelectionKind) {
    const Track a = song(1, QStringLiteral("a")), b = song(2, QStringLiteral("b"));
    const Track m = missingSong(3, QStringLiteral("m")), n = missingSong(4, QStringLiteral("n"));
    // Songs 3 and 4 can both be fetched back, but only 4 is already asked for, so m offers "Get
    // back from phone", n offers "Stop getting back", and the pair offers both.
    sync.reclaimable = {3, 4};
    sync.pending = {QStringLiteral("sync4")};
    LibraryHooks::get().canEditTagsOf = [](const QList<Track>&) { return true; };
    const struct {
        QList<Track> tracks;
        QString header;
        QString entries;
    } cases[] = {
        {{a}, "",
         "Play | Play next | Add to queue | Add to playlist [New playlist…] | Go to album (off) | "
         "Go to artist | Show in folder | Edit song info… | -- | Remove from library…"},
        {{a, b}, "2 songs selected",
         "Play | Play next | Add to queue | Add to playlist [New playlist…] | Go to album (off) | "
         "Go to artist (off) | Show in folder (off) | Edit info for 2 songs… | -- | "
         "Remove from library…"},
        {{a, m}, "2 songs selected", "Get back from phone | Remove…"},
        {{n}, "", "Stop getting back | Remove…"},
        {{m, n}, "2 songs selected", "Get back from phone | Stop getting back | Remove…"},
    };
    for (const auto& c : cases) {
        // A single track has no header, which value_or turns into the empty string the table uses.
        EXPECT_EQ(trackMenuHeader(c.tracks).value_or(QString()), c.header);
        EXPECT_EQ(describe(trackMenuItems(window.get(), args(c.tracks))), c.entries);
    }
    // Without a sync base nothing can be fetched back.
    TableSync::setCurrent(nullptr);
    EXPECT_EQ(describe(trackMenuItems(window.get(), args({m}))), QStringLiteral("Remove…"));
}

// Every label of the track menu shows whole in both languages: the panel leaves it the
// room beside its icon, shortcut and chevron.
TEST_F(MenuTest, EveryEntryShowsWhole) {
    // Lets the edit entries appear, so their labels are measured too.
    LibraryHooks::get().canEditTagsOf = [](const QList<Track>&) { return true; };
    const Track a = song(1, QStringLiteral("a")), b = song(2, QStringLiteral("b"));
    show();
    for (bool english : {true, false}) {
        setEnglish(english);
        for (const QList<Track>& tracks : {QList<Track>{a}, QList<Track>{a, b}}) {
            DeskMenu* menu = showDeskMenu(window.get(), {100, 100}, trackMenuItems(window.get(), args(tracks)),
                                          trackMenuHeader(tracks));
            const MenuPanel* panel = menu->mainPanel();
            EXPECT_GE(panel->width(), 220);
            for (const DeskMenuItem& item : panel->items()) {
                if (item.separator) continue;
                // Inner margin 5 and row padding 10 on each side, icon 14 and its gap 10.
                double room = panel->width() - 2 * 5 - 2 * 10 - 14 - 10;
                // At the minimum width of 220 the label starts with 220 - 10 - 20 - 14 - 10 = 166
                // px. A shortcut takes its text width plus 10, and a submenu takes 19, which
                // leaves 147.
                if (!item.shortcut.isEmpty()) room -= textWidth(item.shortcut, ds(11)) + 10;
                if (item.submenu) room -= 13 + 6;
                EXPECT_LE(textWidth(item.label, ds(12.5)), room) << item.label.toStdString();
            }
            menu->close();
        }
    }
    // The language outlives the test, so English is put back for tests that run without the
    // fixture.
    setEnglish(true);
}

TEST_F(MenuTest, PlaylistsSubmenuAndExtraEntries) {
    PlaylistStore playlists{PlaylistLibrary{}};
    // The scope holds the address of services, so a store set after SetUp is still found by the
    // menu.
    services.playlists = &playlists;
    playlists.create(QStringLiteral("Road"));
    auto a = args({song(1, QStringLiteral("a"))});
    a.showAlbum = false;
    // The extra entries bring their own separator and land between "Show in folder" and the
    // separator before "Remove from library…".
    a.extra = {DeskMenuItem::sep(), DeskMenuItem::entry(QStringLiteral("Remove from playlist"))};
    EXPECT_EQ(describe(trackMenuItems(window.get(), a)),
              QStringLiteral("Play | Play next | Add to queue | Add to playlist [New playlist… | -- | "
                             "Road] | Go to artist | Show in folder | -- | Remove from playlist | "
                             "-- | Remove from library…"));
}

// Playing one song plays the whole list it stands in, starting at that song; playing several plays
// just those, from the first.
TEST_F(MenuTest, PlayFromOneOrSeveral) {
    const QList<Track> list{song(1, QStringLiteral("a")), song(2, QStringLiteral("b")),
                            song(3, QStringLiteral("c"))};
    auto one = args({list[1]}, list);
    // The position of b in the list, which becomes the start of the play call.
    one.index = 1;
    trackMenuItems(window.get(), one).first().onTap();
    auto two = args({list[0], list[2]}, list);
    trackMenuItems(window.get(), two).first().onTap();
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(titles(plays[0].tracks), QStringLiteral("a b c"));
    EXPECT_EQ(plays[0].start, 1);
    // Song b lies between the two selected ones in the list and is left out.
    EXPECT_EQ(titles(plays[1].tracks), QStringLiteral("a c"));
    EXPECT_EQ(plays[1].start, 0);
    EXPECT_EQ(plays[1].options.name, QStringLiteral("すべての曲"));
}

TEST_F(MenuTest, ReclaimFailureShowsASnack) {
    sync.reclaimThrows = true;
    test::waitFor(reclaimFromPhone(window.get(), {missingSong(3, QStringLiteral("m"))}));
    // The call is recorded although it throws, which shows the request reached the sync base and
    // that the snack comes from its failure.
    EXPECT_EQ(sync.calls, QStringList{QStringLiteral("reclaim 3")});
    ASSERT_NE(DeskSnack::current(), nullptr);
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Could not ask to get the songs back"));
    // The same request now succeeds, and its snack takes the place of the failure text.
    sync.reclaimThrows = false;
    test::waitFor(reclaimFromPhone(window.get(), {missingSong(3, QStringLiteral("m"))}));
    EXPECT_TRUE(DeskSnack::current()->text().startsWith(
        QStringLiteral("It will be received the next time you sync with a device that has this "
                       "song. On your phone")));
}

TEST_F(MenuTest, AddToPlaylistCountsOnlyNewSongs) {
    PlaylistStore playlists{PlaylistLibrary{}};
    services.playlists = &playlists;
    const Track a = song(1, QStringLiteral("a")), b = song(2, QStringLiteral("b")),
                c = song(3, QStringLiteral("c"));
    const auto pl = playlists.create(QStringLiteral("Road"), {a, b});
    // a and b are already in "Road", so of the three songs passed only c counts as added.
    test::waitFor(addToPlaylist(window.get(), {a, b, c}, pl->id));
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Added 1 song to \"Road\""));
    // An unknown playlist id reports nothing: the snack still has the text of the previous call.
    test::waitFor(addToPlaylist(window.get(), {a}, QStringLiteral("nope")));
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Added 1 song to \"Road\""));
}

// Values round to the nearest unit with halves going up, so 511 bytes give 0 KB and 512 give 1 KB.
// The unit is picked before rounding, which is why one byte short of a megabyte reads "1024 KB"
// and not "1 MB". From a gigabyte on there is one decimal: 1610612736 / 1073741824 = 1.5.
TEST(DeskBytes, Table) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 KB"},          {511, "0 KB"},          {512, "1 KB"},
                 {1048575, "1024 KB"}, {1048576, "1 MB"},      {1073741823, "1024 MB"},
                 {1073741824, "1.0 GB"}, {1610612736, "1.5 GB"}};
    for (const auto& c : cases) EXPECT_EQ(deskBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(MenuTest, SortAndColumnsMenus) {
    SongTableController c(nullptr);
    EXPECT_EQ(sortButtonLabel(c), QStringLiteral("Sort: Artist"));
    // Passing true puts "Track order" at the front; with false the list begins at "Title", which
    // shifts each index by one.
    EXPECT_EQ(describe(sortMenuItems(&c, true)),
              QStringLiteral("Track order | Title | Artist | Album | Time | Format | Plays | "
                             "Date added | -- | Ascending | Descending"));
    sortMenuItems(&c, false)[6].onTap();  // Date added
    EXPECT_EQ(c.sort(), SongCol::added);
    // Choosing the date also turns the direction to descending, so the newest songs come first.
    EXPECT_FALSE(c.ascending());
    EXPECT_EQ(sortButtonLabel(c), QStringLiteral("Sort: Date added"));

    // No other computer and one phone: neither "This PC" nor "Which phone".
    sync.phoneIds = {QStringLiteral("p1")};
    // With false as the second argument "Album" is offered; the calls below pass true and it is
    // gone.
    EXPECT_EQ(describe(columnsMenuItems(&c, false, 1280)),
              QStringLiteral("Album | Time | Format | Plays | Added | Sync | Sync status | -- | "
                             "Fit to window"));
    sync.bases = {QStringLiteral("pc2")};
    sync.phoneIds = {QStringLiteral("p1"), QStringLiteral("p2")};
    // p2 gets no name on purpose: the submenu then shows its id.
    sync.names = {{QStringLiteral("p1"), QStringLiteral("Anna's phone")}};
    EXPECT_EQ(describe(columnsMenuItems(&c, true, 1280)),
              QStringLiteral("Time | Format | Plays | Added | Sync | Sync status | This PC | -- | "
                             "Which phone [Anna's phone | p2] | -- | Fit to window"));
    // Index 0 is "Time" because "Album" is not in this menu.
    columnsMenuItems(&c, true, 1280)[0].onTap();  // Time is shown: hide it
    EXPECT_EQ(c.choiceOf(SongCol::length), false);
}

TEST(DragChip, Text) {
    // This test runs without the fixture, so it has to set the language itself.
    setEnglish(true);
    // An empty drag has no text; otherwise the chip shows the first title and counts the rest, so
    // three songs give "a and 2 more".
    EXPECT_EQ(trackDragChipText({}), QString());
    EXPECT_EQ(trackDragChipText({song(1, QStringLiteral("a"))}), QStringLiteral("a"));
    EXPECT_EQ(trackDragChipText({song(1, QStringLiteral("a")), song(2, QStringLiteral("b")),
                                 song(3, QStringLiteral("c"))}),
              QStringLiteral("a and 2 more"));
}

}  // namespace
}  // namespace orlun::test
