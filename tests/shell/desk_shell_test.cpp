// The desktop shell: geometry rules, layout at several window sizes, key rules, the drop
// import summary and folder handling, and the first run.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/pref_store.h"
#include "library/folder_library.h"
#include "library/media_library.h"
#include "library/track_ids.h"
#include "settings/l10n.h"
#include "settings/desktop_prefs.h"
#include "widgets/app_scope.h"
#include "shell/desk_app.h"
#include "widgets/desk_geom.h"
#include "shell/desk_shell.h"
#include "shell/desk_status_bar.h"
#include "shell/desk_title_bar.h"
#include "widgets/drop_import.h"
#include "shell/right_panel.h"
#include "shell/side_menu.h"
#include "shell/welcome_view.h"
#include "support/themed_window.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

using test::ThemedWindow;


// The first four fields go into DeskGeom::of and the last three are the expected sizes. An empty
// optional means that no choice was made for the band, so the window size decides.
struct GeomCase {
    QSizeF size;
    std::optional<bool> small;
    std::optional<double> band;
    double mainMin;
    double wantBand, wantSide, wantRight;
};

TEST(DeskGeomTest, BandSideAndRightFollowTheWindowSize) {
    // The side menu widens from 64 to 220 at a width of 1100, and the right panel appears at 1600.
    // The band may take what is left after the title bar (32), the status bar (24) and mainMin:
    // 700 - 32 - 24 - 450 = 194, which is under 196, so the band drops to 72. At a height of 610
    // with mainMin 350 there are 204 left, so 196 fits.
    const GeomCase cases[] = {
        {{1100, 720}, std::nullopt, std::nullopt, 400, 196, 220, 0},
        {{1600, 1000}, std::nullopt, std::nullopt, 400, 300, 220, 320},
        {{900, 600}, std::nullopt, std::nullopt, 350, 72, 64, 0},
        {{1000, 800}, std::nullopt, std::nullopt, 350, 248, 64, 0},
        {{1099, 900}, std::nullopt, std::nullopt, 350, 248, 64, 0},
        {{1599, 1200}, std::nullopt, std::nullopt, 400, 300, 220, 0},
        {{1200, 800}, true, std::nullopt, 350, 72, 220, 0},
        {{1200, 600}, false, std::nullopt, 350, 72, 220, 0},   // too low for a full band
        {{1200, 610}, false, std::nullopt, 350, 196, 220, 0},  // the toggle asks for 196
        {{1200, 900}, std::nullopt, 500.0, 350, 450, 220, 0},  // half the height at most
        {{1200, 900}, std::nullopt, 72.0, 350, 72, 220, 0},
        {{1200, 900}, std::nullopt, 230.4, 350, 230, 220, 0},
        {{1200, 700}, std::nullopt, 300.0, 450, 72, 220, 0},   // limit 194 < 196
    };
    for (const GeomCase& c : cases) {
        const DeskGeom g = DeskGeom::of(c.size, c.small, c.band, c.mainMin);
        EXPECT_EQ(g.band, c.wantBand) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(g.side, c.wantSide) << c.size.width();
        EXPECT_EQ(g.right, c.wantRight) << c.size.width();
        EXPECT_EQ(g.mainTop(), 32 + g.band);
        EXPECT_EQ(g.mainBottom(), c.size.height() - 24);
    }
    // No band height between 72 and 196 is allowed. A drag snaps to the nearer of the two, with
    // the border at their midpoint, (72 + 196) / 2 = 134. Above 196 the height is only rounded.
    EXPECT_EQ(DeskGeom::dragBand(133.9, 900, 350), 72);
    EXPECT_EQ(DeskGeom::dragBand(134, 900, 350), 196);
    EXPECT_EQ(DeskGeom::dragBand(300.4, 900, 350), 300);
    EXPECT_EQ(DeskGeom::mainMinFor(64, 14), 350);
    // The sums are left written out to show their parts. They come to 333 and 343, and the second
    // argument changes two of the terms.
    EXPECT_EQ(DeskGeom::mainMinFor(220, 14), 14 + 16 + 144 + 32 + 13 + 108 + 6);
    EXPECT_EQ(DeskGeom::mainMinFor(220, 20), 20 + 16 + 144 + 36 + 13 + 108 + 6);
}

TEST(DeskShellTest, LaysOutItsPartsAtSeveralWindowSizes) {
    ThemedWindow w({1600, 1000});
    // The shell is built without any of its services, so layout must not depend on them being
    // there.
    auto* shell = new DeskShell(nullptr, nullptr, nullptr, nullptr, {}, w.window.get());
    w.show();
    for (const QSize size : {QSize(1600, 1000), QSize(1100, 720), QSize(900, 600)}) {
        shell->resize(size);
        // The expected rectangles come from the shell's own geometry. This test checks that the
        // widgets follow it, while the numbers themselves are fixed in DeskGeomTest.
        const DeskGeom& g = shell->geom();
        const int top = int(32 + g.band);
        const int bottom = size.height() - 24;
        EXPECT_EQ(shell->titleBar()->geometry(), QRect(0, 0, size.width(), 32));
        EXPECT_EQ(shell->playBand()->geometry(), QRect(0, 32, size.width(), int(g.band)));
        EXPECT_EQ(shell->sideMenu()->geometry(), QRect(0, top, int(g.side), bottom - top));
        EXPECT_EQ(shell->sideMenu()->compact(), g.side == 64);
        // The view sits inside a container, and the container is what gets placed. It takes the
        // width the side menu and right panel leave: at 1600 that is 1600 - 220 - 320 = 1060.
        EXPECT_EQ(shell->mainView()->parentWidget()->geometry(),
                  QRect(int(g.side), top, int(size.width() - g.side - g.right), bottom - top));
        EXPECT_EQ(shell->statusBar()->geometry(), QRect(0, bottom, size.width(), 24));
        // isVisibleTo asks whether the panel would show together with the shell, so the answer
        // does not depend on the window being on screen.
        EXPECT_EQ(shell->rightPanel()->isVisibleTo(shell), g.right > 0) << size.width();
        if (g.right > 0) {
            EXPECT_EQ(shell->rightPanel()->geometry(), QRect(size.width() - 320, top, 320, bottom - top));
        }
    }
}

TEST(DeskShellTest, QueueActionOpensTheOverlayOnlyInNarrowWindows) {
    ThemedWindow w({1200, 800});
    auto* shell = new DeskShell(nullptr, nullptr, nullptr, nullptr, {}, w.window.get());
    w.show();
    shell->resize(1200, 800);
    // At 1200 wide there is no docked panel, so the action works on the overlay: the first call
    // opens it, a different pane replaces the open one, and the same pane again closes it.
    shell->toggleRight(RightPane::queue);
    EXPECT_EQ(shell->overlayPane(), RightPane::queue);
    EXPECT_TRUE(shell->rightPanel()->isVisibleTo(shell));
    shell->toggleRight(RightPane::lyrics);
    EXPECT_EQ(shell->overlayPane(), RightPane::lyrics);
    shell->toggleRight(RightPane::lyrics);
    EXPECT_FALSE(shell->overlayPane().has_value());
    EXPECT_FALSE(shell->rightPanel()->isVisibleTo(shell));
    // From here the panel is docked. The same call now changes the docked pane and must leave the
    // overlay empty.
    shell->resize(1600, 1000);
    shell->toggleRight(RightPane::lyrics);
    EXPECT_FALSE(shell->overlayPane().has_value());
    EXPECT_EQ(shell->dockedPane(), RightPane::lyrics);
    EXPECT_EQ(shell->rightPanel()->pane(), RightPane::lyrics);
}

TEST(DeskShellTest, ViewFactoryPlugsIntoTheMainAreaByIdentityKey) {
    int made = 0;
    DeskFrameOptions frame;
    // The factory counts its calls through a reference, which is how the test tells a kept view
    // from a rebuilt one.
    frame.views[DeskSection::album] = [&made](const DeskMainArgs& args, QWidget* parent) {
        ++made;
        auto* v = new QWidget(parent);
        v->setObjectName(QStringLiteral("album:") + args.place.id.value_or(QString()));
        return v;
    };
    ThemedWindow w({1200, 800});
    auto* shell = new DeskShell(nullptr, nullptr, nullptr, nullptr, frame, w.window.get());
    shell->resize(1200, 800);
    // Only albums have a factory here, so the starting section falls back to the placeholder.
    EXPECT_EQ(shell->mainView()->objectName(), QStringLiteral("placeholderView"));
    shell->nav().go(DeskPlace(DeskSection::album, QStringLiteral("7")));
    EXPECT_EQ(shell->mainView()->objectName(), QStringLiteral("album:7"));
    shell->resize(1300, 800);  // same key: the view stays
    EXPECT_EQ(made, 1);
    // Another id in the same section is another key, so a second view is built.
    shell->nav().go(DeskPlace(DeskSection::album, QStringLiteral("8")));
    EXPECT_EQ(made, 2);
    // With the second argument true the key is "songs" even for an album place. With false, a
    // playlist's key is "pl" followed by its id.
    EXPECT_EQ(DeskShell::mainKey(DeskPlace(DeskSection::album, QStringLiteral("8")), true), QStringLiteral("songs"));
    EXPECT_EQ(DeskShell::mainKey(DeskPlace(DeskSection::playlist, QStringLiteral("x")), false), QStringLiteral("plx"));
}

TEST(DeskShellTest, FrameOptionsComeInCompleteGroups) {
    Observable changes;
    // The cases below capture this by reference, so it has to stay alive until the loop is done.
    const auto view = [](const DeskMainArgs&, QWidget* parent) { return new QWidget(parent); };
    struct Case {
        const char* name;
        std::function<void(DeskFrameOptions&)> fill;
        bool complete;
    };
    // Options that depend on each other must be set together: playlist screens with both menu
    // entries, and the sync status with its part, its dot and its notifier. One entry without the
    // rest is as incomplete as a screen without entries. A library view needs no partner.
    const Case cases[] = {
        {"nothing", [](DeskFrameOptions&) {}, true},
        {"a library view alone", [&](DeskFrameOptions& f) { f.views[DeskSection::songs] = view; }, true},
        {"playlist screens without their menu entries",
         [&](DeskFrameOptions& f) { f.views[DeskSection::playlists] = view; }, false},
        {"one playlist entry", [](DeskFrameOptions& f) { f.newPlaylist = [](QWidget*) {}; }, false},
        {"playlist screens with both entries",
         [&](DeskFrameOptions& f) {
             f.views[DeskSection::playlist] = view;
             f.newPlaylist = [](QWidget*) {};
             f.importPlaylist = [](QWidget*) {};
         },
         true},
        {"a sync part that never redraws",
         [](DeskFrameOptions& f) {
             f.syncPart = [](const OrPalette&) { return DeskStatusBar::SyncPart{}; };
             f.syncDot = [] { return false; };
         },
         false},
        {"the whole sync status",
         [&](DeskFrameOptions& f) {
             f.syncPart = [](const OrPalette&) { return DeskStatusBar::SyncPart{}; };
             f.syncDot = [] { return false; };
             f.syncNotifier = &changes;
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh frame, so nothing filled in earlier can complete a later
        // one.
        DeskFrameOptions frame;
        c.fill(frame);
        if (c.complete) {
            EXPECT_NO_THROW(frame.check()) << c.name;
        } else {
            EXPECT_THROW(frame.check(), std::invalid_argument) << c.name;
            ThemedWindow w({800, 600});
            // The constructor has to refuse the same frames as check(), so an incomplete one
            // cannot slip in by skipping the call. When a constructor throws, new releases the
            // memory itself, so nothing is left to delete.
            EXPECT_THROW(new DeskShell(nullptr, nullptr, nullptr, nullptr, frame, w.window.get()), std::invalid_argument)
                << c.name;
        }
    }
}

TEST(DeskShellTest, EachFrameShowsItsOwnSyncStatus) {
    // Declared before the window so that it is destroyed after it, since the frames keep a pointer
    // to it.
    Observable changes;
    auto frameSaying = [&changes](const QString& text) {
        DeskFrameOptions frame;
        // The text is captured by value because the lambda outlives the call that made it.
        frame.syncPart = [text](const OrPalette&) { return DeskStatusBar::SyncPart{text, std::nullopt, std::nullopt, 0}; };
        frame.syncDot = [] { return true; };
        frame.syncNotifier = &changes;
        return frame;
    };
    ThemedWindow w({1200, 800});
    auto* first = new DeskShell(nullptr, nullptr, nullptr, nullptr, frameSaying(QStringLiteral("first")), w.window.get());
    auto* second = new DeskShell(nullptr, nullptr, nullptr, nullptr, frameSaying(QStringLiteral("second")), w.window.get());
    // Both shells exist at once and share a notifier. If the status were kept in one common place,
    // the second would overwrite the first.
    EXPECT_EQ(first->statusBar()->leftText(), QStringLiteral("first"));
    EXPECT_EQ(second->statusBar()->leftText(), QStringLiteral("second"));
}

TEST(DeskShellTest, KeyRules) {
    ThemedWindow w({1200, 800});
    auto* shell = new DeskShell(nullptr, nullptr, nullptr, nullptr, {}, w.window.get());
    shell->resize(1200, 800);
    w.show();
    // The event goes straight to onKey, so the test sees its result: true means the shell used the
    // key, false that it goes on to others.
    auto press = [&](int key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return shell->onKey(e);
    };
    // Focus left over in a text field would count as typing and change the results below.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Escape with an empty, unfocused search and no history goes on.
    EXPECT_FALSE(press(Qt::Key_Escape));
    // Ctrl+F from another screen goes to songs.
    shell->nav().go(DeskSection::albums);
    // Ctrl+F also leaves a step in the history, which the Alt+Left below needs in order to return
    // to albums.
    EXPECT_TRUE(press(Qt::Key_F, Qt::ControlModifier));
    EXPECT_EQ(shell->nav().place().section, DeskSection::songs);
    // Alt+Left goes back.
    EXPECT_TRUE(press(Qt::Key_Left, Qt::AltModifier));
    EXPECT_EQ(shell->nav().place().section, DeskSection::albums);
    // Escape closes the overlay panel first.
    shell->toggleRight(RightPane::queue);
    // Albums can still have history behind it here, yet Escape takes only the overlay and leaves
    // the rest for later presses.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(shell->overlayPane().has_value());
    // Escape with a search clears it.
    shell->nav().setQuery(QStringLiteral("abc"));
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(shell->nav().query().isEmpty());
    // Space: with a modifier or while typing the key goes on.
    EXPECT_FALSE(press(Qt::Key_Space, Qt::ControlModifier));
    // Space is used up even though this shell has no player to act on.
    EXPECT_TRUE(press(Qt::Key_Space));
    auto* field = new QLineEdit(shell);
    field->show();
    field->setFocus();
    // Focus changes arrive through events, so they have to be processed before typing() can see
    // the field. Without that state the checks below would prove nothing, hence the ASSERT.
    QApplication::processEvents();
    ASSERT_TRUE(shell->typing());
    EXPECT_FALSE(press(Qt::Key_Space));
    EXPECT_FALSE(press(Qt::Key_Right, Qt::ControlModifier));
    // Media keys type no text, so they still work inside a field.
    EXPECT_TRUE(press(Qt::Key_MediaTogglePlayPause));
    // Key repeats never count.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, {}, QString(), true);
    EXPECT_FALSE(shell->onKey(repeat));
}

TEST(DropImportTest, SummaryLinesInBothLanguages) {
    ImportResult r;
    r.alreadyInLibrary = 2;
    r.skipped = {QStringLiteral("/a.txt")};
    setEnglish(true);
    // Lines whose count is zero are left out. The rest are joined with ". " and the last gets no
    // full stop.
    EXPECT_EQ(dropSummaryText(dropSummaryLines(r, 0)),
              QStringLiteral("2 songs already in your library. Skipped 1 non-music file"));
    // Counts of one and of several are mixed to cover both word forms. The order of the lines is
    // fixed, with failures after everything that worked.
    ImportResult all;
    all.copied = 1;
    all.restored = {QStringLiteral("/x"), QStringLiteral("/y")};
    all.alreadyInLibrary = 1;
    all.playlistNames = {QStringLiteral("Road"), QStringLiteral("Run")};
    all.unmatched = 3;
    all.failed = 2;
    EXPECT_EQ(dropSummaryLines(all, 1),
              (QStringList{QStringLiteral("Copied 1 song to the Orlun folder"),
                           QStringLiteral("Restored 2 removed songs"),
                           QStringLiteral("1 song already in your library"),
                           QStringLiteral("Imported playlists Road, Run"),
                           QStringLiteral("3 songs not found"),
                           QStringLiteral("Added 1 music folder"),
                           QStringLiteral("2 files could not be imported")}));
    setEnglish(false);
    // The Japanese text joins with "。" instead, and skipped files come after the added folders.
    EXPECT_EQ(dropSummaryText(dropSummaryLines(r, 2)),
              QStringLiteral("2 曲はすでにライブラリにあります。音楽フォルダを 2 個追加しました。音楽ファイル以外の 1 件はスキップしました"));
    ImportResult one;
    one.playlistNames = {QStringLiteral("A"), QStringLiteral("B")};
    // Japanese puts each name in its own brackets with nothing between them, where English
    // separates names with commas.
    EXPECT_EQ(dropSummaryLines(one, 0), QStringList{QStringLiteral("プレイリスト「A」「B」を読み込みました")});
    EXPECT_TRUE(dropSummaryLines(ImportResult{}, 0).isEmpty());
    // The language is shared by the whole process, so it is set back to English for the tests that
    // follow.
    setEnglish(true);
}

// A folder library on a temporary directory with preferences in memory. The order of the members
// matters: folders keeps references to media and store, so these are declared first and destroyed
// after it.
struct LibraryFixture {
    QTemporaryDir dir;
    MemoryPrefStore store;
    MediaLibrary media;
    FolderLibrary folders{media, store};
    DesktopPrefs prefs{nullptr};
    LibraryFixture() {
        // The cache lives in the temporary directory and disappears with it.
        folders.setCachePath(dir.filePath(QStringLiteral("cache.json")));
        // Loading is waited for here, so a test can read and change preferences at once.
        test::waitFor(prefs.load(store));
    }
    QString mkdir(const QString& name) {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
};

TEST(DropImportTest, DroppedFoldersFollowTheDropFolderPreference) {
    setEnglish(true);
    LibraryFixture f;
    const QString music = f.mkdir(QStringLiteral("Music"));
    const QString more = f.mkdir(QStringLiteral("More"));
    test::waitFor(f.folders.setDirs({music}));
    ThemedWindow w({1200, 800});
    auto* shell = new DeskShell(nullptr, nullptr, &f.folders, &f.prefs, {}, w.window.get());
    QStringList summaries;
    int asked = 0;
    shell->onSummary = [&](const QString& text) { summaries << text; };
    // The lambda is a coroutine and reaches its captures through the lambda object itself. That
    // object may only be replaced once the drop using it has finished, which waitFor makes sure
    // of.
    shell->askAddFolder = [&](QString) -> QCoro::Task<std::optional<bool>> {
        ++asked;
        co_return true;
    };
    shell->confirmBroad = [](QString) -> QCoro::Task<bool> { co_return true; };

    // A folder that already is a music folder: no question, no line.
    test::waitFor(shell->onDrop({music}));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(summaries.isEmpty());
    // Paths keep their case here: another letter case is another folder, asked about.
    const QString upper = f.mkdir(QStringLiteral("MUSIC"));
    // Answering false declines the folder, so the list of music folders must stay as it was.
    shell->askAddFolder = [&](QString) -> QCoro::Task<std::optional<bool>> {
        ++asked;
        co_return false;
    };
    test::waitFor(shell->onDrop({upper}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.folders.musicDirs(), QStringList{music});
    asked = 0;
    shell->askAddFolder = [&](QString) -> QCoro::Task<std::optional<bool>> {
        ++asked;
        co_return true;
    };

    // With "skip" a new folder is neither asked about nor added.
    f.prefs.setDropFolder(QStringLiteral("skip"));
    test::waitFor(shell->onDrop({more}));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(f.folders.musicDirs(), QStringList{music});

    // Clearing the preference brings the question back, and the folder refused a moment ago can
    // now be added.
    f.prefs.setDropFolder(QString());
    test::waitFor(shell->onDrop({more}));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.folders.musicDirs(), (QStringList{music, more}));
    // One entry for four drops: those that added nothing gave no summary.
    EXPECT_EQ(summaries, QStringList{QStringLiteral("Added 1 music folder")});
}

TEST(DropImportTest, TagEditorTakesDropsFirst) {
    LibraryFixture f;
    ThemedWindow w({1200, 800});
    auto* shell = new DeskShell(nullptr, nullptr, &f.folders, &f.prefs, {}, w.window.get());
    QStringList seen;
    // The hook is global and captures a local variable by reference, so it is cleared right after
    // the drop, before that variable goes away. Returning true claims the drop, and the shell then
    // neither adds the folder nor reports a summary.
    tagEditDropHook = [&](const QStringList& paths) {
        seen = paths;
        return true;
    };
    int summaries = 0;
    shell->onSummary = [&](const QString&) { ++summaries; };
    test::waitFor(shell->onDrop({f.mkdir(QStringLiteral("X"))}));
    tagEditDropHook = nullptr;
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(summaries, 0);
    EXPECT_TRUE(f.folders.musicDirs().isEmpty() || !f.folders.musicDirs().contains(seen.value(0)));
}

TEST(StatusBarTest, LibraryAndWatchTexts) {
    setEnglish(true);
    // Builds n tracks whose lengths add up to totalMs by giving all of it to the first one.
    auto tracks = [](int n, qint64 totalMs) {
        QList<Track> list;
        for (int i = 0; i < n; ++i) {
            Track t;
            t.duration = std::chrono::milliseconds(i == 0 ? totalMs : 0);
            list.append(t);
        }
        return list;
    };
    EXPECT_EQ(statusLibraryText(tracks(1, 1000)), QStringLiteral("1 song"));
    EXPECT_EQ(statusLibraryText(tracks(12, 20 * 60000)), QStringLiteral("12 songs"));
    // Hours are rounded, so 90 minutes show as 2 h. Totals that round to nothing, such as 20
    // minutes, leave the hours out.
    EXPECT_EQ(statusLibraryText(tracks(2, 90 * 60000)), QStringLiteral("2 songs · 2 h"));
    // The LL suffix is needed because 5000 * 3600000 is 18,000,000,000, which does not fit in a
    // 32-bit int.
    EXPECT_EQ(statusLibraryText(tracks(1234, 5000LL * 3600000)), QStringLiteral("1,234 songs · 5,000 h"));
    EXPECT_EQ(statusWatchText(1), QStringLiteral("Watching 1 music folder"));
    EXPECT_EQ(statusWatchText(3), QStringLiteral("Watching 3 music folders"));
    // The current time is passed in, so "today" does not depend on when the test runs. Hours are
    // not padded, minutes are.
    const QDateTime now(QDate(2026, 3, 9), QTime(12, 0));
    EXPECT_EQ(statusTimeText(QDateTime(QDate(2026, 3, 9), QTime(9, 5)), now), QStringLiteral("today 9:05"));
    EXPECT_EQ(statusTimeText(QDateTime(QDate(2026, 3, 7), QTime(21, 30)), now), QStringLiteral("3/7 21:30"));
    setEnglish(false);
    EXPECT_EQ(statusLibraryText(tracks(1, 0)), QStringLiteral("1 曲"));
    setEnglish(true);
    EXPECT_EQ(commas(7), QStringLiteral("7"));
    EXPECT_EQ(commas(1234), QStringLiteral("1,234"));
    EXPECT_EQ(commas(12345678), QStringLiteral("12,345,678"));
}

// The strip keeps the library's total length between repaints: after every new list of
// songs (more, fewer, the same number with other lengths) it shows what a fresh sum gives.
TEST(StatusBarTest, LibraryTextFollowsEveryNewListOfSongs) {
    setEnglish(true);
    MediaLibrary media;
    // Shared with the track source below: the test swaps the contents, and the next reload reads
    // the new list.
    auto songs = std::make_shared<std::vector<std::pair<QString, qint64>>>();
    media.setTrackSource([songs]() -> QCoro::Task<TrackMaps> {
        TrackMaps maps;
        for (const auto& [path, ms] : *songs) {
            maps.push_back(shareTrackMap(Json{{"id", trackIdOf(path)},
                                              {"path", toStd(path)},
                                              {"title", toStd(path)},
                                              {"artist", "A"},
                                              {"album", "Al"},
                                              {"albumId", albumIdOf(QStringLiteral("Al"), {}, path)},
                                              {"durationMs", ms},
                                              {"mime", "audio/mpeg"},
                                              {"track", 0},
                                              {"year", 0},
                                              {"albumArtist", ""},
                                              {"added", 1}}));
        }
        co_return maps;
    });
    // The bar is created before anything is loaded, so it starts at "0 songs" and has to notice
    // each reload by itself.
    DeskStatusBar bar(&media, nullptr, nullptr);
    constexpr qint64 hour = 3'600'000;
    // The fourth step keeps two songs but changes their lengths from 3 h to 7 h in total. A stored
    // sum that was renewed only when the number of songs changed would still say 3 h.
    const struct {
        const char* name;
        std::vector<std::pair<QString, qint64>> songs;
        QString text;
    } steps[] = {
        {"three songs", {{"/m/a.mp3", hour}, {"/m/b.mp3", hour}, {"/m/c.mp3", hour}}, "3 songs · 3 h"},
        {"one added",
         {{"/m/a.mp3", hour}, {"/m/b.mp3", hour}, {"/m/c.mp3", hour}, {"/m/d.mp3", 2 * hour}},
         "4 songs · 5 h"},
        {"two removed", {{"/m/a.mp3", hour}, {"/m/d.mp3", 2 * hour}}, "2 songs · 3 h"},
        {"same songs, other lengths", {{"/m/a.mp3", 4 * hour}, {"/m/d.mp3", 3 * hour}}, "2 songs · 7 h"},
        {"one song", {{"/m/a.mp3", 10 * 60000}}, "1 song"},
        {"none", {}, "0 songs"},
    };
    EXPECT_EQ(bar.libraryText(), QStringLiteral("0 songs"));
    for (const auto& step : steps) {
        *songs = step.songs;
        test::waitFor(media.reload());
        // The fixed text catches a wrong sum, and the fresh one below catches a stored total that
        // has fallen behind the list.
        EXPECT_EQ(bar.libraryText(), step.text) << step.name;
        EXPECT_EQ(bar.libraryText(), statusLibraryText(media.tracks())) << step.name;
    }
}

TEST(WelcomeTest, FirstRunStoresFoldersAndTheFlagThenShowsTheShell) {
    setEnglish(true);
    LibraryFixture f;
    const QString music = f.mkdir(QStringLiteral("Songs"));
    ThemedWindow w({1100, 720});
    auto* app = new DeskApp(nullptr, nullptr, &f.folders, &f.prefs, nullptr, {}, {}, w.window.get());
    app->resize(1100, 720);
    // The cast gives null for any other widget, so this also proves that a first run opens on the
    // welcome view.
    auto* welcome = qobject_cast<WelcomeView*>(app->home());
    ASSERT_NE(welcome, nullptr);
    welcome->confirmBroad = [](QString) -> QCoro::Task<bool> { co_return true; };
    EXPECT_EQ(welcome->primaryLabel(), QStringLiteral("Get started"));
    test::waitFor(welcome->onDrop({music}));  // not on the folder step: ignored
    EXPECT_TRUE(f.folders.musicDirs().isEmpty());
    // Two steps forward lead to step 3, where folders can be dropped.
    test::waitFor(welcome->next());
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 3);
    const QString file = f.dir.filePath(QStringLiteral("a.txt"));
    // The temporary QFile closes at the end of the statement and leaves an empty file on disk, so
    // the drop below mixes an existing plain file with a folder.
    QFile(file).open(QIODevice::WriteOnly);
    test::waitFor(welcome->onDrop({file, music}));
    EXPECT_EQ(f.folders.musicDirs(), QStringList{music});
    // The folder is already stored at this point, before the welcome is finished.
    EXPECT_EQ(f.store.getStringList(QStringLiteral("win.musicDirs")), QStringList{music});
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 4);
    // Sync has not started: the invite is refused, the pairing step waits, Later ends.
    test::waitFor(welcome->next());
    ASSERT_EQ(welcome->step(), 5);
    EXPECT_TRUE(welcome->inviteWaiting());
    // Reaching the last step is not enough: the flag is set only when the user ends the welcome.
    EXPECT_FALSE(f.prefs.welcomeDone());
    welcome->later();
    EXPECT_TRUE(f.prefs.welcomeDone());
    EXPECT_EQ(f.store.getBool(QStringLiteral("win.welcomeDone")), true);
    // home() is asked again because the welcome view has been replaced by the shell.
    EXPECT_NE(qobject_cast<DeskShell*>(app->home()), nullptr);
}

TEST(SplashTest, OpacityHoldsThenFades) {
    // The splash stays fully opaque up to 0.72 and has faded out at 1.0. In between only "less
    // than 1" is required, so the curve may change. With the second argument true it is still
    // opaque at 0.99.
    EXPECT_EQ(DeskSplash::opacityAt(0.5, false), 1.0);
    EXPECT_EQ(DeskSplash::opacityAt(0.72, false), 1.0);
    EXPECT_LT(DeskSplash::opacityAt(0.9, false), 1.0);
    EXPECT_EQ(DeskSplash::opacityAt(1.0, false), 0.0);
    EXPECT_EQ(DeskSplash::opacityAt(0.99, true), 1.0);
}

}  // namespace
}  // namespace orlun
