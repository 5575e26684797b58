// The Folders screen over a real media library and folder library: rows, the first root
// selected, the songs of a folder with its sub folders, the trail, collapsing, and the tree
// kept while only the selection changes.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "core/clock.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/l10n.h"
#include "shell/walk_progress.h"
#include "widgets/frame_clock.h"
#include "widgets/desk_theme.h"
#include "support/wait_for.h"
#include "ui/library/folder_tree_row.h"
#include "ui/library/folders_view.h"
#include "ui/library/loading_walk.h"
#include "../../library/library_test_util.h"

namespace orlun {
namespace {

// The shell's walking animal, as the composition root hands it over.
WalkBar* walkingBar(double width, double height, QWidget* parent) {
    // Starts without a known share of the work, which the scan test below reads back as nullopt.
    // The parent owns the bar.
    return new WalkProgress(width, height, std::nullopt, parent);
}

// Works on five songs with fixed paths that need not exist on disk, since the track source below
// supplies them directly.
TEST(FoldersView, BrowsesTheLibraryByFolder) {
    // The expected texts below are English, so the language is fixed first.
    setEnglish(true);
    MemoryPrefStore prefs;
    ManualClock clock;
    MediaLibrary media;
    FolderLibrary folders{media, prefs, clock};
    // The music folder is stored before `load()` runs; the subtitle check below counts it.
    prefs.setStringList(QStringLiteral("win.musicDirs"), {QStringLiteral("/m/Music")});
    folders.load();
    // "Rock" and "rock" differ only in case and must stay two folders; the last song lies outside
    // the music folder.
    QStringList paths{QStringLiteral("/m/Music/Rock/a.mp3"), QStringLiteral("/m/Music/Rock/Live/b.mp3"),
                      QStringLiteral("/m/Music/rock/c.mp3"), QStringLiteral("/m/Music/d.mp3"),
                      QStringLiteral("/elsewhere/e.mp3")};
    // The lambda keeps its own copy of the paths and hands out ids 1 to 5 in their order.
    media.setTrackSource([paths]() -> QCoro::Task<TrackMaps> {
        TrackMaps maps;
        qint64 id = 1;
        for (const QString& p : paths) {
            maps.push_back(shareTrackMap(Json{{"id", id++}, {"path", p.toStdString()}}));
        }
        co_return maps;
    });
    // The library is filled before the view is built, so its first rows already show the songs.
    test::waitFor(media.reload());
    ASSERT_EQ(media.tracks().size(), 5);

    // Declared after the libraries, so it is destroyed first and takes the view with it while the
    // libraries the view points to still exist.
    QWidget window;
    window.resize(1200, 800);
    new DeskTheme(&window, false);
    auto* view = new FoldersView(&media, &folders, walkingBar, &window);
    view->setWidths(1000, 1200);
    window.show();

    EXPECT_EQ(view->subtitle(), QStringLiteral("1 music folder (change in Settings)"));
    EXPECT_EQ(view->leftPaneWidth(), 300);
    QStringList rows;
    // One dash for each level of depth, then the name and the count text: "---Rock 2 songs" is a
    // row at depth 3.
    for (FolderTreeRow* r : view->rows()) {
        rows << QString(r->data().depth, QLatin1Char('-')) + r->data().name + QLatin1Char(' ') +
                    r->data().count;
    }
    // The root counts 4, not 5, because the song outside the music folder has no node. "Rock"
    // counts its own song and the one in "Live".
    EXPECT_EQ(rows, (QStringList{"/ 4 songs", "-m 4 songs", "--Music 4 songs", "---Rock 2 songs",
                                 "----Live 1 song", "---rock 1 song"}));
    ASSERT_EQ(view->selected(), QStringLiteral("/"));
    EXPECT_TRUE(view->rows().first()->data().selected);
    // The song list goes by path, so the song in "/elsewhere" is shown here although the root's
    // row does not count it.
    EXPECT_EQ(view->shownSongs().size(), 5);  // everything under "/"

    // Kept only to compare addresses: a rebuilt tree would have a new root node.
    const FolderNode* treeRoot = view->tree().front().get();
    view->select(QStringLiteral("/m/Music/Rock"));
    EXPECT_EQ(view->tree().front().get(), treeRoot);  // the tree is kept
    QStringList shown;
    for (const Track& t : view->shownSongs()) shown << t.path;
    // The song in "/m/Music/rock" stays out, as the folder is matched by exact case.
    EXPECT_EQ(shown, (QStringList{"/m/Music/Rock/a.mp3", "/m/Music/Rock/Live/b.mp3"}));
    EXPECT_EQ(view->trailText(), QStringLiteral("/ › m › Music › Rock"));

    // Double click on a folder with sub folders collapses it; a second one expands it.
    FolderTreeRow* rock = view->rows().at(3);
    ASSERT_EQ(rock->data().expanded, std::optional<bool>(true));
    // Row 3 is "Rock", as in the list of rows above. After the events have run, the test fetches
    // the rows again instead of using the old pointer.
    QTest::mouseDClick(rock, Qt::LeftButton, {}, QPoint(150, 17));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->collapsed().contains(QStringLiteral("/m/Music/Rock")));
    // Only "Live" is hidden, so six rows become five, and "Rock" still counts its song below.
    EXPECT_EQ(view->rows().size(), 5);
    EXPECT_EQ(view->rows().at(3)->data().expanded, std::optional<bool>(false));
    EXPECT_EQ(view->rows().at(3)->data().count, QStringLiteral("2 songs"));
    view->toggle(QStringLiteral("/m/Music/Rock"));
    EXPECT_EQ(view->rows().size(), 6);

    // A folder that is gone keeps its selection: no songs, the bare path as trail.
    view->select(QStringLiteral("/m/Music/Gone"));
    EXPECT_TRUE(view->shownSongs().isEmpty());
    EXPECT_EQ(view->trailText(), QStringLiteral("/m/Music/Gone"));

    view->setWidths(700, 900);
    EXPECT_EQ(view->leftPaneWidth(), 250);
    // Thousands are grouped with a comma, and zero takes the plural; the single form "1 song" is
    // checked in the rows above.
    EXPECT_EQ(FoldersView::songsText(1234), QStringLiteral("1,234 songs"));
    EXPECT_EQ(FoldersView::songsText(0), QStringLiteral("0 songs"));
}

// Holds the scan in the middle of its work, so that the progress can be checked at a known point
// rather than by luck of timing.
TEST(FoldersView, ShowsTheWalkingScanProgressWhileReadingTheMusicFolders) {
    setEnglish(true);
    ManualClock frameTime;
    FrameClock frames{frameTime};
    // The shared clock is global and points at a local object, so it is reset at the end of the
    // test.
    FrameClock::setShared(&frames);
    QTemporaryDir dir;
    // Three files on disk give the scan its total of 3.
    for (int i = 0; i < 3; ++i) test::writeFile(dir.filePath(QStringLiteral("m/%1.mp3").arg(i)), "title=x\n");
    MemoryPrefStore prefs;
    ManualClock clock;
    MediaLibrary media;
    FolderLibrary folders{media, prefs, clock};
    // Shared with the folder library, so the test can stop and release the reading while the scan
    // runs.
    auto reader = std::make_shared<test::FakeReader>();
    folders.setTagReader(test::readerOf(reader));
    folders.setCachePath(std::nullopt);
    prefs.setStringList(QStringLiteral("win.musicDirs"), {dir.filePath(QStringLiteral("m"))});
    folders.load();

    QWidget window;
    window.resize(1200, 800);
    new DeskTheme(&window, false);
    auto* view = new FoldersView(&media, &folders, walkingBar, &window);
    view->setGeometry(0, 0, 1000, 800);
    window.show();
    // The view only knows the bar its maker returned; the cast gives access to the progress of the
    // concrete type.
    auto* bar = qobject_cast<WalkProgress*>(view->loading()->bar());
    ASSERT_NE(bar, nullptr);

    // Set before the reload starts, so that the very first file is already held. The task is kept
    // and awaited at the end.
    reader->hold = true;
    auto task = media.reload();
    ASSERT_TRUE(view->reading());
    // Nothing counted yet: the walker crosses again and again.
    EXPECT_EQ(bar->progress(), std::nullopt);
    EXPECT_EQ(view->loading()->lineText(), QStringLiteral("Looking through music folders…"));

    // The first file read, the second one held: two of three counted once the period has
    // passed.
    while (!reader->entered.tryAcquire(1, 5)) QCoreApplication::processEvents();
    // Lets exactly one file through. The wait loops around it keep running events between short
    // tries, so the scan can go on in this thread while the test waits for the next file to be
    // entered.
    reader->released.release();
    while (!reader->entered.tryAcquire(1, 5)) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Progress is published by the manual clock, so nothing newer shows until the test moves it by
    // a full period. The held file counts as well: one read plus one held gives 2 of 3.
    clock.advance(FolderLibrary::kProgressPeriodMs);
    ASSERT_EQ(folders.scanProgress(), (ScanProgress{2, 3}));
    ASSERT_TRUE(bar->progress().has_value());
    EXPECT_DOUBLE_EQ(*bar->progress(), 2.0 / 3.0);
    EXPECT_EQ(view->loading()->lineText(), QStringLiteral("Reading music folders  2 / 3"));
    EXPECT_TRUE(view->loading()->isVisible());
    EXPECT_EQ(bar->size(), QSize(320, 56));
    // With a width of 1000, for example, the bar would start at 340.
    EXPECT_EQ(bar->x(), (view->loading()->width() - 320) / 2);  // centred

    // Holding ends before the permits are given, so that files entered later need not wait; two
    // permits cover the two files still unread.
    reader->hold = false;
    reader->released.release(2);
    // Runs the scan to its end; the checks after it need the finished library.
    test::waitFor(std::move(task));
    EXPECT_FALSE(view->reading());
    EXPECT_FALSE(view->loading()->isVisible());
    EXPECT_EQ(view->shownSongs().size(), 3);
    FrameClock::setShared(nullptr);
}

TEST(FoldersView, NeedsTheWalkingBarsMaker) {
    MediaLibrary media;
    // An empty maker is refused in the constructor itself, so a view without a bar never comes
    // into being.
    EXPECT_THROW(FoldersView(&media, nullptr, WalkBarMaker{}), std::invalid_argument);
}

}  // namespace
}  // namespace orlun
