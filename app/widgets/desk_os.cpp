/*
 * Answers the Linux-specific questions of the desktop interface with static functions that keep no
 * changing state besides two replaceable hooks. Paths are brought to forward slashes, then matched
 * against drive, share and mount patterns to give a root and the folder names below it; the check
 * for too broad music folders builds on that split. Links and files go to the desktop's handlers,
 * and a refusal is thrown as PlatformError. Texts are chosen by language at each call, so a caller
 * that stores one keeps the old language after a switch.
 */
#include "widgets/desk_os.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <qcoro/qcorodbuspendingcall.h>

#include "core/channel_hub.h"
#include "core/contracts/win_channel.h"
#include "core/errors.h"
#include "library/music_dir.h"
#include "settings/l10n.h"
#include "widgets/desk_text.h"

namespace orlun {

// An empty hook, or one that answers nullopt, leaves the decision to the built-in patterns, so a
// hook can handle some paths and pass on the rest. It receives the path with forward slashes
// already in place.
std::function<std::optional<VolumeSplit>(const QString&)> DeskOs::splitVolumeHook;
std::function<std::optional<QString>(const QString&)> DeskOs::volumeLabelHook;

namespace {

QString slashes(QString p) { return p.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Skipping empty parts drops leading, trailing and doubled slashes: "/a//b/" gives "a" and "b",
// and "/" gives an empty list, which isTooBroadMusicDir reads as a volume root.
QStringList names(const QString& rest) {
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Mount points of removable and other volumes on Linux desktops.
const QRegularExpression& linuxMount() {
    // Each alternative needs its full depth: "/media/user/USB/Rock" matches up to "USB", while
    // "/media/user" alone matches nothing and counts as a folder below "/".
    static const QRegularExpression re(
        QStringLiteral("^(?:/run/media/[^/]+/[^/]+|/media/[^/]+/[^/]+|/mnt/[^/]+)"));
    return re;
}

}  // namespace

// The namespace prefix is needed: without it the name would find this member and call itself for
// ever.
QString DeskOs::defaultMusicDir() { return orlun::defaultMusicDir(); }

QString DeskOs::tempDir() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
           QStringLiteral("/orlun_art");
}

QString DeskOs::showPath(const QString& path) { return slashes(path); }

// The first match wins: hook, drive letter, network share, "/Volumes", Linux mount, and "/" for
// whatever is left, relative paths included.
VolumeSplit DeskOs::splitVolume(const QString& pathIn) {
    const QString p = slashes(pathIn);
    if (splitVolumeHook) {
        if (auto answer = splitVolumeHook(p)) return *answer;
    }
    // The letter and colon must be followed by a slash or the end, so "C:x" is not taken for a
    // drive.
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]:)(/|$)"));
    static const QRegularExpression share(QStringLiteral("^//[^/]+/[^/]+"));
    static const QRegularExpression volumes(QStringLiteral("^/Volumes/[^/]+"));
    if (auto m = drive.match(p); m.hasMatch()) {
        // The root is kept without its slash and in upper case, so "c:\Music\Rock" gives "C:" with
        // "Music" and "Rock", the same as "C:/Music/Rock".
        return {names(p.mid(2)), m.captured(1).toUpper()};
    }
    // The patterns are anchored at the start, so the matched length is also where the rest begins:
    // "//nas/music/Jazz" gives the root "//nas/music" and the segment "Jazz".
    for (const QRegularExpression* re : {&share, &volumes, &linuxMount()}) {
        if (auto m = re->match(p); m.hasMatch()) {
            return {names(p.mid(m.capturedLength())), m.captured(0)};
        }
    }
    return {names(p), QStringLiteral("/")};
}

// Expects a root as splitVolume returns it. Drives, shares and "/" have no shorter name here and
// come back unchanged.
QString DeskOs::volumeLabel(const QString& root) {
    if (volumeLabelHook) {
        if (auto answer = volumeLabelHook(root)) return *answer;
    }
    // 9 is the length of "/Volumes/".
    if (root.startsWith(QStringLiteral("/Volumes/"))) return root.mid(9);
    if (linuxMount().match(root).hasMatch()) return root.section(QLatin1Char('/'), -1);
    return root;
}

bool DeskOs::isTooBroadMusicDir(const QString& path) {
    auto norm = [](const QString& s) {
        // Trailing slashes go so that "/home/user/" equals "/home/user"; "/" itself becomes empty.
        QString p = slashes(s);
        while (p.endsWith(QLatin1Char('/'))) p.chop(1);
        return p;
    };
    const QString p = norm(path);
    // Catches "/" and an empty path by the first test, and a bare drive, share or mount by the
    // second.
    if (p.isEmpty() || splitVolume(p).segments.isEmpty()) return true;
    const QString h = norm(qEnvironmentVariable("HOME"));
    // Without HOME only the volume test can reject a folder.
    if (h.isEmpty()) return false;
    if (p.compare(h, Qt::CaseInsensitive) == 0) return true;
    // For "/home/user" the last slash is at 5, which gives the parent "/home". At 0 the parent is
    // "/", already rejected above.
    const int last = h.lastIndexOf(QLatin1Char('/'));
    if (last > 0 && p.compare(h.left(last), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString DeskOs::trash() { return dt(QStringLiteral("ゴミ箱"), QStringLiteral("Trash")); }

bool DeskOs::primaryPressed(Qt::KeyboardModifiers modifiers) {
    // Other modifiers may be held too: Ctrl+Shift also counts as pressed.
    return modifiers.testFlag(Qt::ControlModifier);
}

QString DeskOs::shortcut(const QString& key) { return QStringLiteral("Ctrl+") + key; }

void DeskOs::openUrl(const QString& url) {
    if (!QDesktopServices::openUrl(QUrl(url))) {
        throw PlatformError(QStringLiteral("open"), QStringLiteral("Cannot open ") + url);
    }
}

// The path is taken by value because the coroutine must own it across the await; a reference could
// outlive the caller's string.
QCoro::Task<> DeskOs::reveal(QString path, bool open) {
    // A local path as it is: "\" is an ordinary character in file names here.
    const QUrl url = QUrl::fromLocalFile(path);
    if (open) {
        if (!QDesktopServices::openUrl(url)) {
            throw PlatformError(QStringLiteral("open"), QStringLiteral("Cannot open ") + path);
        }
        co_return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems expects a list of URIs and then a startup id; other argument types would not
        // match the method's signature.
        call << QStringList{url.toString()} << QString();
        // The limit of 3000 ms turns a file manager that does not reply into an error, and control
        // moves on to opening the folder.
        QDBusPendingCall pending = bus.asyncCall(call, 3000);
        co_await pending;
        if (!pending.isError()) co_return;
    }
    // A folder is opened itself, anything else through its parent. A path that does not exist
    // counts as not a folder, so its parent is tried.
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        throw PlatformError(QStringLiteral("open"), QStringLiteral("Cannot show ") + path);
    }
}

QCoro::Task<QString> DeskOs::defaultDeviceName(ChannelHub* hub) {
    if (hub) {
        // A failed call is treated like an empty answer: both fall through to the machine's host
        // name, as does a null hub.
        try {
            auto call = hub->callHost(win_channel::name, win_channel::method::computerName);
            const QVariant answer = co_await std::move(call);
            const QString name = answer.toString().trimmed();
            if (!name.isEmpty()) co_return name;
        } catch (...) {
        }
    }
    co_return QSysInfo::machineHostName();
}

QString DeskOs::version() {
    // The number stands in both texts, so a new release has to change both.
    return dt(QStringLiteral("1.1.3（Linux）"), QStringLiteral("1.1.3 (Linux)"));
}

QString DeskOs::updateHost() { return QStringLiteral("orlun.app"); }

QString DeskOs::privacyUrl() {
    return QStringLiteral("https://") + updateHost() + QLatin1Char('/') +
           (isEnglish() ? QStringLiteral("en") : QStringLiteral("ja")) +
           QStringLiteral("/privacy/orlun/#") + QStringLiteral("orlun-mac");
}

QString DeskOs::matchSystem() {
    return dt(QStringLiteral("システムに合わせる"), QStringLiteral("Match system"));
}

QString DeskOs::trayPlace() {
    return dt(QStringLiteral("システムトレイ"), QStringLiteral("system tray"));
}

QString DeskOs::closedToTrayHelp() {
    return dt(QStringLiteral("ウィンドウを閉じても、システムトレイで実行を続けます（他の端末と同期できます）。"
                             "終了するときは、システムトレイのアイコンから「終了」を選んでください"),
              QStringLiteral("Orlun Player keeps running in the system tray so your other devices "
                             "can sync. To quit, choose Quit from the tray icon."));
}

QString DeskOs::firewallHelp() {
    return dt(QStringLiteral("他の端末から接続できないとき: 同じ Wi-Fi か確認し、ファイアウォールで "
                             "Orlun Player を許可してください。"),
              QStringLiteral("If other devices cannot connect: check you are on the same Wi-Fi "
                             "and allow Orlun Player in your firewall."));
}

QString DeskOs::startAtLogin() {
    return dt(QStringLiteral("ログイン時に開く"), QStringLiteral("Open at login"));
}

QString DeskOs::askStartAtLogin() {
    return dt(QStringLiteral("ログイン時に開きますか？"), QStringLiteral("Open at login?"));
}

QString DeskOs::startAtLoginDesc() {
    return dt(QStringLiteral("ログインしたときに Orlun Player を開きます"),
              QStringLiteral("Opens Orlun Player when you log in"));
}

QString DeskOs::firewallAsk() {
    return dt(QStringLiteral("このあと接続の許可を聞かれたら「許可」を押してください"),
              QStringLiteral("If your firewall asks to allow network connections, choose Allow"));
}

QString DeskOs::outputDesc() {
    return dt(QStringLiteral("システムの既定の出力デバイスを使います"),
              QStringLiteral("Follows the system's default speaker"));
}

// Update checks are off until the user asks for one or turns automatic checks on, and the
// feed's address is a setting: the note names no site.
QString DeskOs::internetNote() {
    return dt(QStringLiteral("同期は同じ Wi-Fi の中だけで行います。インターネットは新しい版の確認にだけ使い、"
                             "確認を選んだときか自動確認をオンにしたときだけ接続します"),
              QStringLiteral("Syncing stays on your Wi-Fi. The internet is used only to check for new "
                             "versions, and only when you ask for a check or turn on automatic checks"));
}

}  // namespace orlun
