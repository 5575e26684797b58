// The desktop adapter on a recorded host side: tray menu, now-playing updates
// and their artwork files, keep awake, closing, file drags, the Trash and mini
// mode.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/errors.h"
#include "desktop_fixture.h"
#include "playback/engine_fake_package.h"
#include "playback/soloud_engine.h"
#include "widgets/animation_gate.h"
#include "shell/desk_app.h"
#include "desktop/desk_window.h"
#include "sync/base/service_advertiser.h"
#include "desktop/now_playing_art.h"
#include "widgets/or_palette.h"

using namespace orlun;
using namespace orlun::testing;

namespace {

// Keeps the row order, so comparing the result checks both which rows exist and where they stand.
QStringList keys(const QList<DeskTrayItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.key;
    return out;
}

// The reference points into the list passed in, so with a temporary list it is valid only within
// the same expression. An unknown key yields a shared default item, which lets the check fail on
// its values instead of crashing.
const DeskTrayItem& item(const QList<DeskTrayItem>& items, const char* key) {
    for (const auto& i : items)
        if (i.key == QLatin1String(key)) return i;
    static DeskTrayItem none;
    return none;
}

}  // namespace

// The rows are built from the player, the sync text and the language at the time of the call, so
// the test changes one of these and asks for the list again.
TEST_F(DesktopFixture, TrayMenuFollowsThePlayer) {
    recordHost(QStringLiteral("orlun/win"));
    // An empty sync text leaves the "sync" row out altogether.
    desk->traySyncText = [] { return QString(); };
    startDesk();
    auto items = desk->trayItems();
    EXPECT_EQ(keys(items), QStringList({"show", "toggle", "next", "previous", "quit"}));
    // With no song loaded the playback rows stay in the menu but cannot be used; opening the
    // window and quitting still can.
    EXPECT_FALSE(item(items, "toggle").enabled);
    EXPECT_FALSE(item(items, "next").enabled);
    EXPECT_FALSE(item(items, "previous").enabled);
    EXPECT_TRUE(item(items, "show").enabled);
    EXPECT_TRUE(item(items, "quit").enabled);
    EXPECT_EQ(item(items, "toggle").label, QStringLiteral("Play"));

    desk->traySyncText = [] { return QStringLiteral("Synced with Phone"); };
    play({song(7, QStringLiteral("Blue"))});
    items = desk->trayItems();
    // A loaded song adds "now" at the top and the sync text adds "sync" just before "quit".
    EXPECT_EQ(keys(items),
              QStringList({"now", "show", "toggle", "next", "previous", "sync", "quit"}));
    EXPECT_EQ(item(items, "now").label, QStringLiteral("Blue — Band"));
    // This row is information, so it cannot be clicked; the same holds for "sync" below.
    EXPECT_FALSE(item(items, "now").enabled);
    EXPECT_TRUE(item(items, "now").separatorAfter);
    EXPECT_EQ(item(items, "toggle").label, QStringLiteral("Pause"));
    EXPECT_TRUE(item(items, "toggle").enabled);
    EXPECT_FALSE(item(items, "sync").enabled);

    setEnglish(false);
    // Clicks are matched by key, so they work the same whatever language the labels are in.
    desk->onTrayMenuItemClick(QStringLiteral("toggle"));
    pumpEvents();
    EXPECT_FALSE(player.isPlaying());
    items = desk->trayItems();
    EXPECT_EQ(item(items, "toggle").label, QStringLiteral("再生"));
    EXPECT_EQ(item(items, "show").label, QStringLiteral("Orlun Player を開く"));
    // A key that matches no row must pass quietly; an exception here would fail the test.
    desk->onTrayMenuItemClick(QStringLiteral("unknown"));
}

// Follows one queue of two songs through play, pause, skip and cover changes, clearing the
// recorded calls before each step so that the last update belongs to that step.
TEST_F(DesktopFixture, NowPlayingUpdatesAndArtworkFiles) {
    recordHost(QStringLiteral("orlun/win"));
    covers.insert(7, pngBytes(Qt::red));
    // The length is given explicitly: 4 leading bytes and 18 characters of text make 22. The image
    // cannot be decoded, yet it still gets a file.
    QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a jpeg", 22);
    covers.insert(8, jpeg);
    startDesk();
    EXPECT_TRUE(callsOf("mediaUpdate").isEmpty());  // nothing playing, nothing sent

    const auto a = song(7, QStringLiteral("Blue"));
    const auto b = song(8, QStringLiteral("Green"), QStringLiteral("Trio"), QStringLiteral("LP"));
    play({a, b});
    auto updates = callsOf("mediaUpdate");
    ASSERT_FALSE(updates.isEmpty());
    QVariantMap m = updates.last().args;
    EXPECT_EQ(m.value("hasMedia"), true);
    EXPECT_EQ(m.value("playing"), true);
    EXPECT_EQ(m.value("trackChanged"), true);
    EXPECT_EQ(m.value("hasNext"), true);
    // This holds even on the first song of the queue.
    EXPECT_EQ(m.value("hasPrevious"), true);
    EXPECT_EQ(m.value("title"), QStringLiteral("Blue"));
    EXPECT_EQ(m.value("artist"), QStringLiteral("Band"));
    EXPECT_EQ(m.value("album"), QStringLiteral("Record"));
    const QString artA = m.value("artPath").toString();
    EXPECT_TRUE(artA.endsWith(QStringLiteral(".png"))) << artA.toStdString();
    ASSERT_TRUE(QFileInfo::exists(artA));
    // The artwork goes into its own folder under the user's runtime directory.
    EXPECT_EQ(QFileInfo(artA).absolutePath(),
              QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("orlun_art"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(artA).absolutePath()).constData(), &st), 0);
    // The mask keeps the permission bits: the owner has full access and nobody else has any.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Pausing and resuming the same song: only the state.
    calls.clear();
    run(player.pause());
    pumpEvents();
    run(player.play());
    pumpEvents();
    updates = callsOf("mediaUpdate");
    // One update for the pause and one for the resume; a repeat or a merged pair would break the
    // count.
    ASSERT_EQ(updates.size(), 2);
    for (const auto& u : updates) {
        EXPECT_EQ(u.args.value("trackChanged"), false);
        // Title and artwork are left out when the song is the same, so a receiver has to keep them
        // from the update that had trackChanged set.
        EXPECT_FALSE(u.args.contains("title"));
        EXPECT_FALSE(u.args.contains("artPath"));
    }
    EXPECT_EQ(updates[0].args.value("playing"), false);
    EXPECT_EQ(updates[1].args.value("playing"), true);

    // Any other bytes give a ".jpg".
    calls.clear();
    run(player.next());
    pumpEvents();
    m = callsOf("mediaUpdate").last().args;
    EXPECT_EQ(m.value("title"), QStringLiteral("Green"));
    EXPECT_TRUE(m.value("artPath").toString().endsWith(QStringLiteral(".jpg")));

    // A cover changed by a tag edit gets a new file; the same cover reuses the
    // old one.
    covers.insert(7, pngBytes(Qt::blue));
    // The new bytes alone are not enough: the library has to drop what it holds for song 7 before
    // the skip back looks the cover up again.
    library.forgetArtwork(7);
    calls.clear();
    run(player.previous());
    pumpEvents();
    const QString artA2 = callsOf("mediaUpdate").last().args.value("artPath").toString();
    // The song id is unchanged, so the path differs because of the bytes. A reader that remembers
    // images by path therefore sees the new cover.
    EXPECT_NE(artA2, artA);
    EXPECT_TRUE(QFileInfo::exists(artA2));

    // No artwork: an empty path.
    covers.clear();
    // Song 8 is the one that next() returns to, so its cover is the one to forget.
    library.forgetArtwork(8);
    calls.clear();
    run(player.next());
    pumpEvents();
    m = callsOf("mediaUpdate").last().args;
    EXPECT_EQ(m.value("artPath"), QString());
}

// Checks the file names first and then the folder: storing twice, the bytes written, and how many
// files remain after many songs.
TEST(NowPlayingArt, NamesReuseAndPruning) {
    QTemporaryDir tmp;
    NowPlayingArt art(tmp.filePath("art"));
    const QByteArray png = pngBytes(Qt::red);
    EXPECT_TRUE(NowPlayingArt::fileName(5, png).endsWith(".png"));
    EXPECT_TRUE(NowPlayingArt::fileName(5, "\xFF\xD8\xFF\xE0").endsWith(".jpg"));
    // PNG is the one format told apart here; even GIF bytes get ".jpg".
    EXPECT_TRUE(NowPlayingArt::fileName(5, "GIF89a").endsWith(".jpg"));
    EXPECT_TRUE(NowPlayingArt::fileName(5, png).startsWith("5-"));
    // The part after the id depends on the bytes, which is how an edited cover gets another name.
    EXPECT_NE(NowPlayingArt::fileName(5, png), NowPlayingArt::fileName(5, pngBytes(Qt::blue)));

    const auto first = art.store(5, png);
    ASSERT_TRUE(first);
    // The same song and bytes lead to the same path again.
    EXPECT_EQ(art.store(5, png), first);
    QFile f(*first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), png);

    // Twenty more songs with a slightly different red each, so no two share a name and the folder
    // outgrows its limit.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(art.store(100 + i, pngBytes(QColor(i, 0, 0))));
    const QStringList left = QDir(art.dir()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are counted too, so a temporary left by a store would show up here.
    EXPECT_EQ(left.size(), NowPlayingArt::keepFiles);
    // The last song stored has id 100 + 19 = 119 and colour (19, 0, 0); pruning must not take the
    // file that was just written.
    EXPECT_TRUE(left.contains(NowPlayingArt::fileName(119, pngBytes(QColor(19, 0, 0)))));
}

TEST(NowPlayingArt, RefusesAFolderItDoesNotOwnAlone) {
    QTemporaryDir tmp;
    // A link planted where the folder belongs.
    QDir(tmp.path()).mkdir("elsewhere");
    ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), tmp.filePath("art")));
    NowPlayingArt linked(tmp.filePath("art"));
    // Following the link would write artwork into a folder chosen by someone else, so the store
    // gives no path, and the link's target stays empty.
    EXPECT_FALSE(linked.store(1, pngBytes(Qt::red)));
    EXPECT_TRUE(QDir(tmp.filePath("elsewhere")).isEmpty());
    // A folder open to others is closed to this user.
    QDir(tmp.path()).mkdir("open");
    ::chmod(QFile::encodeName(tmp.filePath("open")).constData(), 0777);
    NowPlayingArt open(tmp.filePath("open"));
    // A real folder with loose permissions is accepted and tightened from 0777 to 0700. chmod
    // ignores the umask, so the folder really did start at 0777.
    ASSERT_TRUE(open.store(1, pngBytes(Qt::red)));
    struct stat st {};
    ::stat(QFile::encodeName(tmp.filePath("open")).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Shows that a failed artwork file costs the whole song update, while later updates that need no
// file still go out.
TEST_F(DesktopFixture, ArtworkThatCannotBeWrittenDropsTheUpdate) {
    recordHost(QStringLiteral("orlun/win"));
    QTemporaryDir tmp;
    // The link leads to an existing folder, but a folder reached through a link is refused, so
    // every store fails.
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.filePath("art")));
    // Replaced before the desk starts, so no update can use the default folder.
    desk->art() = NowPlayingArt(tmp.filePath("art"));
    covers.insert(7, pngBytes(Qt::red));
    startDesk();
    play({song(7, QStringLiteral("Blue"))});
    EXPECT_TRUE(callsOf("mediaUpdate").isEmpty());
    run(player.pause());
    pumpEvents();
    ASSERT_EQ(callsOf("mediaUpdate").size(), 1);
    // The pause carries the state alone and touches no artwork, so it gets through.
    EXPECT_EQ(callsOf("mediaUpdate")[0].args.value("trackChanged"), false);
}

// A value is sent when it differs from the last one. The steps give false, false, true and false,
// which makes three calls.
TEST_F(DesktopFixture, KeepAwakeFollowsPlayingAndTheSetting) {
    recordHost(QStringLiteral("orlun/win"));
    startDesk();
    ASSERT_EQ(callsOf("keepAwake").size(), 1);  // the first value is always sent
    EXPECT_EQ(callsOf("keepAwake")[0].args.value("on"), false);
    settings.setKeepScreen(KeepScreen::playing);  // paused: still false, nothing sent
    pumpEvents();
    EXPECT_EQ(callsOf("keepAwake").size(), 1);
    play({song(7, QStringLiteral("Blue"))});
    ASSERT_EQ(callsOf("keepAwake").size(), 2);
    EXPECT_EQ(callsOf("keepAwake")[1].args.value("on"), true);
    // The song plays on; the setting alone turns the value back to false.
    settings.setKeepScreen(KeepScreen::off);
    pumpEvents();
    ASSERT_EQ(callsOf("keepAwake").size(), 3);
    EXPECT_EQ(callsOf("keepAwake")[2].args.value("on"), false);
}

// Closes the window twice with the tray enabled and then once with it disabled, to show which
// effects happen once and which repeat.
TEST_F(DesktopFixture, ClosingHidesWithOneNoticeOrQuits) {
    recordHost(QStringLiteral("orlun/win"));
    int notices = 0;
    // The adapter keeps this closure, so the captured counter can be used by the coroutine it
    // returns.
    desk->firstTrayNotice = [&notices]() -> QCoro::Task<> {
        ++notices;
        co_return;
    };
    QList<bool> shown;
    // The sender is a shared instance that outlives the test; naming the window as context ends
    // the connection when the window goes.
    QObject::connect(&DeskWindowShown::instance(), &Observable::changed, &window,
                     [&shown] { shown << DeskWindowShown::instance().nativeShown(); });
    startDesk();
    test::waitFor(desk->showAfterFirstFrame());
    ASSERT_TRUE(window.isVisible());

    window.close();  // prevent-close: the request reaches the adapter
    // close() returns before the adapter has dealt with the request, so the test has to let events
    // run.
    ASSERT_TRUE(spinUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(notices, 1);
    // The saved flag is what keeps the second close below from showing the notice again.
    EXPECT_TRUE(prefs.trayNoticeShown());
    EXPECT_EQ(shown.last(), false);
    EXPECT_FALSE(AnimationGate::instance().windowVisible());  // hidden to the tray: animations pause
    desk->showWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shown.last(), true);
    EXPECT_TRUE(AnimationGate::instance().windowVisible());
    window.close();
    ASSERT_TRUE(spinUntil([&] { return !window.isVisible(); }));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(quits, 0);

    prefs.setCloseToTray(false);
    desk->showWindow();
    // Cleared so that the calls counted below come from quitting alone.
    calls.clear();
    test::waitFor(desk->onWindowClose());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(desk->quitting());
    // Nothing has played, so the last value sent was already false; quitting sends it again
    // regardless, so that the host is sure to let the machine sleep.
    ASSERT_EQ(callsOf("keepAwake").size(), 1);
    EXPECT_EQ(callsOf("keepAwake")[0].args.value("on"), false);
    EXPECT_FALSE(window.isVisible());
    test::waitFor(desk->onWindowClose());  // ignored while quitting
    EXPECT_EQ(quits, 1);
}

TEST_F(DesktopFixture, FileDragsAndDrops) {
    QStringList dropped;
    int drops = 0;
    desk->onDrop = [&](const QStringList& paths) {
        ++drops;
        dropped = paths;
    };
    startDesk();
    // Goes through the hub as a call from the host would, so the decoding of the arguments is
    // tested too.
    auto drag = [&](QVariantMap m) {
        test::waitFor(hub.callApp(QStringLiteral("orlun/files"), QStringLiteral("onFileDrag"), m));
    };
    // One coordinate is a double and the other an integer; both have to be accepted.
    drag({{"state", "enter"}, {"x", 12.5}, {"y", 40}});
    ASSERT_TRUE(desk->dragAt());
    EXPECT_EQ(*desk->dragAt(), QPointF(12.5, 40));
    drag({{"state", "over"}});
    // Coordinates left out of the message read as 0, and the drag still counts as present.
    EXPECT_EQ(*desk->dragAt(), QPointF(0, 0));
    drag({{"state", "drop"}, {"paths", QVariantList{}}});
    EXPECT_FALSE(desk->dragAt());
    // An empty drop ends the drag, as the cleared position shows, but does not reach the callback.
    EXPECT_EQ(drops, 0);
    drag({{"state", "enter"}, {"x", 1}, {"y", 1}});
    drag({{"state", "leave"}});
    EXPECT_FALSE(desk->dragAt());
    // Works without an "enter" before it. The two paths differ in case alone and must both arrive,
    // in order.
    drag({{"state", "drop"}, {"paths", QVariantList{"/music/A.flac", "/music/a.flac"}}});
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropped, QStringList({"/music/A.flac", "/music/a.flac"}));
}

TEST_F(DesktopFixture, TrashAndPickers) {
    // The fake host accepts "recycle" for a single path without "gone" in it. Any method it does
    // not know throws NotImplementedError, the signal that makes recycleEach fall back to single
    // calls.
    recordHost(QStringLiteral("orlun/files"),
               [](const QString& method, const QVariantMap& args) -> QVariant {
                   if (method == "recycle") {
                       const QStringList paths = args.value("paths").toStringList();
                       return paths.size() == 1 && !paths[0].contains("gone");
                   }
                   if (method == "pickFolder") return QVariant();
                   if (method == "pickFiles") return QVariantList{"/a.m3u8"};
                   throw NotImplementedError("orlun/files", method);
               });
    startDesk();
    // No "recycleEach" on the host: one "recycle" per path; two paths differing
    // only in case stay two paths.
    const auto each = test::waitFor(desk->recycleEach({"/m/A.flac", "/m/gone.flac", "/m/a.flac"}));
    EXPECT_EQ(each.size(), 3);
    EXPECT_TRUE(each.value("/m/A.flac"));
    EXPECT_FALSE(each.value("/m/gone.flac"));
    EXPECT_TRUE(each.value("/m/a.flac"));
    EXPECT_EQ(callsOf("recycle").size(), 3);
    // Both paths travel in one call, and the fake refuses anything but a single path.
    EXPECT_FALSE(test::waitFor(desk->recycle({"/m/x", "/m/y"})));
    // A null answer, as from a cancelled dialog, becomes an empty optional.
    EXPECT_FALSE(test::waitFor(desk->pickFolder("Pick")));
    EXPECT_EQ(test::waitFor(desk->pickFiles("*.m3u8;*.m3u", "Playlists", "")),
              std::optional<QStringList>(QStringList{"/a.m3u8"}));
    EXPECT_EQ(callsOf("pickFiles")[0].args.value("filter"), QStringLiteral("*.m3u8;*.m3u"));
    EXPECT_EQ(callsOf("pickFiles")[0].args.value("filterName"), QStringLiteral("Playlists"));

    // A host that answers per path: keys are compared as paths (case kept).
    recordHost(QStringLiteral("orlun/files"), [](const QString&, const QVariantMap&) -> QVariant {
        return QVariantMap{{"/m/A.flac", true}, {"/m/a.flac", false}};
    });
    const auto mapped = test::waitFor(desk->recycleEach({"/m/A.flac", "/m/a.flac", "/m/b.flac"}));
    EXPECT_TRUE(mapped.value("/m/A.flac"));
    EXPECT_FALSE(mapped.value("/m/a.flac"));
    // The host said nothing about this path, so it reads as not moved.
    EXPECT_FALSE(mapped.value("/m/b.flac"));
}

// Enters mini mode, resizes the small window by hand and leaves again, comparing everything with
// the geometry saved at the start.
TEST_F(DesktopFixture, MiniModeEntersSmallAndRestoresTheWindow) {
    recordHost(QStringLiteral("orlun/win"));
    startDesk();
    test::waitFor(desk->showAfterFirstFrame());
    const QRect full = window.geometry();
    EXPECT_EQ(window.minimumSize(), QSize(880, 500));

    desk->exitMini();  // not in mini mode: nothing
    EXPECT_EQ(window.geometry(), full);
    // Cleared so that the maxButtonRect counts below start with entering mini mode.
    calls.clear();

    ASSERT_TRUE(test::waitFor(pip.enter()));  // through the desktop's entry hook
    pumpEvents();
    EXPECT_TRUE(pip.inPip());
    // A 300 pixel square that keeps the top right corner in place: a window at x 100 and 1200 wide
    // would move to x 100 + 1200 - 300 = 1000.
    EXPECT_EQ(window.geometry(), QRect(full.x() + full.width() - 300, full.y(), 300, 300));
    // The normal minimum of 880 by 500 would stop the window from shrinking to 300.
    EXPECT_EQ(window.minimumSize(), QSize(160, 160));
    EXPECT_TRUE(desk->window()->alwaysOnTop());
    EXPECT_FALSE(desk->window()->buttonsVisible());
    EXPECT_EQ(desk->miniBounds(), full);
    ASSERT_EQ(callsOf("maxButtonRect").size(), 1);
    // The buttons are hidden, so the host is given an empty rectangle for the maximize button.
    EXPECT_EQ(callsOf("maxButtonRect")[0].args, QVariantMap({{"w", 0}, {"h", 0}}));

    // Twice: nothing changes, still true.
    ASSERT_TRUE(test::waitFor(desk->enterMini()));
    // A second entry that saved the bounds again would record the small square, and leaving could
    // no longer restore the full window.
    EXPECT_EQ(desk->miniBounds(), full);
    EXPECT_EQ(callsOf("maxButtonRect").size(), 1);

    // The user resizes: it stays square.
    window.resize(420, 260);
    pumpEvents();
    // The request was 420 by 260; whichever side wins, the two must match.
    EXPECT_EQ(window.width(), window.height());
    // A drag of the bottom edge alone: the width follows the height.
    window.resize(window.width(), 380);
    pumpEvents();
    EXPECT_EQ(window.size(), QSize(380, 380));

    desk->exitMini();
    pumpEvents();
    EXPECT_FALSE(pip.inPip());
    EXPECT_EQ(window.geometry(), full);
    EXPECT_EQ(window.minimumSize(), QSize(880, 500));
    EXPECT_FALSE(desk->window()->alwaysOnTop());
    EXPECT_TRUE(desk->window()->buttonsVisible());
    // The square ratio has to be lifted as well, or the restored window would be held to it.
    EXPECT_EQ(desk->window()->aspectRatio(), 0);
    EXPECT_EQ(callsOf("maxButtonRect").size(), 2);
}

// Runs a fresh store, engine and adapter per case. Stored values are limited to the range 0 to 1,
// and an absent one counts as full volume.
TEST_F(DesktopFixture, VolumeIsReadOnceAndClamped) {
    struct Case {
        std::optional<double> stored;
        double expected;
    };
    for (const Case& c :
         {Case{std::nullopt, 1.0}, Case{1.7, 1.0}, Case{-0.2, 0.0}, Case{0.25, 0.25}}) {
        MemoryPrefStore s;
        if (c.stored) s.setDouble("mac.volume", *c.stored);
        FakePackage package;
        DesktopSoloudEngine desktopEngine(package, clock);
        DesktopAdapter d(services, {}, [] { return false; }, &hub, &window);
        // The store and the engine must be attached before readVolume(), which reads from one and
        // sets the other.
        d.store = &s;
        d.engine = &desktopEngine;
        d.readVolume();
        ASSERT_TRUE(d.volume());
        EXPECT_DOUBLE_EQ(*d.volume(), c.expected);
        EXPECT_DOUBLE_EQ(desktopEngine.userVolume(), c.expected);
        // Written behind the adapter's back, so a second read would show up as 0.5.
        s.setDouble("mac.volume", 0.5);
        d.onWindowEvent("focus");  // known already: not read again
        EXPECT_DOUBLE_EQ(*d.volume(), c.expected);
        d.setVolume(3);
        EXPECT_DOUBLE_EQ(*d.volume(), 1.0);
        // The limited value is saved, not the 3 that was asked for.
        EXPECT_EQ(s.getDouble("mac.volume"), 1.0);
    }
}

// Checks the colour straight after each setting without pumping events, so the window has to be
// recoloured during the change itself.
TEST_F(DesktopFixture, WindowColourFollowsTheTheme) {
    startDesk();
    EXPECT_EQ(desk->windowColor(), OrPalette::light().bg);
    EXPECT_TRUE(desk->window()->buttonsVisible());
    settings.setThemeMode(ThemeMode::dark);
    EXPECT_EQ(desk->window()->backgroundColor(), OrPalette::dark().bg);
    // Has no say until the mode is set to follow the system; the light mode chosen last overrides
    // it again.
    systemDark = true;
    settings.setThemeMode(ThemeMode::system);
    EXPECT_EQ(desk->windowColor(), OrPalette::dark().bg);
    settings.setThemeMode(ThemeMode::light);
    EXPECT_EQ(desk->windowColor(), OrPalette::light().bg);
}

TEST_F(DesktopFixture, BonjourAdvertisesThroughTheHost) {
    bool accept = true;
    recordHost(QStringLiteral("orlun/bonjour"),
               [&](const QString&, const QVariantMap&) -> QVariant {
                   // Switching the flag turns the host's answer from true into null, which the
                   // advertiser has to treat as a failure.
                   return accept ? QVariant(true) : QVariant();
               });
    ServiceAdvertiser bonjour(&hub);
    test::waitFor(bonjour.advertise("dev-1", 47123));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(
        calls[0].args,
        QVariantMap({{"type", "_orlun._tcp."},
                     {"name", "dev-1"},
                     {"port", 47123},
                     {"txt", QVariantMap{{"id", "dev-1"}, {"v", "1"}, {"l", "3"}, {"m", "3"}}}}));
    accept = false;
    // Caught by hand because the message is checked too; without the explicit failure a call that
    // returned normally would pass.
    try {
        test::waitFor(bonjour.advertise("dev-1", 47123));
        ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("NetService で名乗れなかった"));
    }
    // Stopping still reaches the host after the failed attempt.
    test::waitFor(bonjour.stop());
    EXPECT_EQ(calls.last().method, QStringLiteral("stop"));
    EXPECT_TRUE(bonjour.browse().isEmpty());
}

// The desktop's media controls: each update carries the position and the length (ms), and a
// seek asked by the host moves the player and is announced as one.
TEST_F(DesktopFixture, MediaUpdatesCarryThePositionAndHostSeeksAreAnnounced) {
    recordHost(QStringLiteral("orlun/win"));
    startDesk();
    play({song(7, QStringLiteral("Blue"))});
    pumpEvents();
    QVariantMap m = callsOf("mediaUpdate").last().args;
    // The type is checked as well as the value, since an int or a double would compare equal after
    // conversion.
    EXPECT_EQ(m.value("position").typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value("position").toLongLong(), 0);
    EXPECT_GT(m.value("duration").toLongLong(), 0);
    // The key is absent from ordinary updates, so its presence alone marks a jump.
    EXPECT_FALSE(m.contains("seeked"));

    calls.clear();
    // The position comes as a bare number of milliseconds, not in a map.
    run(hub.callApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaSeek"), qlonglong(42'000)));
    pumpEvents();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(player.position()).count(), 42'000);
    ASSERT_FALSE(callsOf("mediaUpdate").isEmpty());
    m = callsOf("mediaUpdate").last().args;
    EXPECT_EQ(m.value("seeked"), true);
    EXPECT_EQ(m.value("position").toLongLong(), 42'000);
    // A seek stays within the song, so the title and artwork need not be sent again.
    EXPECT_EQ(m.value("trackChanged"), false);

    // A negative or non-numeric position changes nothing.
    calls.clear();
    run(hub.callApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaSeek"), qlonglong(-5)));
    run(hub.callApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaSeek"), QStringLiteral("x")));
    pumpEvents();
    EXPECT_TRUE(callsOf("mediaUpdate").isEmpty());
    // The earlier seek still stands; neither bad value moved the player or sent it back to 0.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(player.position()).count(), 42'000);
}

// Titles and device names in the tray menu are plain text: "&" stays a character.
TEST_F(DesktopFixture, TrayMenuKeepsAmpersands) {
    startDesk();
    play({song(7, QStringLiteral("Rock & Roll"), QStringLiteral("A&B"))});
    pumpEvents();
    ASSERT_NE(desk->trayIcon(), nullptr);
    const QList<QAction*> actions = desk->trayIcon()->contextMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    // A single "&" in an action's text marks a shortcut letter and is not shown, so the menu
    // doubles it.
    EXPECT_EQ(actions.first()->text(), QStringLiteral("Rock && Roll — A&&B"));
    // The items themselves keep the plain text; doubling there as well would show two characters.
    EXPECT_EQ(item(desk->trayItems(), "now").label, QStringLiteral("Rock & Roll — A&B"));
    EXPECT_FALSE(desk->trayIcon()->icon().isNull());  // the program's own icon
}
