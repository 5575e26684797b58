/*
 * Switches start at login by writing or deleting one autostart file; the file's presence is the
 * whole state, so nothing else has to be kept in step. Turning it on passes the executable's path
 * through execArgument() into the template, and the resulting text goes to disk in one atomic
 * write.
 */
#include "login_item.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/atomic_file.h"

namespace orlun {

// The launcher entry's text, generated at configure time from data/orlun-player.desktop.in;
// "@ORLUN_EXEC@" stands for the Exec line's value.
extern const char kDesktopEntryTemplate[];

QString LoginItem::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/orlun-player.desktop");
}

bool LoginItem::enabled() { return QFileInfo(entryPath()).isFile(); }

// Escapes in two passes, and their order matters: first the Exec quoting rules, then those of a
// desktop entry string. For example, /opt/a $b holds a space and a dollar sign, so the first pass
// gives "/opt/a \$b" in quotes, and the second doubles the backslash to "/opt/a \\$b". A percent
// sign is doubled even without quotes, as it would otherwise start a field code.
QString LoginItem::execArgument(const QString& argument) {
    // Characters that force quoting in an Exec argument.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (QChar c : argument) {
        if (reserved.contains(c)) quote = true;
    }
    QString arg;
    for (QChar c : argument) {
        if (c == u'%') {
            arg += QStringLiteral("%%");
        } else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            arg += u'\\';
            arg += c;
        } else {
            arg += c;
        }
    }
    if (quote) arg = u'"' + arg + u'"';
    // The whole value is then a desktop entry string: escape backslashes and controls.
    QString value;
    for (QChar c : arg) {
        if (c == u'\\') value += QStringLiteral("\\\\");
        else if (c == u'\n') value += QStringLiteral("\\n");
        else if (c == u'\t') value += QStringLiteral("\\t");
        else if (c == u'\r') value += QStringLiteral("\\r");
        else value += c;
    }
    return value;
}

QByteArray LoginItem::entryText(const QString& executable) {
    // The launcher's own entry with this executable on its Exec line.
    QString text = QString::fromUtf8(kDesktopEntryTemplate);
    text.replace(QStringLiteral("@ORLUN_EXEC@"), execArgument(executable));
    // Without this line break the added key would run into the template's last line.
    if (!text.endsWith(u'\n')) text += u'\n';
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::optional<QString> LoginItem::setEnabled(bool on, const QString& executable) {
    const QString path = entryPath();
    if (on) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            return QStringLiteral("The folder %1 cannot be created.").arg(folder);
        }
        if (!writeFileAtomic(path, entryText(executable))) {
            return QStringLiteral("The file %1 cannot be written.").arg(path);
        }
        return std::nullopt;
    }
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested too and
    // still gets removed.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        return QStringLiteral("The file %1 cannot be removed: %2.")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return std::nullopt;
}

}  // namespace orlun
