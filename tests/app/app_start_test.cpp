// The composition root: every service is built once, in order, the root view is mounted
// and shown, and the start-up rules that live only here.

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

#include "app_start.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/pref_store.h"
#include "playback/soloud_engine.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/welcome_view.h"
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
                           "staleWorkFiles", "folderWatch", "m3uExport", "desktop", "desktopStart",
                           "fontLoaded", "mount", "show", "libraryStart", "watchStart"}));
    // The host answers no boot volume name here: no volume hooks.
    EXPECT_TRUE(start->bootVolumeName().isEmpty());
    EXPECT_EQ(start->engine()->gap(), std::chrono::milliseconds(600));
    ASSERT_NE(start->root(), nullptr);
    EXPECT_NE(qobject_cast<WelcomeView*>(start->root()->home()), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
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
