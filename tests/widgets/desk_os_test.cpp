/*
 * Checks the platform helpers in DeskOs: splitting paths into a volume root and folders, naming
 * volumes, refusing music folders that are too broad, and supplying texts and a device name. Most
 * of the helpers are static and lean on process-wide state: the two hook functions, the HOME
 * variable and the English switch. A test that changes one of these puts it back or leaves it in a
 * known setting, because later tests in the same process read it too. The device name is the
 * exception: it is asked for asynchronously through a ChannelHub, with the machine's host name as
 * the fallback.
 */
#include <QSysInfo>
#include <gtest/gtest.h>

#include "core/channel_hub.h"
#include "core/errors.h"
#include "settings/l10n.h"
#include "widgets/desk_os.h"
#include "support/wait_for.h"

namespace orlun {
namespace {

// Restores HOME when the test's scope ends, also after a failed ASSERT returns early. The separate
// flag is needed because qgetenv gives an empty array both for an unset variable and for an empty
// one.
struct HomeGuard {
    QByteArray saved = qgetenv("HOME");
    bool had = qEnvironmentVariableIsSet("HOME");
    ~HomeGuard() {
        if (had) qputenv("HOME", saved);
        else qunsetenv("HOME");
    }
};

TEST(DeskOs, SplitVolumeFindsTheRoot) {
    const struct {
        const char* path;
        const char* root;
        QStringList segments;
    } cases[] = {
        {"/Volumes/Data/Music/Rock", "/Volumes/Data", {"Music", "Rock"}},
        {"C:\\Music", "C:", {"Music"}},
        {"c:", "C:", {}},
        {"//server/share/a/b", "//server/share", {"a", "b"}},
        {"/home/ann/Music//Jazz/", "/", {"home", "ann", "Music", "Jazz"}},
        {"/media/ann/USB/Songs", "/media/ann/USB", {"Songs"}},
        {"/run/media/ann/Disk", "/run/media/ann/Disk", {}},
        {"/", "/", {}},
    };
    // A drive letter comes back in upper case ("c:" gives "C:"), and doubled or trailing slashes
    // add no empty segments: "/home/ann/Music//Jazz/" gives four.
    for (const auto& c : cases) {
        const VolumeSplit s = DeskOs::splitVolume(c.path);
        EXPECT_EQ(s.root, c.root) << c.path;
        EXPECT_EQ(s.segments, c.segments) << c.path;
    }
    EXPECT_EQ(DeskOs::volumeLabel("/Volumes/Data"), "Data");
    EXPECT_EQ(DeskOs::volumeLabel("/media/ann/USB"), "USB");
    EXPECT_EQ(DeskOs::volumeLabel("C:"), "C:");
}

TEST(DeskOs, HooksAnswerFirst) {
    // A hook that returns nullopt hands the question back to the built-in rule, so
    // "/Volumes/Other/a" still splits at "/Volumes/Other".
    DeskOs::splitVolumeHook = [](const QString& p) -> std::optional<VolumeSplit> {
        if (p.startsWith("/Volumes/Boot")) return VolumeSplit{{"x"}, "/"};
        return std::nullopt;
    };
    DeskOs::volumeLabelHook = [](const QString& r) -> std::optional<QString> {
        if (r == "/") return QString("Boot");
        return std::nullopt;
    };
    EXPECT_EQ(DeskOs::splitVolume("/Volumes/Boot/a").root, "/");
    EXPECT_EQ(DeskOs::splitVolume("/Volumes/Other/a").root, "/Volumes/Other");
    EXPECT_EQ(DeskOs::volumeLabel("/"), "Boot");
    EXPECT_EQ(DeskOs::volumeLabel("/Volumes/X"), "X");
    // The hooks are static and would otherwise keep answering in later tests.
    DeskOs::splitVolumeHook = nullptr;
    DeskOs::volumeLabelHook = nullptr;
}

TEST(DeskOs, TooBroadMusicFolders) {
    HomeGuard guard;
    qputenv("HOME", "/Users/ann");
    const struct {
        const char* path;
        bool broad;
    } cases[] = {
        {"/", true},           {"", true},
        {"/Volumes/Data", true}, {"/Volumes/Data/", true},
        {"/Users/ann", true},  {"/users/ANN/", true},
        {"/Users", true},      {"/USERS//", true},
        {"C:\\", true},        {"/Users/ann/Music", false},
        {"/Volumes/Data/Music", false},
    };
    // The home folder and its parent are matched without regard to case or trailing slashes, so
    // "/users/ANN/" and "/USERS//" count as too broad.
    for (const auto& c : cases) EXPECT_EQ(DeskOs::isTooBroadMusicDir(c.path), c.broad) << c.path;
    // "/Users" was refused above only as the parent of HOME. Without HOME it is accepted, while
    // "/" stays too broad.
    qunsetenv("HOME");
    EXPECT_TRUE(DeskOs::isTooBroadMusicDir("/"));
    EXPECT_FALSE(DeskOs::isTooBroadMusicDir("/Users/ann"));
    EXPECT_FALSE(DeskOs::isTooBroadMusicDir("/Users"));
}

TEST(DeskOs, PathsShortcutsAndTexts) {
    EXPECT_EQ(DeskOs::showPath("a\\b\\c.mp3"), "a/b/c.mp3");
    EXPECT_EQ(DeskOs::shortcut("F"), "Ctrl+F");
    EXPECT_TRUE(DeskOs::primaryPressed(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(DeskOs::primaryPressed(Qt::MetaModifier));
    EXPECT_TRUE(DeskOs::tempDir().endsWith("/orlun_art"));
    setEnglish(true);
    EXPECT_EQ(DeskOs::trash(), "Trash");
    EXPECT_EQ(DeskOs::startAtLogin(), "Open at login");
    EXPECT_TRUE(DeskOs::privacyUrl().endsWith("/en/privacy/orlun/#orlun-mac"));
    // Nothing goes out unless the user checks for updates or turns automatic checks on.
    EXPECT_EQ(DeskOs::internetNote(),
              "Syncing stays on your Wi-Fi. The internet is used only to check for new versions, and "
              "only when you ask for a check or turn on automatic checks");
    setEnglish(false);
    EXPECT_EQ(DeskOs::trash(), "ゴミ箱");
    EXPECT_EQ(DeskOs::askStartAtLogin(), "ログイン時に開きますか？");
    EXPECT_TRUE(DeskOs::privacyUrl().contains("/ja/privacy/orlun/#"));
    EXPECT_TRUE(DeskOs::version().startsWith("1.1.3（"));
}

TEST(DeskOs, DeviceNameFromTheHostElseTheHostName) {
    ChannelHub hub;
    QObject owner;
    QString answer = "  Studio PC \n";
    // The handler captures answer by reference, so changing the variable below changes the next
    // reply without registering again.
    hub.setHostHandler("orlun/win", &owner, [&](QString method, QVariant) -> QCoro::Task<QVariant> {
        if (method != "computerName") throw NotImplementedError("orlun/win", method);
        co_return answer;
    });
    EXPECT_EQ(test::waitFor(DeskOs::defaultDeviceName(&hub)), "Studio PC");
    // A blank reply is empty once trimmed and counts as no name. A removed handler and a null hub
    // end in the same fallback.
    answer = "   ";
    EXPECT_EQ(test::waitFor(DeskOs::defaultDeviceName(&hub)), QSysInfo::machineHostName());
    hub.removeHostHandler("orlun/win");
    EXPECT_EQ(test::waitFor(DeskOs::defaultDeviceName(&hub)), QSysInfo::machineHostName());
    EXPECT_EQ(test::waitFor(DeskOs::defaultDeviceName(nullptr)), QSysInfo::machineHostName());
}

}  // namespace
}  // namespace orlun
