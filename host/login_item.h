#pragma once
// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/orlun-player.desktop,
// written atomically: the installed launcher entry, whose Exec line starts this executable.
// Thread: main thread (touches only the file system).

#include <QString>
#include <optional>

namespace orlun {

class LoginItem {
public:
    // The entry's path under the XDG config folder.
    static QString entryPath();
    // Whether the entry exists.
    static bool enabled();
    // Writes (on) or removes (off) the entry. Answers nullopt on success, else the
    // reason of the failure as a user text.
    static std::optional<QString> setEnabled(bool on, const QString& executable);

    // The entry's text for an executable: the launcher entry with that Exec line.
    static QByteArray entryText(const QString& executable);
    // One argument of an Exec line: quoted when it holds a reserved character, then
    // escaped as a desktop entry string value.
    static QString execArgument(const QString& argument);
};

}  // namespace orlun
