#include "sync/base/sync_backup.h"

#include "base_fixture.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

namespace orlun {
namespace {

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList backupNames(const QString& dataDir) {
    // Sorted by name, which for these stamps is also the order of time. Folders are left out, and
    // a missing backup folder gives an empty list.
    return QDir(dataDir + QStringLiteral("/backup")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(SyncBackup, StampIsUtcSoNamesFollowTimeAcrossAClockChange) {
    // 02:30 CEST, then 02:10 CET forty minutes later (after the fall-back): the local texts
    // sort backwards, the UTC stamps do not.
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) GTEST_SKIP() << "no time zone data for Europe/Berlin";
    const QDateTime before = QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC).toTimeZone(berlin);
    const QDateTime after = before.addSecs(40 * 60);
    // Confirms the premise first: 0230 sorts after 0210 although it is the earlier moment.
    ASSERT_GT(before.toString(QStringLiteral("HHmm")), after.toString(QStringLiteral("HHmm")));
    EXPECT_EQ(SyncBackup::stamp(QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC)),
              QStringLiteral("2024-05-01T123456_789"));
    EXPECT_LT(SyncBackup::stamp(before), SyncBackup::stamp(after));
}

TEST(SyncBackup, KeepsTheThreeNewestWithTheirCompanions) {
    QTemporaryDir dir;
    const QString data = dir.path();
    SyncBackup::run(data, QDateTime::currentDateTimeUtc());  // no database: nothing
    EXPECT_FALSE(QDir(data + QStringLiteral("/backup")).exists());

    writeFile(data + QStringLiteral("/sync.db"), "db");
    writeFile(data + QStringLiteral("/sync.db-wal"), "wal");
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // The runs are one second apart, at seconds 0 to 4. The copies of seconds 0 and 1 go, each
    // together with its -wal file.
    for (int i = 0; i < 5; ++i) SyncBackup::run(data, t0.addSecs(i));
    const QStringList names = backupNames(data);
    EXPECT_EQ(names, (QStringList{
                         "sync_2024-01-01T000002_000.db", "sync_2024-01-01T000002_000.db-wal",
                         "sync_2024-01-01T000003_000.db", "sync_2024-01-01T000003_000.db-wal",
                         "sync_2024-01-01T000004_000.db", "sync_2024-01-01T000004_000.db-wal"}));
    QFile copy(data + QStringLiteral("/backup/sync_2024-01-01T000004_000.db-wal"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("wal"));
}

TEST(SyncBackup, AFailedCopyLeavesNothingThatCounts) {
    QTemporaryDir dir;
    const QString data = dir.path();
    writeFile(data + QStringLiteral("/sync.db"), "db");
    writeFile(data + QStringLiteral("/sync.db-shm"), "shm");
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 3; ++i) SyncBackup::run(data, t0.addSecs(i));
    // The companion's temporary name is taken by a folder: its copy fails.
    const QDateTime t9 = t0.addSecs(9);
    // A copy is first written under a .part name, so a folder of that name makes the -shm copy
    // fail after the three good runs.
    const QString blocked = data + QStringLiteral("/backup/sync_") + SyncBackup::stamp(t9) +
                            QStringLiteral(".db-shm.part");
    ASSERT_TRUE(QDir().mkpath(blocked));
    SyncBackup::run(data, t9);
    QDir(blocked).removeRecursively();
    const QStringList names = backupNames(data);
    // Three databases with one companion each make six files: the failed run left none of its own
    // and pushed out no older copy.
    EXPECT_EQ(names.size(), 6) << names.join(' ').toStdString();
    for (const auto& name : names) {
        EXPECT_FALSE(name.contains(SyncBackup::stamp(t9))) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();
    }
    // A partial left by an interrupted run is removed by the next one.
    writeFile(data + QStringLiteral("/backup/sync_2030-01-01T000000_000.db.part"), "half");
    // The partial carries the latest stamp of all, so it is removed for its ending and not for its
    // age.
    SyncBackup::run(data, t0.addSecs(20));
    EXPECT_FALSE(backupNames(data).contains(QStringLiteral("sync_2030-01-01T000000_000.db.part")));
    EXPECT_TRUE(backupNames(data).contains(QStringLiteral("sync_") + SyncBackup::stamp(t0.addSecs(20)) +
                                           QStringLiteral(".db")));
}

TEST(SyncBackup, FiveStartsOfTheSyncBaseKeepThreeCopies) {
    ManualClock clock;
    test::Desk desk(clock);
    for (int i = 0; i < 5; ++i) {
        // The first round uses the desk as constructed; later rounds make it again over the same
        // data folder, which by then holds a database.
        if (i > 0) desk.make(clock);
        desk.start();
        desk.stop();
        // Gives each start its own stamp. The clock also moves after the last stop, so the newest
        // copy below is looked up at 1000 ms before the current time.
        clock.advance(1000);
    }
    QStringList mains;
    for (const auto& name : backupNames(desk.dataDir())) {
        EXPECT_FALSE(name.endsWith(QStringLiteral(".part")));
        if (name.endsWith(QStringLiteral(".db"))) mains.append(name);
    }
    // The first start had no database; the four later ones copied it, three are kept.
    EXPECT_EQ(mains.size(), 3) << mains.join(' ').toStdString();
    EXPECT_EQ(mains.last(), QStringLiteral("sync_") +
                                SyncBackup::stamp(QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 1000, Qt::UTC)) +
                                QStringLiteral(".db"));
}

}  // namespace
}  // namespace orlun
