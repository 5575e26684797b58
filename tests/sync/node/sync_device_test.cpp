// Opening the identity and the database of a sync folder: the renewal table over folders in
// each state, moved-aside copies and their names, and renewal on request.

#include "net_test_support.h"
#include "sync/node/sync_device.h"

#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orlun;

namespace {

// 2026-03-05T12:34:56Z
constexpr qint64 kNow = 1772714096000;
// kNow in UTC, as it appears in the names of moved-aside files. The manual clock stands still at
// kNow, so names are predictable, and repeated moves in one test fall within the same second and
// have to be numbered.
const QString kStamp = QStringLiteral("20260305123456");

// A temporary folder with its own clock. SyncDevice::open is given that clock, so each test
// declares its Folder before the devices it opens and thereby destroys it after them.
struct Folder {
    QTemporaryDir tmp;
    ManualClock clock{kNow};
    QString path(const QString& name) const { return tmp.filePath(name); }
    bool has(const QString& name) const { return QFile::exists(path(name)); }
    // Replaces the whole file and closes it on return, so a later open sees all the bytes. A
    // failed ASSERT here leaves just this helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file reads as empty, so a comparison with non-empty bytes also proves that the
    // file exists.
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    // Needs an existing identity.json with valid JSON, since the parse result is dereferenced
    // unchecked.
    Json identityJson() const { return *jsonParse(read("identity.json")); }
    SyncDevice open() { return SyncDevice::open(tmp.path(), clock); }
    // A database of the given device, with an incarnation or none, and WAL companions.
    void makeDatabase(const QString& deviceId, const std::optional<QString>& incarnation) {
        auto store = SyncStore::open(deviceId, path("sync.db"), clock);
        if (incarnation) store->bindIncarnation(*incarnation);
        // Closed again, so the test can compare, move or reopen the file with no connection of its
        // own on it.
        store->close();
    }
};

}  // namespace

TEST(SyncDevice, EmptyFolderCreatesAPair) {
    Folder f;
    SyncDevice d = f.open();
    EXPECT_EQ(d.renewal, DeviceRenewal::created);
    EXPECT_TRUE(f.has("identity.json"));
    EXPECT_TRUE(f.has("sync.db"));
    // The "db" value in the identity file equals the incarnation stored in the database. This is
    // the link by which a later open recognises the two as a pair.
    EXPECT_EQ(toQ(f.identityJson()["db"].get<std::string>()), d.store->incarnation());
    EXPECT_EQ(d.store->deviceId(), d.identity.deviceId());
    d.store->close();

    // Opening again keeps everything.
    SyncDevice again = f.open();
    // An empty renewal means that nothing was replaced.
    EXPECT_FALSE(again.renewal);
    EXPECT_EQ(again.identity.deviceId(), d.identity.deviceId());
    EXPECT_EQ(again.identity.fingerprint(), d.identity.fingerprint());
    EXPECT_EQ(QDir(f.tmp.path()).entryList(QDir::Files).filter(".old-").size(), 0);
}

TEST(SyncDevice, IdentityWithoutDatabaseIsOverwrittenNotMovedAside) {
    Folder f;
    // The lambda's scope ends the first device before its files are touched, and just its ID is
    // carried out.
    const QString oldId = [&] {
        SyncDevice d = f.open();
        d.store->close();
        return d.identity.deviceId();
    }();
    // The database must have existed, hence the ASSERT. Its companions may already be gone after
    // the close, so their results are ignored.
    ASSERT_TRUE(QFile::remove(f.path("sync.db")));
    QFile::remove(f.path("sync.db-wal"));
    QFile::remove(f.path("sync.db-shm"));
    SyncDevice d = f.open();
    EXPECT_EQ(d.renewal, DeviceRenewal::databaseMissing);
    // Losing the database costs the device its ID as well: a new identity is written over the old
    // file, and no copy is kept.
    EXPECT_NE(d.identity.deviceId(), oldId);
    EXPECT_FALSE(f.has("identity.json.old-" + kStamp));
    EXPECT_EQ(toQ(f.identityJson()["deviceId"].get<std::string>()), d.identity.deviceId());
}

TEST(SyncDevice, DatabaseWithoutIdentityIsMovedAsideWithCompanions) {
    Folder f;
    f.makeDatabase("old-device", QStringLiteral("inc"));
    const QByteArray before = f.read("sync.db");
    SyncDevice d = f.open();
    EXPECT_EQ(d.renewal, DeviceRenewal::identityMissing);
    // Byte for byte the file from before the open, so it was set aside without being changed.
    EXPECT_EQ(f.read("sync.db.old-" + kStamp), before);
    EXPECT_NE(d.store->deviceId(), QStringLiteral("old-device"));
}

TEST(SyncDevice, MoveAsideTakesTheCompanionsAlong) {
    Folder f;
    // Plain text will do, because the move goes by file names and does not look inside.
    f.write("sync.db", "db");
    f.write("sync.db-wal", "wal");
    f.write("sync.db-shm", "shm");
    EXPECT_EQ(SyncDevice::_moveAside(f.path("sync.db"), f.clock), f.path("sync.db.old-" + kStamp));
    // The suffix follows the stamp. SQLite looks for a WAL under the database's name plus "-wal",
    // so the copy can still be opened together with its log.
    EXPECT_EQ(f.read("sync.db.old-" + kStamp + "-wal"), "wal");
    EXPECT_EQ(f.read("sync.db.old-" + kStamp + "-shm"), "shm");
    f.write("sync.db", "db2");
    f.write("sync.db-wal", "wal2");
    // The clock has not moved and the first name is taken, so "-2" is appended. The false leaves
    // the companions where they are.
    EXPECT_EQ(SyncDevice::_moveAside(f.path("sync.db"), f.clock, false),
              f.path("sync.db.old-" + kStamp + "-2"));
    EXPECT_EQ(f.read("sync.db-wal"), "wal2");  // without companions
}

TEST(SyncDevice, BrokenIdentityFilesLeadToIdentityMissing) {
    // Not JSON, truncated, hand-edited key: each is moved aside (alone), never silently replaced.
    for (const QByteArray& broken : {QByteArray("{not json"), QByteArray("{\"v\":2,\"deviceId\":\"a"),
                                     QByteArray("{\"deviceId\":\"x\",\"cert\":\"c\",\"key\":\"k\"}")}) {
        Folder f;
        {
            // Start from a valid pair, so the broken identity is the one thing wrong with the
            // folder.
            SyncDevice d = f.open();
            d.store->close();
        }
        f.write("identity.json", broken);
        // A decoy: an identity file has no SQLite companions, so a file with such a name beside it
        // must stay put.
        f.write("identity.json-wal", "stays");
        SyncDevice d = f.open();
        EXPECT_EQ(d.renewal, DeviceRenewal::identityMissing) << broken.constData();
        EXPECT_EQ(f.read("identity.json.old-" + kStamp), broken);
        EXPECT_FALSE(f.has("identity.json.old-" + kStamp + "-wal"));
        EXPECT_EQ(f.read("identity.json-wal"), "stays");
        // Without a readable identity the database has no known owner, so it is moved aside too.
        EXPECT_TRUE(f.has("sync.db.old-" + kStamp));
    }
    // A broken identity and no database at all: identityMissing too.
    Folder f;
    f.write("identity.json", "garbage");
    EXPECT_EQ(f.open().renewal, DeviceRenewal::identityMissing);
    EXPECT_TRUE(f.has("identity.json.old-" + kStamp));
}

TEST(SyncDevice, MismatchedOrDamagedDatabaseIsMovedAside) {
    Folder f;
    const QString id = [&] {
        SyncDevice d = f.open();
        d.store->close();
        return d.identity.deviceId();
    }();
    // Same device id, another incarnation.
    QFile::remove(f.path("sync.db"));
    // The device ID matches, so the differing incarnation alone has to give the mismatch away.
    f.makeDatabase(id, QStringLiteral("another-incarnation"));
    SyncDevice d = f.open();
    EXPECT_EQ(d.renewal, DeviceRenewal::databaseMismatch);
    EXPECT_NE(d.identity.deviceId(), id);
    EXPECT_TRUE(f.has("sync.db.old-" + kStamp));
    d.store->close();

    // Not a SQLite file at all, beside a valid identity.
    QFile::remove(f.path("sync.db-wal"));
    // Companions left by the previous database must not be taken for those of the bytes written
    // next.
    QFile::remove(f.path("sync.db-shm"));
    f.write("sync.db", QByteArray(4096, 'x'));
    SyncDevice e = f.open();
    EXPECT_EQ(e.renewal, DeviceRenewal::databaseMismatch);
    // The plain stamp was used up by the first move, hence "-2".
    EXPECT_EQ(f.read("sync.db.old-" + kStamp + "-2"), QByteArray(4096, 'x'));
    e.store->close();

    // A third move within the same second.
    QFile::remove(f.path("sync.db-wal"));
    QFile::remove(f.path("sync.db-shm"));
    f.write("sync.db", QByteArray(4096, 'y'));
    f.open().store->close();
    EXPECT_EQ(f.read("sync.db.old-" + kStamp + "-3"), QByteArray(4096, 'y'));
}

TEST(SyncDevice, IncarnationsAreCompletedOnEitherSide) {
    // Identity without "db", database with an incarnation: opened unchanged, the file learns it.
    Folder f;
    const DeviceIdentity id = test::newIdentity();
    f.makeDatabase(id.deviceId(), QStringLiteral("db-inc"));
    id.writeFile(f.path("identity.json"), "x");
    Json j = f.identityJson();
    // With no "db" in the file, the device ID is all that ties it to the database.
    j.erase("db");
    f.write("identity.json", jsonDump(j));
    {
        SyncDevice d = f.open();
        EXPECT_FALSE(d.renewal);
        EXPECT_EQ(d.identity.deviceId(), id.deviceId());
        // The database's incarnation is taken over into the file, not the other way round.
        EXPECT_EQ(f.identityJson()["db"], "db-inc");
        d.store->close();
    }
    // Neither side has one: a new one is recorded in both.
    Folder g;
    g.makeDatabase(id.deviceId(), std::nullopt);
    id.writeFile(g.path("identity.json"), "x");
    Json k = g.identityJson();
    // A null "db" has to count the same as a missing one.
    k["db"] = nullptr;
    g.write("identity.json", jsonDump(k));
    SyncDevice d = g.open();
    EXPECT_FALSE(d.renewal);
    // An ASSERT, because the next line dereferences the incarnation.
    ASSERT_TRUE(d.store->incarnation());
    EXPECT_EQ(toQ(g.identityJson()["db"].get<std::string>()), *d.store->incarnation());
}

TEST(SyncDevice, RenewReplacesTheIdentityAndMovesTheDatabase) {
    Folder f;
    SyncDevice d = f.open();
    const QString oldId = d.identity.deviceId();
    // Takes the device while its store is still open and closes that store itself, so d.store is
    // no longer usable afterwards.
    SyncDevice r = SyncDevice::renew(f.tmp.path(), d, f.clock);
    EXPECT_EQ(r.renewal, DeviceRenewal::requested);
    EXPECT_NE(r.identity.deviceId(), oldId);
    EXPECT_FALSE(d.store->isOpen());
    EXPECT_TRUE(f.has("sync.db.old-" + kStamp));
    // The database is kept as a copy, but the old identity is simply overwritten.
    EXPECT_FALSE(f.has("identity.json.old-" + kStamp));
    EXPECT_EQ(toQ(f.identityJson()["deviceId"].get<std::string>()), r.identity.deviceId());
    struct stat st {};
    ::stat(QFile::encodeName(f.path("identity.json")).constData(), &st);
    // Readable and writable by the owner alone, since the file holds the private key. The mask
    // drops the file type bits, and st starts zeroed, so a failed stat would not pass either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
