// The composition root: every service is built once, in order, the root view is mounted
// and shown, and the start-up rules that live only here.

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "playback/soloud_engine.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/welcome_view.h"
#include "sync/base/library_indexer.h"
#include "sync/base/playlist_mirror.h"
#include "sync/base/sync_base.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

TEST(AppStartTest, BuildsTheServicesInOrderAndMountsTheRoot) {
    MemoryPrefStore prefs;
    prefs.setBool(QStringLiteral("gapless"), false);
    ChannelHub hub;
    auto* window = new QMainWindow();
    AppStart::Options options;
    options.prefs = &prefs;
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
    EXPECT_TRUE(start->sync()->started());
    ASSERT_NE(start->mirror(), nullptr);
    EXPECT_TRUE(start->mirror()->running());
    EXPECT_EQ(start->sync()->mirror(), start->mirror());
    start->quit();
    test::waitFor(start->sync()->stop());
    EXPECT_FALSE(start->mirror()->running());
    // An indexing pass resting between slices ends before the services go.
    QDeadlineTimer settle(5000);
    while (start->sync()->indexer().passRunning() && !settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    delete window;
    delete start;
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
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(start->sync()->started());
    EXPECT_FALSE(start->syncReady());
    EXPECT_EQ(start->mirror(), nullptr);
    EXPECT_EQ(start->trace().last(), QStringLiteral("watchStart"));
    ASSERT_NE(start->root(), nullptr);
    start->quit();
    delete window;
    delete start;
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
