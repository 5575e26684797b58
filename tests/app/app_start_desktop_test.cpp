// The desktop side as the composition root puts it together: the program's icon, the
// shell's tray hooks (first close notice, sync line), hiding to the tray pausing
// animations, and the tag editor's file picker and drag state reaching the host.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QUrl>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/async.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "settings/desktop_prefs.h"
#include "widgets/animation_gate.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "widgets/desk_switch.h"
#include "widgets/desk_text.h"
#include "desktop/desktop_adapter.h"
#include "widgets/or_palette.h"
#include "widgets/overlay_dialog.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "support/wait_for.h"
#include "ui/library/library_hooks.h"
#include "ui/library/tag_edit_dialog.h"
#include "ui/library/tag_edit_flow.h"
#include "shell/side_menu.h"
#include "shell/welcome_view.h"
#include "ui/library/song_table.h"
#include "widgets/desk_menu.h"
#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "ui/animal_view/running_animal_row.h"
#include "ui/band/band_resizer.h"
#include "ui/sync/peer_list.h"
#include "ui/sync/qr_card.h"
#include "ui/sync/sync_view.h"
#include "host/host_test_support.h"

namespace orlun {
namespace {

template <typename F>
bool spinUntil(F done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The whole program on a recorded host: "orlun/files" answers pickFiles with one picture.
class DesktopWiring : public ::testing::Test {
protected:
    virtual bool welcomeDone() const { return true; }
    void SetUp() override {
        prefs.setBool(QStringLiteral("win.welcomeDone"), welcomeDone());
        hub.setHostHandler(QStringLiteral("orlun/files"), &hostSide,
                           [this](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                               files << method;
                               fileArgs << arg.toMap();
                               if (method == QLatin1String("pickFiles")) co_return QVariantList{picked};
                               co_return QVariant();
                           });
        hub.setHostHandler(QStringLiteral("orlun/update"), &hostSide,
                           [this](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                               if (method == QLatin1String("getAuto")) co_return false;
                               if (method == QLatin1String("getFeed")) co_return feed;
                               if (method == QLatin1String("setFeed")) feed = arg.toMap().value("url").toString();
                               co_return true;
                           });
        window = new QMainWindow();
        AppStart::Options options;
        options.prefs = &prefs;
        options.sink = [] { return std::make_unique<audio::ManualSink>(); };
        options.sync.port = 0;
        options.sync.dataDir = syncDir.path();
        options.dataDir = dataDir.path();
        start = new AppStart(options);
        test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
        QApplication::processEvents();
    }
    void TearDown() override {
        start->quit();
        if (start->sync()->stack().started) test::waitFor(start->sync()->stop());
        QDeadlineTimer settle(5000);
        while (start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        delete window;
        delete start;
        DeskWindowShown::instance().setNative(true);
    }

    QTemporaryDir syncDir;
    QTemporaryDir dataDir;  // playlists and caches of this test alone
    MemoryPrefStore prefs;
    ChannelHub hub;
    QObject hostSide;
    QStringList files;
    QList<QVariantMap> fileArgs;
    QString feed;    // the host's update feed address
    QString picked;  // the host's file picker's answer
    QTemporaryDir pictures;
    QMainWindow* window = nullptr;
    AppStart* start = nullptr;
};

// First in the file: the splash runs once per process.
TEST_F(DesktopWiring, TheSplashShowsARowOfEightRunningAnimals) {
    if (DeskSplash::shown()) GTEST_SKIP() << "the splash already ran in this process";
    QApplication::processEvents();
    auto* row = dynamic_cast<RunningAnimalRow*>(window->findChild<QWidget*>(QStringLiteral("splashAnimals")));
    ASSERT_NE(row, nullptr);
    for (size_t i = 0; i < row->views().size(); ++i) {
        const AnimalView* view = row->views()[i];
        EXPECT_EQ(view->options().kindId, animalKinds()[i].id);
        EXPECT_TRUE(view->options().running);
        EXPECT_EQ(view->options().color, QColor::fromRgba(0xFF2A6F9E));  // the light palette's
    }
}

// A first run: the welcome flow with its row of walking animals, and a pairing code on the
// last step made by the running sync base.
class FirstRunWiring : public DesktopWiring {
protected:
    bool welcomeDone() const override { return false; }
};

TEST_F(FirstRunWiring, TheWelcomeFlowWalksItsAnimalsAndShowsAPairingCode) {
    window->resize(1100, 760);
    window->show();
    auto* welcome = window->findChild<WelcomeView*>();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(spinUntil([&] { return welcome->height() > 652; }));
    auto* row = dynamic_cast<RunningAnimalRow*>(welcome->animals());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    for (size_t i = 0; i < row->views().size(); ++i) {
        EXPECT_EQ(row->views()[i]->options().kindId, animalKinds()[i].id);
        EXPECT_EQ(row->views()[i]->options().color, QColor(Qt::white));
        EXPECT_EQ(row->controllers()[i].gait, QStringLiteral("walk"));
    }
    ASSERT_TRUE(spinUntil([&] { return start->sync()->stack().started; }));
    welcome->setStartAtLogin(false);
    while (welcome->step() < 5) test::waitFor(welcome->next());
    EXPECT_FALSE(welcome->inviteWaiting());
}

// The side menu's playlist rows take songs dragged from a song table and open the
// playlist's menu on a right click.
TEST_F(DesktopWiring, SongsDroppedOnASideMenuPlaylistJoinIt) {
    setEnglish(true);
    const PlaylistPtr road = start->playlists()->create(QStringLiteral("Road"));
    window->resize(1300, 800);
    window->show();
    SideMenu* menu = nullptr;
    QRectF row;
    ASSERT_TRUE(spinUntil([&] {
        menu = window->findChild<SideMenu*>();
        if (!menu || menu->compact()) return false;
        for (const SideMenu::Entry& e : menu->entries()) {
            if (e.playlist && e.place.id == road->id) row = e.rect;
        }
        return !row.isEmpty();
    }));
    Track song;
    song.id = 7;
    song.path = QStringLiteral("/music/seven.mp3");
    song.title = QStringLiteral("Seven");
    TrackDrag data({song});
    QDragEnterEvent enter(row.center().toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(menu->dropHint(), QStringLiteral("Add 1 song to Road"));
    QDropEvent drop(row.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &drop);
    ASSERT_TRUE(spinUntil([&] { return start->playlists()->byId(road->id)->rows.size() == 1; }));

    const QPoint at = row.center().toPoint();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, menu->mapToGlobal(at));
    QApplication::sendEvent(menu, &click);
    EXPECT_NE(window->findChild<DeskMenu*>(), nullptr);
}

TEST_F(DesktopWiring, TheProgramIconIsOnTheApplicationTheWindowAndTheTray) {
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    EXPECT_FALSE(window->windowIcon().isNull());
    ASSERT_NE(start->desktop()->trayIcon(), nullptr);
    EXPECT_FALSE(start->desktop()->trayIcon()->icon().isNull());
    // No desktop portal here: the "system" theme is light.
    EXPECT_EQ(start->desktop()->windowColor(), OrPalette::light().bg);
}

TEST_F(DesktopWiring, ClosingToTheTrayShowsTheNoticeOnceAndPausesAnimations) {
    ASSERT_NE(qobject_cast<DeskShell*>(start->root()->home()), nullptr);
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    DesktopAdapter* desktop = start->desktop();
    ASSERT_TRUE(desktop->firstTrayNotice);
    ASSERT_TRUE(desktop->traySyncText);
    // A desktop with a tray (the offscreen platform has none, and closing would quit).
    desktop->trayAvailable = [] { return true; };

    startDetached(desktop->onWindowClose());
    OverlayDialog* notice = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (auto* d : window->findChildren<OverlayDialog*>()) {
            if (d->isOpen()) notice = d;
        }
        return notice != nullptr;
    }));
    EXPECT_TRUE(window->isVisible());  // the window hides once the notice is closed
    notice->done(true);                // "OK"
    ASSERT_TRUE(spinUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(start->desktopPrefs()->trayNoticeShown());
    EXPECT_TRUE(start->desktopPrefs()->closeToTray());
    EXPECT_FALSE(DeskWindowShown::instance().nativeShown());
    EXPECT_FALSE(AnimationGate::instance().windowVisible());

    desktop->showWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(AnimationGate::instance().windowVisible());

    // The tray's sync line once sync listens: nobody paired yet.
    ASSERT_TRUE(spinUntil([&] { return start->syncReady() && start->sync()->stack().listening; }));
    EXPECT_EQ(desktop->traySyncText(),
              dt(QStringLiteral("ペアリング済みの端末はありません"), QStringLiteral("No paired devices yet")));
}

TEST_F(DesktopWiring, TheUpdateFeedAddressIsSetInTheSettingsScreen) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    shell->nav().go(DeskSection::settings);
    QWidget* row = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (row = window->findChild<QWidget*>(QStringLiteral("updateFeedRow"))) != nullptr; }));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    QLineEdit* field = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (field = window->findChild<QLineEdit*>(QStringLiteral("updateFeedField"))) != nullptr; }));
    field->setText(QStringLiteral(" https://example.org/orlun/feed.json "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !feed.isEmpty(); }));
    EXPECT_EQ(feed, QStringLiteral("https://example.org/orlun/feed.json"));
    ASSERT_TRUE(spinUntil([&] { return start->desktopPrefs()->updateFeed() == feed; }));
}

TEST_F(DesktopWiring, TheSyncPlaceOpensTheSyncScreen) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(spinUntil([&] { return start->syncReady() && start->sync()->stack().listening; }));
    shell->nav().go(DeskSection::sync);
    SyncView* view = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (view = window->findChild<SyncView*>()) != nullptr && !view->showsStarting(); }));
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("placeholderView")), nullptr);
    // The visit made an invite, shown on the pairing card; nobody is paired yet.
    ASSERT_TRUE(spinUntil([&] { return start->sync()->pairing().invite().has_value(); }));
    EXPECT_EQ(view->peerList()->headingText(), dt(QStringLiteral("ペアリング済（0 台）"), QStringLiteral("Paired (0)")));
    // The sync switch is the window preference's.
    view->pauseSwitch()->click();
    EXPECT_TRUE(start->desktopPrefs()->syncPaused());
    EXPECT_TRUE(start->sync()->stack().paused);
    view->pauseSwitch()->click();
    EXPECT_FALSE(start->sync()->stack().paused);
}

TEST_F(DesktopWiring, TheTagEditorPicksImagesThroughTheHostAndTakesDrops) {
    const QString blue = pictures.filePath(QStringLiteral("blue.png"));
    const QString red = pictures.filePath(QStringLiteral("red.png"));
    for (const auto& [path, color] : {std::pair{blue, Qt::blue}, std::pair{red, Qt::red}}) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path));
    }
    picked = blue;
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));  // the shell takes drops once shown
    Track track;
    track.path = QStringLiteral("/music/a.flac");
    track.title = QStringLiteral("a");
    auto* dialog = new TagEditDialog(window->centralWidget(), {track}, {TagValues{}});
    dialog->open();

    // "Choose image": the host's file picker, with the image filter.
    dialog->pickArt();
    ASSERT_TRUE(spinUntil([&] { return dialog->shownArt().has_value(); }));
    ASSERT_EQ(files, QStringList{QStringLiteral("pickFiles")});
    EXPECT_EQ(fileArgs[0].value("filter"), QStringLiteral("*.jpg;*.jpeg;*.png"));
    EXPECT_GT(QImage::fromData(*dialog->shownArt()).pixelColor(8, 8).blue(), 200);

    // A file dragged over the window lights the editor's drop area; the drop is the editor's.
    EXPECT_FALSE(dialog->dragHover());
    test::waitFor(hub.callApp(QStringLiteral("orlun/files"), QStringLiteral("onFileDrag"),
                              QVariantMap{{"state", "enter"}, {"x", 10.0}, {"y", 10.0}}));
    EXPECT_TRUE(dialog->dragHover());
    test::waitFor(hub.callApp(QStringLiteral("orlun/files"), QStringLiteral("onFileDrag"),
                              QVariantMap{{"state", "drop"}, {"paths", QStringList{red}}, {"x", 10.0}, {"y", 10.0}}));
    EXPECT_FALSE(dialog->dragHover());
    ASSERT_TRUE(spinUntil([&] { return QImage::fromData(*dialog->shownArt()).pixelColor(8, 8).red() > 200; }));
    dialog->done();
}

// The strip on the band's lower edge resizes the band in the program's window: a drag stores
// the height it reached, a double-click goes back to the automatic height.
TEST_F(DesktopWiring, TheBandResizerDragsAndResetsTheBandHeight) {
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    window->resize(1400, 1000);
    QApplication::processEvents();
    auto* resizer = window->findChild<BandResizer*>(QStringLiteral("bandResizer"));
    ASSERT_TRUE(resizer);
    ASSERT_TRUE(spinUntil([&] { return resizer->isVisible(); }));
    const QPoint line(200, 8);
    QTest::mousePress(resizer, Qt::LeftButton, {}, line);
    QTest::mouseMove(resizer, line + QPoint(0, -20));
    EXPECT_TRUE(resizer->active());
    QTest::mouseMove(resizer, line + QPoint(0, -40));
    QTest::mouseRelease(resizer, Qt::LeftButton, {}, line + QPoint(0, -40));
    EXPECT_FALSE(resizer->active());
    const std::optional<double> stored = prefs.getDouble(QStringLiteral("win.bandHeight"));
    ASSERT_TRUE(stored);
    EXPECT_GE(*stored, 196);
    QTest::mouseDClick(resizer, Qt::LeftButton, {}, resizer->gripRect().center().toPoint());
    EXPECT_FALSE(prefs.getDouble(QStringLiteral("win.bandHeight")));
}

// The desktop's media controls and the program share one volume: a remote change reaches
// the player's volume and its stored value, and the host hears every change.
TEST_F(DesktopWiring, TheMediaControlsVolumeIsThePlayersVolume) {
    QList<double> told;
    hub.setHostHandler(QStringLiteral("orlun/win"), &hostSide,
                       [&told](QString method, QVariant arg) -> QCoro::Task<QVariant> {
                           if (method == QLatin1String("mediaVolume")) told << arg.toDouble();
                           co_return true;
                       });
    test::waitFor(hub.callApp(QStringLiteral("orlun/win"), QStringLiteral("onMediaVolume"), 0.3));
    EXPECT_EQ(start->desktop()->volume(), 0.3);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("mac.volume")), 0.3);
    ASSERT_TRUE(spinUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told.last(), 0.3);
    // The program's own change is told too.
    start->desktop()->setVolume(0.7);
    ASSERT_TRUE(spinUntil([&] { return told.last() == 0.7; }));
}

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

TEST(DesktopReveal, ShowInFolderAsksTheFileManager) {
    if (!test::insideWrapper("bus")) return test::rerunUnder({"dbus-run-session", "--"}, "bus");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orlun-fm"));
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    MemoryPrefStore prefs;
    ChannelHub hub;
    auto* window = new QMainWindow();
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    options.sync.port = 0;
    QTemporaryDir syncDir;
    options.sync.dataDir = syncDir.path();
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));

    // A file name with characters a shell would read, and a backslash (an ordinary
    // character in names here): handed over as a URL, unchanged.
    const QString path = QStringLiteral("/music/It's a $(test) & \\more.flac");
    ASSERT_TRUE(LibraryHooks::get().reveal);
    test::waitFor(LibraryHooks::get().reveal(path, false));
    ASSERT_TRUE(spinUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(path).toString()});

    start->quit();
    if (start->sync()->stack().started) test::waitFor(start->sync()->stop());
    QDeadlineTimer settle(5000);
    while (start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
    QDBusConnection::disconnectFromBus(QStringLiteral("orlun-fm"));
}

}  // namespace
}  // namespace orlun

#include "app_start_desktop_test.moc"
