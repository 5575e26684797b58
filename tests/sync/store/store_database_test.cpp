#include "sync/store/sync_store.h"
#include "sync/store/store_errors.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

#include "sync/store/wal_checkpointer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace orlun {
namespace {

using testing::seededSource;

struct StoreFile : ::testing::Test {
    QTemporaryDir dir;
    ManualClock clock;
    QString path() const { return dir.filePath(QStringLiteral("sync.db")); }
    std::unique_ptr<SyncStore> openAs(const QString& id) {
        return SyncStore::open(id, path(), clock, seededSource(7));
    }
};

TEST_F(StoreFile, NewFileGetsSchemaMetaAndDurableSettings) {
    auto store = openAs(QStringLiteral("dev-a"));
    std::set<std::string> objects;
    for (const auto& row : store->_q("SELECT type, name FROM sqlite_master WHERE name NOT LIKE "
                                     "'sqlite_%'")) {
        objects.insert(row.text("type") + ":" + row.text("name"));
    }
    EXPECT_EQ(objects, (std::set<std::string>{"table:meta", "table:changes", "table:fields",
                                              "table:counters", "index:fields_value",
                                              "index:changes_kind_id"}));
    std::map<std::string, std::string> meta;
    for (const auto& row : store->_q("SELECT k, v FROM meta")) meta[row.text("k")] = row.text("v");
    EXPECT_EQ(meta["schema"], "1");
    EXPECT_EQ(meta["deviceId"], "dev-a");
    ASSERT_TRUE(meta.count("hlc"));
    EXPECT_NO_THROW(Hlc::parse(QString::fromStdString(meta["hlc"])));
    EXPECT_EQ(store->_q("PRAGMA journal_mode").front().text("journal_mode"), "wal");
    // NORMAL (1) under WAL: a commit survives a crash of the process and a power loss never
    // corrupts the file; changesSince syncs the log before changes leave the device, so a
    // sequence number already sent is never handed out again.
    EXPECT_EQ(store->_q("PRAGMA synchronous").front().integer("synchronous"), 1);
    EXPECT_EQ(store->transactionDepth(), 0);
}

TEST_F(StoreFile, CommitsSurviveACrashAndTheLogStaysBounded) {
    // A process that commits and dies without closing: the next open finds the commit.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = openAs(QStringLiteral("dev-a"));
        store->localSet(QStringLiteral("crash"), QStringLiteral("kept"));
        ::_exit(0);  // no close, no checkpoint
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    auto store = openAs(QStringLiteral("dev-a"));
    EXPECT_EQ(store->localGet(QStringLiteral("crash")), QStringLiteral("kept"));

    // A long run of commits (each rewriting a few pages) while the log is copied back in the
    // background: the log starts over instead of growing without end, and nothing is lost.
    const QString wal = path() + QStringLiteral("-wal");
    const qint64 frameBytes = 4096 + 24;
    qint64 largest = 0;
    const auto value = [](int i) { return QString(14'000, QChar(u'a' + i % 26)) + QString::number(i); };
    constexpr int kCommits = WalCheckpointer::kFallbackPages * 5 / 16;  // about 4 pages each
    for (int i = 0; i < kCommits; ++i) {
        store->localSet(QStringLiteral("big"), value(i));
        largest = std::max(largest, QFileInfo(wal).size());
    }
    EXPECT_LE(largest, (WalCheckpointer::kFallbackPages + 64) * frameBytes + 32);
    store.reset();
    store = openAs(QStringLiteral("dev-a"));
    EXPECT_EQ(store->localGet(QStringLiteral("big")), value(kCommits - 1));
    EXPECT_EQ(store->localGet(QStringLiteral("crash")), QStringLiteral("kept"));
}

TEST_F(StoreFile, AWriterThatRestsWhileTheLogIsCopiedBackLetsItStartOver) {
    // A long-running writer that rests between commits, and waits while the background copy
    // finishes a nearly copied log, never needs the fallback copy: the log starts over long
    // before it reaches that size.
    auto store = openAs(QStringLiteral("dev-a"));
    const QString wal = path() + QStringLiteral("-wal");
    const qint64 frameBytes = 4096 + 24;
    qint64 largest = 0;
    int waits = 0;
    const auto value = [](int i) { return QString(14'000, QChar(u'a' + i % 26)) + QString::number(i); };
    constexpr int kCommits = 1'200;  // about 4 pages each: more than half the fallback size
    for (int i = 0; i < kCommits; ++i) {
        store->localSet(QStringLiteral("big"), value(i));
        largest = std::max(largest, QFileInfo(wal).size());
        ::usleep(500);
        for (int waited = 0; store->logCatchUpPending() && waited < 2'000; ++waited) {
            ::usleep(1'000);
            ++waits;
        }
    }
    // How often the writer found a copy still running depends on the scheduler; it is
    // recorded for the reader of the test log, the bound below is what must hold.
    RecordProperty("waits", waits);
    EXPECT_LE(largest, WalCheckpointer::kFallbackPages / 2 * frameBytes);
    EXPECT_FALSE(store->logCatchUpPending());
    store.reset();
    store = openAs(QStringLiteral("dev-a"));
    EXPECT_EQ(store->localGet(QStringLiteral("big")), value(kCommits - 1));
}

TEST_F(StoreFile, ReleasingTheCacheGivesBackItsPagesAndKeepsEveryValue) {
    auto store = openAs(QStringLiteral("dev-a"));
    const QString value(2'000, QChar(u'v'));
    store->_tx([&] {
        for (int i = 0; i < 2'000; ++i) store->localSet(QStringLiteral("k%1").arg(i), value);
    });
    EXPECT_EQ(store->localList(QStringLiteral("k")).size(), 2'000u);  // reads every page
    const qint64 filled = store->cacheBytes();
    EXPECT_GT(filled, 2'000 * 2'000);
    store->releaseCache();
    EXPECT_LT(store->cacheBytes(), filled / 10);
    EXPECT_EQ(store->localGet(QStringLiteral("k1999")), value);
    EXPECT_EQ(store->localList(QStringLiteral("k")).size(), 2'000u);
}

TEST_F(StoreFile, LocalKeysAreListedAndPagedByPrefixOnly) {
    auto store = openAs(QStringLiteral("dev-a"));
    // Neighbours of the prefix "file." in key order: "file" itself, "file-", "file/" and
    // "filf." must never be listed with it; a key that is the bare prefix is.
    const QStringList others = {QStringLiteral("file"), QStringLiteral("file-x"), QStringLiteral("file/x"),
                                QStringLiteral("filf.x"), QStringLiteral("fil.x")};
    std::map<QString, QString> wanted;
    store->_tx([&] {
        for (const QString& key : others) store->localSet(key, QStringLiteral("other"));
        store->localSet(QStringLiteral("file."), QStringLiteral("bare"));
        wanted[QString()] = QStringLiteral("bare");
        for (int i = 0; i < 2'345; ++i) {
            const QString id = QStringLiteral("t%1-é").arg(i, 5, 10, QChar(u'0'));
            store->localSet(QStringLiteral("file.") + id, QString::number(i));
            wanted[id] = QString::number(i);
        }
    });
    EXPECT_EQ(store->localList(QStringLiteral("file.")), wanted);

    // Paged: every key once, in order, also while the pages' keys are being deleted.
    for (const bool deleting : {false, true}) {
        std::map<QString, QString> seen;
        std::optional<QString> after;
        int pages = 0;
        for (;;) {
            const auto page = store->localPage(QStringLiteral("file."), after, 1'000);
            if (page.empty()) break;
            ++pages;
            for (const auto& [key, v] : page) {
                EXPECT_TRUE(seen.emplace(key, v).second) << key.toStdString();
                if (deleting) store->localSet(QStringLiteral("file.") + key, std::nullopt);
            }
            after = page.back().first;
        }
        SCOPED_TRACE(deleting);
        EXPECT_EQ(seen, wanted);
        EXPECT_EQ(pages, 3);
    }
    EXPECT_TRUE(store->localList(QStringLiteral("file.")).empty());
    for (const QString& key : others) EXPECT_EQ(store->localGet(key), QStringLiteral("other"));
}

TEST_F(StoreFile, ReopeningKeepsTheClockAndRefusesAnotherDevice) {
    Hlc last;
    {
        auto store = openAs(QStringLiteral("dev-a"));
        store->lists().createPlaylist(QStringLiteral("x"));
        last = store->clock().last();
    }
    clock.setNowMs(clock.nowMs() - 60'000);  // the wall clock stepped back meanwhile
    {
        auto store = openAs(QStringLiteral("dev-a"));
        EXPECT_GE(store->clock().last().compareTo(last), 0);
        EXPECT_GT(store->clock().now().compareTo(last), 0);
    }
    try {
        openAs(QStringLiteral("dev-b"));
        FAIL() << "opened another device's database";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("このデータベースは別の端末（dev-a）のもの"));
    }
    const auto id = SyncStore::peek(path());
    ASSERT_TRUE(id);
    EXPECT_EQ(id->deviceId, QStringLiteral("dev-a"));
}

TEST_F(StoreFile, MalformedSavedClockFailsTheOpen) {
    openAs(QStringLiteral("dev-a"))->_x("UPDATE meta SET v = 'nonsense' WHERE k = 'hlc'");
    EXPECT_THROW(openAs(QStringLiteral("dev-a")), FormatException);
}

TEST_F(StoreFile, PeekAnswersOnlyForStoreFiles) {
    EXPECT_FALSE(SyncStore::peek(dir.filePath(QStringLiteral("missing.db"))));
    {
        auto db = SqliteDb::open(dir.filePath(QStringLiteral("plain.db")), SqliteDb::Mode::create);
        db->exec("CREATE TABLE other(x)");
        auto meta =
            SqliteDb::open(dir.filePath(QStringLiteral("nometa.db")), SqliteDb::Mode::create);
        meta->exec("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT NOT NULL)");
    }
    EXPECT_FALSE(SyncStore::peek(dir.filePath(QStringLiteral("plain.db"))));
    EXPECT_FALSE(SyncStore::peek(dir.filePath(QStringLiteral("nometa.db"))));

    auto store = openAs(QStringLiteral("dev-a"));
    auto before = SyncStore::peek(path());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->deviceId, QStringLiteral("dev-a"));
    EXPECT_FALSE(before->incarnation);
    store->bindIncarnation(QStringLiteral("inc-1"));
    EXPECT_EQ(SyncStore::peek(path())->incarnation, QStringLiteral("inc-1"));

    // A file that is not a database: the SQLite failure passes on with its code.
    QFile junk(dir.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        SyncStore::peek(junk.fileName());
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), 26);
    }
    // The file was not left open: it can be removed and peeked again as missing.
    EXPECT_TRUE(QFile::remove(junk.fileName()));
}

TEST_F(StoreFile, IncarnationBindsOnce) {
    auto store = openAs(QStringLiteral("dev-a"));
    EXPECT_FALSE(store->incarnation());
    store->bindIncarnation(QStringLiteral("one"));
    EXPECT_NO_THROW(store->bindIncarnation(QStringLiteral("one")));
    try {
        store->bindIncarnation(QStringLiteral("two"));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("このデータベースは別の世代のもの"));
    }
    EXPECT_EQ(store->incarnation(), QStringLiteral("one"));
}

struct MemoryStore : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<SyncStore> store = SyncStore::open(
        QStringLiteral("dev-a"), QStringLiteral(":memory:"), clock, seededSource(3));
};

TEST_F(MemoryStore, FailureInANestedStepRollsBackTheOutermostTransaction) {
    const qint64 changes = store->changeCounter();
    const qint64 merges = store->mergeGeneration();
    const qint64 playlists = store->playlistGeneration();
    EXPECT_THROW(store->_tx([&] {
        store->lists().createPlaylist(QStringLiteral("kept?"));
        store->localSet(QStringLiteral("k"), QStringLiteral("v"));
        store->_tx([&] {
            store->lists().createPlaylist(QStringLiteral("inner"));
            throw ArgumentError(QStringLiteral("boom"));
        });
    }),
                 ArgumentError);
    EXPECT_EQ(store->transactionDepth(), 0);
    EXPECT_TRUE(store->lists().playlists().empty());
    EXPECT_FALSE(store->localGet(QStringLiteral("k")));
    EXPECT_TRUE(store->log().knownVector().empty());
    EXPECT_GT(store->changeCounter(), changes + 2);
    EXPECT_GT(store->mergeGeneration(), merges);
    EXPECT_GT(store->playlistGeneration(), playlists);
    // The store stays usable, and the rolled-back numbers are handed out again.
    store->lists().createPlaylist(QStringLiteral("after"));
    EXPECT_EQ(store->log().knownVector().at(QStringLiteral("dev-a")), 1);
}

TEST_F(MemoryStore, SqliteFailuresCarryTheExtendedCode) {
    try {
        store->_x("INSERT INTO meta(k, v) VALUES('x', NULL)");
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), 1299);  // SQLITE_CONSTRAINT_NOTNULL
        EXPECT_EQ(e.primaryCode(), 19);
    }
    try {
        store->_tx([&] { store->_x("INSERT INTO meta(k, v) VALUES('schema', 'dup')"); });
        FAIL();
    } catch (const SqliteError& e) {
        EXPECT_EQ(e.code(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
    }
    EXPECT_EQ(store->transactionDepth(), 0);
    EXPECT_THROW(store->_q("SELECT nope FROM meta"), SqliteError);
}

TEST_F(MemoryStore, DeviceLocalKeys) {
    store->localSet(QStringLiteral("peer.x"), QStringLiteral("1"));
    store->localSet(QStringLiteral("peer."), QStringLiteral("empty rest"));
    store->localSet(QStringLiteral("peer.ü/é"), QStringLiteral("2"));
    store->localSet(QStringLiteral("peers"), QStringLiteral("not under the prefix"));
    store->localSet(QStringLiteral("gone"), QStringLiteral("3"));
    store->localSet(QStringLiteral("gone"), std::nullopt);
    EXPECT_EQ(store->localGet(QStringLiteral("peer.x")), QStringLiteral("1"));
    EXPECT_FALSE(store->localGet(QStringLiteral("gone")));
    EXPECT_EQ(store->localList(QStringLiteral("peer.")),
              (std::map<QString, QString>{{QString(), QStringLiteral("empty rest")},
                                          {QStringLiteral("x"), QStringLiteral("1")},
                                          {QStringLiteral("ü/é"), QStringLiteral("2")}}));
    // Meta keys outside "local:" never show.
    const auto all = store->localList(QString());
    EXPECT_FALSE(all.count(QStringLiteral("hlc")));
    EXPECT_FALSE(all.count(QStringLiteral(":hlc")));
    EXPECT_EQ(all.size(), 4u);
    EXPECT_TRUE(store->log().knownVector().empty()) << "local keys write no change";
}

TEST_F(MemoryStore, RecordsReadAnyNumberOfIdsWithOneStatement) {
    store->_tx([&] {
        for (int i = 0; i < 300; ++i) {
            Json f = Json::object();
            f["name"] = "p" + std::to_string(i);
            store->log()._edit(QStringLiteral("playlist"),
                         QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), f);
        }
    });
    const size_t statements = store->cachedStatementCount();
    for (int n : {0, 1, 2, 17, 300}) {
        std::vector<QString> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')));
        ids.push_back(QStringLiteral("missing"));
        const auto records = store->_entities(QStringLiteral("playlist"), ids);
        EXPECT_EQ(int(records.size()), n);
    }
    std::vector<QString> many(40'000, QStringLiteral("p001"));  // beyond SQLite's parameter limit
    EXPECT_EQ(store->_entities(QStringLiteral("playlist"), many).size(), 1u);
    EXPECT_TRUE(store->_entities(QStringLiteral("playlist"), std::vector<QString>{}).empty());
    EXPECT_LE(store->cachedStatementCount(), statements + 1);
}

}  // namespace
}  // namespace orlun
