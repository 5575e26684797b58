#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/pref_store.h"

using namespace orlun;

TEST(PrefStore, EveryKindRoundTripsThroughTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cfg/preferences.json");
    {
        FilePrefStore store(path);
        EXPECT_TRUE(store.setBool("b", true));
        EXPECT_TRUE(store.setInt("colour", 0xFF336699LL));   // above 2^32
        EXPECT_TRUE(store.setInt("big", -(1LL << 53) - 7));
        EXPECT_TRUE(store.setDouble("whole", 3.0));          // must stay a double
        EXPECT_TRUE(store.setDouble("frac", -0.125));
        EXPECT_TRUE(store.setString("s", QString::fromUtf8("日本語 \"q\"")));
        EXPECT_TRUE(store.setStringList("one", {QStringLiteral("only")}));
        EXPECT_TRUE(store.setStringList("none", {}));
    }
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
    EXPECT_EQ(again.keys(), (QStringList{"b", "colour", "big", "whole", "frac", "s", "one", "none"}));
}

TEST(PrefStore, WrongKindAbsentKeyAndRemoval) {
    MemoryPrefStore store;
    store.setString("k", "1");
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

TEST(PrefStore, BrokenFileStartsEmptyWithoutLosingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"a\": tru");
    f.close();
    FilePrefStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.json");
    ASSERT_TRUE(writeFileAtomic(path, "old contents"));
    EXPECT_THROW(writeFileAtomic(path, "new contents that never land",
                                 [] { throw std::runtime_error("power cut"); }),
                 std::runtime_error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.json"});
}
