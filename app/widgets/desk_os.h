#pragma once
// Everything of the desktop interface that depends on the operating system: folder and
// volume conventions, the default music folder, how paths are shown, the Trash's name, the
// shortcut modifier (Ctrl on Linux), opening links and revealing files, the computer's name
// and the user texts that name the desktop. Texts follow the English switch at each call.
// Thread: main thread.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

class ChannelHub;

struct VolumeSplit {
    QStringList segments;  // non-empty folder names below the root
    QString root;          // the volume root
    bool operator==(const VolumeSplit&) const = default;
};

class DeskOs {
public:
    // ---- paths and volumes ----
    static QString defaultMusicDir();
    // "orlun_art" inside the temporary folder (not created here).
    static QString tempDir();
    // The path with every "\" replaced by "/".
    static QString showPath(const QString& path);
    static VolumeSplit splitVolume(const QString& path);
    static QString volumeLabel(const QString& root);
    // Whether a folder is too broad to be a music folder (a volume root, the home folder or
    // its parent, in any letter case).
    static bool isTooBroadMusicDir(const QString& path);
    static QString trash();

    // ---- keyboard ----
    // Whether the primary shortcut modifier (Ctrl) is held.
    static bool primaryPressed(Qt::KeyboardModifiers modifiers);
    // The label of a shortcut: "Ctrl+" followed by the key.
    static QString shortcut(const QString& key);

    // ---- system commands ----
    // Opens a link with the desktop's handler. Throws PlatformError("open") when it cannot.
    static void openUrl(const QString& url);
    // Opens the file or folder (`open`), or shows it selected in the file manager (over
    // org.freedesktop.FileManager1, else by opening its folder); the path is used as it is
    // ("\" is a file-name character here), never passed through a shell. Throws
    // PlatformError when nothing could be started.
    static QCoro::Task<> reveal(QString path, bool open);

    // ---- hooks, set once by the start-up ----
    static std::function<std::optional<VolumeSplit>(const QString&)> splitVolumeHook;
    static std::function<std::optional<QString>(const QString&)> volumeLabelHook;

    // ---- device and version ----
    // The host's "computerName" trimmed, else the machine's host name. Never throws.
    static QCoro::Task<QString> defaultDeviceName(ChannelHub* hub);
    static QString version();
    static QString privacyUrl();
    // The host asked for new versions.
    static QString updateHost();

    // ---- user texts ----
    static QString matchSystem();
    static QString trayPlace();
    static QString closedToTrayHelp();
    static QString firewallHelp();
    static QString startAtLogin();
    static QString askStartAtLogin();
    static QString startAtLoginDesc();
    static QString firewallAsk();
    static QString outputDesc();
    static QString internetNote();
};

}  // namespace orlun
