/*
 * Checks that preferences survive a trip through their JSON file and that a damaged file or an
 * interrupted save loses no data. Most tests prepare a temporary folder, open a store on it and
 * then compare the raw bytes or the folder listing. Opening has effects of its own: it loads the
 * file, sets a damaged one aside and clears leftover temporaries, so files must be in place before
 * the store is constructed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/pref_store.h"

using namespace orlun;

TEST(PrefStore, EveryKindRoundTripsThroughTheFile) {
    QTemporaryDir dir;
    // The "cfg" folder does not exist yet, so the first save has to create it.
    const QString path = dir.filePath("cfg/preferences.json");
    {
        FilePrefStore store(path);
        EXPECT_TRUE(store.setBool("b", true));
        EXPECT_TRUE(store.setInt("colour", 0xFF336699LL));   // above 2^32
        // This is -9007199254740999, an odd number beyond 2^53 that a double cannot hold, so a
        // trip through a double would change it.
        EXPECT_TRUE(store.setInt("big", -(1LL << 53) - 7));
        EXPECT_TRUE(store.setDouble("whole", 3.0));          // must stay a double
        EXPECT_TRUE(store.setDouble("frac", -0.125));
        EXPECT_TRUE(store.setString("s", QString::fromUtf8("日本語 \"q\"")));
        EXPECT_TRUE(store.setStringList("one", {QStringLiteral("only")}));
        EXPECT_TRUE(store.setStringList("none", {}));
    }
    // The first store is gone by now, so what this one returns comes from the file.
    FilePrefStore again(path);
    EXPECT_EQ(again.getBool("b"), true);
    EXPECT_EQ(again.getInt("colour"), 0xFF336699LL);
    EXPECT_EQ(again.getInt("big"), -(1LL << 53) - 7);
    EXPECT_EQ(again.getDouble("whole"), 3.0);
    EXPECT_FALSE(again.getInt("whole").has_value());
    EXPECT_EQ(again.getDouble("frac"), -0.125);
    EXPECT_EQ(again.getString("s"), QString::fromUtf8("日本語 \"q\""));
    EXPECT_EQ(again.getStringList("one"), QStringList{QStringLiteral("only")});
    EXPECT_EQ(again.getStringList("none"), QStringList{});
    // Keys come back in the order they were first set, not sorted.
    EXPECT_EQ(again.keys(), (QStringList{"b", "colour", "big", "whole", "frac", "s", "one", "none"}));
}

TEST(PrefStore, WrongKindAbsentKeyAndRemoval) {
    MemoryPrefStore store;
    store.setString("k", "1");
    // The text "1" is not parsed: a getter of another kind finds nothing.
    EXPECT_FALSE(store.getInt("k").has_value());
    EXPECT_FALSE(store.getBool("k").has_value());
    EXPECT_FALSE(store.getStringList("k").has_value());
    EXPECT_FALSE(store.getString("absent").has_value());
    store.setInt("n", 5);
    EXPECT_EQ(store.getDouble("n"), 5.0);  // an integer reads as a double
    store.remove("k");
    EXPECT_FALSE(store.contains("k"));
    EXPECT_EQ(store.keys("n"), QStringList{"n"});
}

namespace {

// The marker keeps an absent file distinct from an empty one in comparisons.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed assertion returns from this helper alone; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// A damaged file starts the store empty, but its bytes survive in a ".broken" copy before
// the first write replaces it.
TEST(PrefStore, DamagedFileIsKeptAsideBeforeItIsReplaced) {
    // In order: text cut off in the middle of a value, a stray byte after a complete object, half
    // of a surrogate pair, a number too large for a double, and an array where an object belongs.
    const QByteArray damaged[] = {
        "{\"win.musicDirs\": [\"/m\"], \"a\": tru",
        "{\"win.musicDirs\": [\"/m\"]}\xff",
        "{\"a\": \"\\ud800\"}",
        "{\"a\": 1e400}",
        "[{\"win.musicDirs\": [\"/m\"]}]",
    };
    for (const QByteArray& bytes : damaged) {
        // A new folder for each case lets the copy names start again at ".broken".
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        writeAll(path, bytes);
        FilePrefStore store(path);
        EXPECT_TRUE(store.keys().isEmpty()) << bytes.toStdString();
        // The copy is there as soon as the store is constructed, before any write.
        EXPECT_EQ(readAll(path + ".broken"), bytes);
        EXPECT_TRUE(store.setString("animal", ""));
        EXPECT_EQ(readAll(path + ".broken"), bytes);  // the copy stays as it was
        EXPECT_EQ(readAll(path), "{\"animal\":\"\"}");
        // A later damage never replaces an earlier copy.
        writeAll(path, "x");
        FilePrefStore again(path);
        EXPECT_EQ(readAll(path + ".broken"), bytes);
        // With ".broken" taken, numbering goes on at 2.
        EXPECT_EQ(readAll(path + ".2.broken"), "x");
    }
}

TEST(PrefStore, DamagedFileThatCannotBeCopiedIsNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    writeAll(path, "{\"win.musicDirs\": [\"/m\"],");
    // Every name a copy could take is in use.
    writeAll(path + ".broken", "");
    // Fills ".2.broken" to ".10000.broken", which with the plain ".broken" leaves no free name.
    for (int k = 2; k <= 10000; ++k) writeAll(path + "." + QString::number(k) + ".broken", "");
    FilePrefStore store(path);
    EXPECT_TRUE(store.keepsFile());
    // The result reports that nothing reached the disk, although the store still counts as
    // file-backed and holds the new value.
    EXPECT_FALSE(store.setString("animal", "cat"));
    EXPECT_EQ(store.getString("animal"), QStringLiteral("cat"));  // kept in memory
    EXPECT_EQ(readAll(path), "{\"win.musicDirs\": [\"/m\"],");
}

TEST(PrefStore, LeftoverTemporariesOfKilledSavesAreRemovedAtStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    writeAll(path, "{\"a\":1}");
    // A leftover is the store's own file name, a dot and six letters or digits. These names fall
    // outside that: "tmp" has three characters, "AbC1234" has seven, and the last belongs to
    // another file.
    const QStringList kept = {"preferences.json", "preferences.json.broken",
                              "preferences.json.2.broken", "preferences.json.tmp",
                              "preferences.json.AbC1234", "other.json.AbC123"};
    for (const QString& name : kept) {
        // The real file already has its contents, and writing it again would empty it.
        if (name != "preferences.json") writeAll(dir.filePath(name), "");
    }
    writeAll(dir.filePath("preferences.json.AbC123"), "{\"half");
    writeAll(dir.filePath("preferences.json.zz9ZZ9"), "");
    FilePrefStore store(path);
    EXPECT_EQ(store.getInt("a"), 1);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList want = kept;
    want.sort();
    EXPECT_EQ(left, want);
}

TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(writeFileAtomic(path, "old contents"));
    // The callback throws before the new contents replace the old ones, standing in for a crash at
    // that point.
    EXPECT_THROW(writeFileAtomic(path, "new contents that never land",
                                 [] { throw std::runtime_error("power cut"); }),
                 std::runtime_error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    // The listing includes hidden files, so it also proves that the failed write left no temporary
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.json"});
}
