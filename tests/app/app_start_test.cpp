// The composition root: every service is built once, in order, the root view is mounted
// and shown, and the start-up rules that live only here.

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QPointer>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/errors.h"
#include "core/pref_store.h"
#include "playback/soloud_engine.h"
#include "playlists/playlist_store.h"
#include "widgets/or_palette.h"
#include "tags/native_tag_library.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/welcome_view.h"
#include "sync/base/library_indexer.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_base.h"
#include "ui/library/table_sync.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

TEST(AppStartTest, BuildsTheServicesInOrderAndMountsTheRoot) {
    MemoryPrefStore prefs;
    prefs.setBool(QStringLiteral("gapless"), false);
    ChannelHub hub;
    // The host names the computer; it has no other answers here.
    QObject host;
    hub.setHostHandler(QStringLiteral("orlun/win"), &host, [](QString method, QVariant) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("computerName")) co_return QStringLiteral("  Studio PC ");
        throw NotImplementedError(QStringLiteral("orlun/win"), method);
    });
    QTemporaryDir data;
    auto* window = new QMainWindow();
    AppStart::Options options;
    options.prefs = &prefs;
    options.dataDir = data.path();
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    EXPECT_EQ(start->trace(),
              (QStringList{"bootVolume", "font", "eqPresets", "settings", "lang", "media", "folders",
                           "prefs", "folderHooks", "playlists", "player", "tagWriter", "playerSetup",
                           "gap", "lyrics", "services", "excludedFolders", "trackAnimal", "importMark",
                           "syncBase", "syncStart", "folderWatch", "m3uExport", "desktop", "syncHooks", "desktopStart",
                           "fontLoaded", "mount", "show", "libraryStart", "watchStart"}));
    // The host answers no boot volume name here: no volume hooks.
    EXPECT_TRUE(start->bootVolumeName().isEmpty());
    EXPECT_EQ(start->engine()->gap(), std::chrono::milliseconds(600));
    ASSERT_NE(start->root(), nullptr);
    EXPECT_NE(qobject_cast<WelcomeView*>(start->root()->home()), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // The sync service started in the background and the playlist mirror followed it.
    QDeadlineTimer deadline(10000);
    while (!start->syncReady() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(start->syncReady());
    EXPECT_TRUE(start->sync()->stack().started);
    ASSERT_NE(start->mirror(), nullptr);
    EXPECT_TRUE(start->mirror()->running());
    EXPECT_EQ(start->sync()->mirror(), start->mirror());
    // The song tables ask the running sync service.
    QPointer<TableSync> tables = TableSync::current();
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(tables->started());
    EXPECT_TRUE(tables->pairedBases().isEmpty());
    // The sync service and the playlists keep their files in the data folder given; the
    // device is named by the host's name for the computer.
    EXPECT_EQ(start->sync()->stack().dataDir, data.filePath(QStringLiteral("sync")));
    EXPECT_EQ(start->playlists()->filePath(), data.filePath(QStringLiteral("playlists.json")));
    EXPECT_EQ(start->sync()->pairing().deviceName(), QStringLiteral("Studio PC"));
    // The native tag library is the one built with the App, found beside it.
    char* read = native::NativeTagLibrary::shared().read(ORLUN_FIXTURES_DIR "/audio/id3v23-ja.mp3");
    EXPECT_NE(read, nullptr);
    if (read) native::NativeTagLibrary::shared().free(read);
    Dl_info app{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&appMain), &app), 0);
    const QString beside = QFileInfo(QString::fromLocal8Bit(app.dli_fname)).absolutePath() + QStringLiteral("/liborlun_tags.so");
    void* loaded = ::dlopen(QFile::encodeName(beside).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr) << beside.toStdString();
    if (loaded) ::dlclose(loaded);
    start->quit();
    test::waitFor(start->sync()->stop());
    EXPECT_FALSE(start->mirror()->running());
    EXPECT_FALSE(tables->started());
    // An indexing pass resting between slices ends before the services go.
    QDeadlineTimer settle(5000);
    while (start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
    EXPECT_EQ(TableSync::current(), nullptr);
}

TEST(AppStartTest, AFailedSyncStartLeavesTheRestWorking) {
    MemoryPrefStore prefs;
    ChannelHub hub;
    QTemporaryDir temp;
    // A file where the sync folder should be: the sync service cannot start.
    const QString blocked = temp.filePath(QStringLiteral("sync"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto* window = new QMainWindow();
    AppStart::Options options;
    options.prefs = &prefs;
    options.sink = [] { return std::make_unique<audio::ManualSink>(); };
    options.sync.dataDir = blocked + QStringLiteral("/inside");
    auto* start = new AppStart(options);
    test::waitFor(start->run(AppHostContext{&hub, window, nullptr}));
    // The start fails in the background: wait for the failure itself.
    QDeadlineTimer deadline(60'000);
    while (!start->sync()->startState().error && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_TRUE(start->sync()->startState().error);
    EXPECT_FALSE(start->sync()->stack().started);
    // The status bar says that sync could not start, and why.
    ASSERT_TRUE(start->frame().syncPart);
    const QString status = start->frame().syncPart(OrPalette::light()).text;
    EXPECT_TRUE(status.contains(*start->sync()->startState().error)) << status.toStdString();
    EXPECT_FALSE(start->syncReady());
    EXPECT_EQ(start->mirror(), nullptr);
    EXPECT_EQ(start->trace().last(), QStringLiteral("watchStart"));
    ASSERT_NE(start->root(), nullptr);
    // The window is shown one turn of the loop after the start; when the sync failure came
    // first, that turn has not run yet.
    QCoreApplication::processEvents();
    start->quit();
    delete window;
    delete start;
}

// Two programs in one process: each window frame shows its own program's sync status and
// screens, whichever program started last.
TEST(AppStartTest, TwoProgramsInOneProcessKeepTheirOwnFrames) {
    struct Program {
        MemoryPrefStore prefs;
        ChannelHub hub;
        QTemporaryDir temp;
        QMainWindow* window = new QMainWindow();
        AppStart* start = nullptr;
        ~Program() {
            if (start) start->quit();
            delete window;
            delete start;
        }
        DeskShell* shell() const { return qobject_cast<DeskShell*>(start->root()->home()); }
    };
    auto run = [](Program& p, bool blockSync) {
        p.prefs.setBool(QStringLiteral("win.welcomeDone"), true);
        AppStart::Options options;
        options.prefs = &p.prefs;
        options.sink = [] { return std::make_unique<audio::ManualSink>(); };
        options.dataDir = p.temp.filePath(QStringLiteral("data"));
        options.sync.port = 0;
        options.sync.dataDir = p.temp.filePath(QStringLiteral("sync"));
        if (blockSync) {
            // A file where the sync folder should be: this program's sync cannot start.
            QFile file(p.temp.filePath(QStringLiteral("blocked")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            options.sync.dataDir = file.fileName() + QStringLiteral("/inside");
        }
        p.start = new AppStart(options);
        test::waitFor(p.start->run(AppHostContext{&p.hub, p.window, nullptr}));
    };
    Program failing;
    run(failing, true);
    Program working;
    run(working, false);
    QDeadlineTimer deadline(60'000);
    while (!failing.start->sync()->startState().error && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_TRUE(failing.start->sync()->startState().error);
    const QString error = *failing.start->sync()->startState().error;
    ASSERT_NE(failing.shell(), nullptr);
    ASSERT_NE(working.shell(), nullptr);
    EXPECT_TRUE(failing.shell()->statusBar()->leftText().contains(error))
        << failing.shell()->statusBar()->leftText().toStdString();
    EXPECT_FALSE(working.shell()->statusBar()->leftText().contains(error));
    // Both frames carry the real screens, not placeholders.
    for (DeskShell* shell : {failing.shell(), working.shell()}) {
        shell->nav().go(DeskSection::settings);
        EXPECT_NE(shell->mainView()->objectName(), QStringLiteral("placeholderView"));
    }
    if (working.start->sync()->stack().started) test::waitFor(working.start->sync()->stop());
    QDeadlineTimer settle(5000);
    while (working.start->sync()->library().indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(AppStartTest, BootVolumeAndReceiveFolderRules) {
    EXPECT_EQ(AppStart::volumeLabelFor(QStringLiteral("Macintosh HD"), QStringLiteral("/")), QStringLiteral("Macintosh HD"));
    EXPECT_FALSE(AppStart::volumeLabelFor(QStringLiteral("Macintosh HD"), QStringLiteral("/Users")).has_value());
    EXPECT_EQ(AppStart::splitVolumeFor(QStringLiteral("Macintosh HD"), QStringLiteral("/Volumes/Macintosh HD/Users/me")),
              (QStringList{QStringLiteral("Users"), QStringLiteral("me")}));
    EXPECT_EQ(AppStart::splitVolumeFor(QStringLiteral("Macintosh HD"), QStringLiteral("/Volumes/Macintosh HD")), QStringList{});
    EXPECT_FALSE(AppStart::splitVolumeFor(QStringLiteral("Macintosh HD"), QStringLiteral("/Volumes/Macintosh HD2/x")).has_value());
    EXPECT_TRUE(AppStart::isOrlunNamed(QStringLiteral("/home/me/Music/ORLUN/")));
    EXPECT_TRUE(AppStart::isOrlunNamed(QStringLiteral("/data/orlun")));
    EXPECT_FALSE(AppStart::isOrlunNamed(QStringLiteral("/home/me/Music/Orlun songs")));
}

}  // namespace
}  // namespace orlun
