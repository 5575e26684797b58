/*
 * Checks that one data folder has one holder at a time, first inside this process with
 * DataFolderLock and SingleInstance, then with the real player binary as a child process. The
 * fixture redirects HOME and the XDG folders into a temporary directory, so the folder locked by a
 * test is also the one the player works out for itself. One fixture test gives both processes a
 * session bus to talk over, the other points the player at a bus that is not there. Snapshots
 * taken before and after a refused start show that it changed nothing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data_folder_lock.h"
#include "single_instance.h"

using namespace orlun;

namespace {

// Every entry under `root` with its size and modification time, to show nothing was written.
QStringList snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A folder gets -1 because the size reported for a directory depends on the file system.
        // Its modification time still shows an entry added to it or removed from it.
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(info.filePath())
                           .arg(info.isDir() ? -1 : info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // QDirIterator promises no order, so the list is sorted before two snapshots are compared with
    // ==.
    entries.sort();
    return entries;
}

TEST(DataFolderLock, OneHolderAtATime) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("data/Orlun Player");  // made by the first lock
    {
        // The inner block bounds the holder's life: first is destroyed at its end, which is what
        // lets again take the folder below.
        DataFolderLock first;
        ASSERT_EQ(first.acquire(folder), DataFolderLock::Outcome::locked) << first.error().toStdString();
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(DataFolderLock::lockFileName())));

        // Taken while first holds the lock, so the lock file is already in the list and the
        // refused attempt may not even change its time.
        const QStringList before = snapshot(tmp.path());
        DataFolderLock second;  // a separate open file: flock refuses it as another process
        EXPECT_EQ(second.acquire(folder), DataFolderLock::Outcome::heldElsewhere);
        EXPECT_FALSE(second.isLocked());
        EXPECT_EQ(snapshot(tmp.path()), before);

        SingleInstance other(folder);
        EXPECT_EQ(other.claim(0), SingleInstance::Outcome::refused);
        EXPECT_TRUE(other.message().contains("already running")) << other.message().toStdString();
    }
    DataFolderLock again;  // the holder has gone: the folder is free
    EXPECT_EQ(again.acquire(folder), DataFolderLock::Outcome::locked);

    // A folder that cannot be made fails with the reason, and nothing is locked.
    QFile file(tmp.filePath("plain"));
    // A plain file in the parent's place makes creating plain/sub fail for every user, root
    // included, which permission bits would not do.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DataFolderLock blocked;
    EXPECT_EQ(blocked.acquire(tmp.filePath("plain/sub")), DataFolderLock::Outcome::failed);
    EXPECT_FALSE(blocked.error().isEmpty());
    SingleInstance refused(tmp.filePath("plain/sub"));
    EXPECT_EQ(refused.claim(0), SingleInstance::Outcome::refused);
    EXPECT_TRUE(refused.message().contains("cannot use its data folder"));
}

TEST(SingleInstance, BusNameBelongsToTheDataFolder) {
    const QString a = SingleInstance::serviceName("/home/a/.local/share/Orlun Player");
    // A trailing slash names the same folder, so it must give the same bus name; otherwise two
    // starts with one folder could miss each other.
    EXPECT_EQ(a, SingleInstance::serviceName("/home/a/.local/share/Orlun Player/"));
    EXPECT_NE(a, SingleInstance::serviceName("/home/b/.local/share/Orlun Player"));
    EXPECT_TRUE(a.startsWith("org.orlun.Player.i"));
}

// The player started a second time with the same home.
class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* d : {"home", "data", "config", "cache", "out"}) {
            QDir(tmp.path()).mkpath(QString::fromLatin1(d));
        }
        env = QProcessEnvironment::systemEnvironment();
        // These override the inherited environment, which is kept for PATH and the like.
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_DATA_HOME", tmp.filePath("data"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_CACHE_HOME", tmp.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        dataFolder = tmp.filePath("data/Orlun Player");
    }
    QStringList homeState() {
        QStringList all;
        // The out folder is left out because it receives the test's own result files.
        for (const char* d : {"home", "data", "config", "cache"}) {
            all += snapshot(tmp.filePath(QString::fromLatin1(d)));
        }
        return all;
    }

    QTemporaryDir tmp;
    QProcessEnvironment env;
    QString dataFolder;
};

TEST_F(SecondStart, HandsOverToTheRunningInstanceOverTheSessionBus) {
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    if (session.isEmpty()) GTEST_SKIP() << "dbus-run-session is not installed";

    // The holder takes the folder; once it does, the real player starts a second time.
    const QString script = QStringLiteral(R"(
"$PROBE" "$DATA" > "$OUT/holder.txt" &
holder=$!
i=0
until grep -q first "$OUT/holder.txt"; do
  i=$((i+1)); [ $i -lt 400 ] || { kill $holder; exit 90; }; sleep 0.05
done
"$PLAYER" > "$OUT/second.txt" 2>&1
echo "second=$?" > "$OUT/result.txt"
wait $holder
echo "holder=$?" >> "$OUT/result.txt"
)");
    // The values travel as environment variables and are quoted in the script, so the space in the
    // data folder's name does not split it into two arguments.
    env.insert("PROBE", QStringLiteral(ORLUN_INSTANCE_PROBE));
    env.insert("PLAYER", QStringLiteral(ORLUN_PLAYER_BIN));
    env.insert("DATA", dataFolder);
    env.insert("OUT", tmp.filePath("out"));
    QProcess run;
    run.setProcessEnvironment(env);
    // dbus-run-session starts a private bus for the script, so holder and player share it and the
    // desktop's own bus is not involved.
    run.start(session, {"--", "sh", "-c", script});
    ASSERT_TRUE(run.waitForFinished(60000));
    // An exit code of 90 means the holder never wrote "first": the script looks every 0.05 seconds
    // and gives up on round 400, after about 20 seconds and well inside the 60 allowed above.
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    QFile result(tmp.filePath("out/result.txt"));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The second start also ends with 0, since handing over counts as success. The script waits
    // for the holder before writing the last line, so holder.txt is complete when it is read
    // below.
    EXPECT_EQ(result.readAll(), "second=0\nholder=0\n");
    QFile holder(tmp.filePath("out/holder.txt"));
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    EXPECT_EQ(holder.readAll(), "first\nactivated\n");
}

TEST_F(SecondStart, WithoutTheBusItEndsWithAClearMessageAndWritesNothing) {
    DataFolderLock running;  // stands for the first instance
    ASSERT_EQ(running.acquire(dataFolder), DataFolderLock::Outcome::locked);
    const QStringList before = homeState();

    // No socket exists at this path, so connecting fails. It lies under out, which homeState does
    // not look at.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tmp.filePath("out/no-bus"));
    QProcess player;
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(ORLUN_PLAYER_BIN), {});
    ASSERT_TRUE(player.waitForFinished(30000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(player.readAllStandardError());
    EXPECT_TRUE(err.contains("Orlun Player is already running with the data folder"))
        << err.toStdString();
    // The lock is still held by this process and was taken before the first snapshot, so a
    // difference here would come from the player.
    EXPECT_EQ(homeState(), before);
}

}  // namespace
