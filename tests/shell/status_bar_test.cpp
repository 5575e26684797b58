// The status bar's left side: the walking bar in front of the import and the sync service's
// indexing, its width at the two window widths, and the lyrics note that opens the Sync
// screen when clicked.

#include <gtest/gtest.h>

#include <QTest>

#include "core/clock.h"
#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "settings/l10n.h"
#include "widgets/desk_nav.h"
#include "shell/desk_status_bar.h"
#include "widgets/frame_clock.h"
#include "widgets/or_palette.h"
#include "shell/walk_progress.h"
#include "support/themed_window.h"

namespace orlun {
namespace {

class StatusBarLeftSide : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        // Set before the bar is built, so its animation runs on this fixture's clock and
        // frames.running() can tell whether anything is still animating.
        FrameClock::setShared(&frames);
        folders.setCachePath(std::nullopt);
        win.window->resize(1200, 40);
        new DeskNavScope(win.window.get(), &nav);
        bar = new DeskStatusBar(&media, &folders, nullptr, win.window.get());
        bar->setGeometry(0, 0, 1200, DeskStatusBar::barHeight);
        // The bar pulls this value and gets a copy each time. Changing sync in a test shows
        // nothing until the bar asks again, for example through refresh().
        bar->setSyncPart([this] { return sync; });
        win.show();
    }
    // The shared pointer refers to a member of this fixture and would dangle for the next test.
    // TearDown() runs before the members are destroyed, so it is cleared in time.
    void TearDown() override { FrameClock::setShared(nullptr); }

    // Later members refer to earlier ones: frames to the clock, folders to media, store and clock.
    // The window comes after them all and is destroyed first, taking the bar with it.
    ManualClock clock;
    FrameClock frames{clock};
    MemoryPrefStore store;
    MediaLibrary media;
    FolderLibrary folders{media, store, clock};
    DeskNav nav{[](const QList<Track>&, int, const DeskPlayOptions&) {}};
    test::ThemedWindow win{{1200, 40}};
    DeskStatusBar* bar = nullptr;
    DeskStatusBar::SyncPart sync;
};

TEST_F(StatusBarLeftSide, TheWalkingBarFollowsTheWorkShown) {
    // Each row gives the work going on and the walking bar it should produce. An import of 250 out
    // of 1,000 gives 0.25 and wins over a sync walk of 0.9. A total of 0 has no fraction, so the
    // bar walks without one. The width changes between 1099 (100 px) and 1100 (170 px).
    struct Case {
        double window;
        std::optional<ScanProgress> import;
        std::optional<double> syncWalk;
        bool shown;
        std::optional<double> fraction;
        int width;
        QString text;
    } cases[] = {
        {1200, std::nullopt, std::nullopt, false, std::nullopt, 0, "Paired with Studio"},
        {1200, ScanProgress{0, 0}, std::nullopt, true, std::nullopt, 170, "Importing songs 0 / 0"},
        {1099, ScanProgress{250, 1000}, 0.9, true, 0.25, 100, "Importing songs 250 / 1,000"},
        {1100, std::nullopt, 0.5, true, 0.5, 170, "Preparing to sync (reading audio) 5 / 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Cleared for each case, so no field of the previous one is carried over.
        sync = {};
        sync.text = c.syncWalk ? QStringLiteral("Preparing to sync (reading audio) 5 / 10") : QStringLiteral("Paired with Studio");
        sync.walk = c.syncWalk;
        folders.setImportProgress(c.import);
        // The window width is told to the bar as a number while the bar itself stays 1200 px wide.
        // There is no refresh() in this loop, so the new sync part has to be picked up through
        // these setters.
        bar->setWindowWidth(c.window);
        EXPECT_EQ(bar->walker()->isVisible(), c.shown);
        EXPECT_EQ(bar->leftText(), c.text);
        // A hidden walking bar has no meaningful progress or place, so the remaining columns of
        // that row are not compared.
        if (!c.shown) continue;
        EXPECT_EQ(bar->walker()->progress(), c.fraction);
        EXPECT_EQ(bar->walker()->geometry(), QRect(12, 2, c.width, 20));
        EXPECT_TRUE(bar->walker()->ticking());
    }
    folders.setImportProgress(std::nullopt);
    sync = {};
    bar->refresh();
    EXPECT_FALSE(bar->walker()->isVisible());
    // Hiding the walking bar must also stop its frames, or the clock would keep ticking for
    // something nobody sees.
    EXPECT_FALSE(frames.running());
}

TEST_F(StatusBarLeftSide, TheLyricsNoteOpensTheSyncScreen) {
    EXPECT_EQ(statusLyricsText(1), QStringLiteral("Lyrics for 1 song need your answer"));
    EXPECT_EQ(statusLyricsText(3), QStringLiteral("Lyrics for 3 songs need your answer"));
    setEnglish(false);
    EXPECT_EQ(statusLyricsText(3), QStringLiteral("歌詞を置き換えるかの確認が 3 件あります"));
    setEnglish(true);

    sync.text = QStringLiteral("Paired with Studio");
    sync.dot = Qt::gray;
    bar->refresh();
    // Grabbing paints the bar at once, so the note's rectangle is read after a paint with the
    // current sync part.
    QImage shot = bar->grab().toImage();
    EXPECT_TRUE(bar->lyricsNoteRect().isEmpty());
    // With no questions there is no note to hit, and the click leaves the navigation on songs,
    // where it started.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(150, 12));
    EXPECT_EQ(nav.place().section, DeskSection::songs);

    sync.lyricsQuestions = 2;
    bar->refresh();
    shot = bar->grab().toImage();
    const QRectF note = bar->lyricsNoteRect();
    ASSERT_FALSE(note.isEmpty());
    EXPECT_GT(note.left(), 12 + 15);
    // Drawn in the warning colour.
    EXPECT_GT(test::countNear(shot.copy(note.toRect()), OrPalette::of(bar).warn, 60), 10);
    QTest::mouseMove(bar, note.center().toPoint());
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    // 20 px left of the note, still on the bar: the click area is the note itself and not the
    // whole left side.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(note.left()) - 20, 12));
    EXPECT_EQ(nav.place().section, DeskSection::songs);
    QTest::mouseClick(bar, Qt::LeftButton, {}, note.center().toPoint());
    EXPECT_EQ(nav.place().section, DeskSection::sync);
}

}  // namespace
}  // namespace orlun
