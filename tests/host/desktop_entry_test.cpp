// The launcher entry and the program's icon: installed into the XDG locations by
// cmake --install, and the login item writes the same entry.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "login_item.h"

using namespace orlun;

namespace {

QMap<QString, QString> mainGroup(const QString& text) {
    QMap<QString, QString> keys;
    bool inMain = false;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'[')) inMain = line == QLatin1String("[Desktop Entry]");
        const qsizetype eq = line.indexOf(u'=');
        if (inMain && eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

}  // namespace

TEST(DesktopEntry, InstallPutsTheEntryAndTheIconIntoTheXdgFolders) {
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ORLUN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(ORLUN_BUILD_ROOT), QStringLiteral("--prefix"),
                   prefix.path(), QStringLiteral("--component"), QStringLiteral("desktop")});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();

    QFile entry(prefix.filePath(QStringLiteral("share/applications/orlun-player.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    const auto keys = mainGroup(text);
    EXPECT_EQ(keys.value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(keys.value("Name"), QStringLiteral("Orlun Player"));
    // MPRIS names this entry; the icon is found by the same name in the icon theme.
    EXPECT_EQ(keys.value("Icon"), QStringLiteral("orlun-player"));
    EXPECT_TRUE(keys.value("Exec").endsWith(QStringLiteral("/orlun-player"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'@'));

    const QString icon = prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/orlun-player.svg"));
    QSvgRenderer renderer(icon);
    EXPECT_TRUE(renderer.isValid());

    // The login item writes the same entry, starting the running executable.
    const QString exe = QStringLiteral("/opt/Orlun Player/orlun-player");
    const auto login = mainGroup(QString::fromUtf8(LoginItem::entryText(exe)));
    auto expected = keys;
    expected.insert("Exec", LoginItem::execArgument(exe));
    expected.insert("X-GNOME-Autostart-enabled", QStringLiteral("true"));
    EXPECT_EQ(login, expected);
}
