/*
 * These tests check how the store cleans device names and platform words, and how it keeps each
 * device's own record. The two normaliser tests call StoreDevices directly on tables of input and
 * expected result. The fixture tests open an in-memory store as "me" and read the own entry of its
 * version vector before and after a call, so that a declaration which changes nothing is seen to
 * write nothing. Records of other devices are put in with _store inside _tx, which gives the
 * readers shapes that the declaring methods do not write here.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::seededSource;

TEST(DeviceNames, Normalisation) {
    const QString forty(40, QLatin1Char('x'));
    // With 31 letters the space would be code point 32 and is left out. With 30 letters the space
    // is number 31 and one z fits as number 32, so that name ends in " z".
    const QString letters31(31, QLatin1Char('y'));
    struct Case {
        QString input;
        // No value means that nothing usable was left after cleaning, as for blanks around a lone
        // U+200B. An empty string is not an accepted result for such input.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("  My\tMac  "), QStringLiteral("My Mac")},
        {QStringLiteral("a \u3000\u00A0 b"), QStringLiteral("a b")},
        {forty, QString(32, QLatin1Char('x'))},
        // A space that would be the 32nd code point is not written; the name ends before it.
        {letters31 + QStringLiteral(" zzz"), letters31},
        {QString(30, QLatin1Char('y')) + QStringLiteral(" zzz"),
         QString(30, QLatin1Char('y')) + QStringLiteral(" z")},
        {QStringLiteral("   \u200B  "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("a\u200Db"), QStringLiteral("a\u200Db")},  // ZWJ stays
        {QStringLiteral("a\u200Fb\u202Ec\uFEFFd\u0007e\u009Ff"), QStringLiteral("abcdef")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("Caf\u00E9")},  // NFC
        // Characters beyond the BMP count as one code point each.
        {QString(33, QChar(0xD83C)).replace(QChar(0xD83C), QStringLiteral("\U0001F3B5")),
         QString(32, QChar(0xD83C)).replace(QChar(0xD83C), QStringLiteral("\U0001F3B5"))},
        // A lone surrogate is dropped.
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("ab")},
    };
    // The row built on QChar(0xD83C) swaps each placeholder for a surrogate pair: 66 UTF-16 units
    // go in and 64 come out, so a limit counted in QString::size() would fail it.
    for (const auto& c : cases) {
        EXPECT_EQ(StoreDevices::normalizeDeviceName(c.input), c.expected) << c.input.toStdString();
    }
    EXPECT_FALSE(StoreDevices::normalizeDeviceName(Json(5)));
    EXPECT_FALSE(StoreDevices::normalizeDeviceName(Json(nullptr)));
}

TEST(DevicePlatforms, Normalisation) {
    // A platform word is trimmed and lower-cased, but unlike a name it is not repaired further: an
    // inner space, a letter outside ASCII or 17 letters reject the whole word instead of
    // shortening it.
    const std::pair<Json, std::optional<QString>> cases[] = {
        {" MacOS ", QStringLiteral("macos")},
        {"linux", QStringLiteral("linux")},
        {"win_32-x", QStringLiteral("win_32-x")},
        {"mac os", std::nullopt},
        {"abcdefghijklmnopq", std::nullopt},  // 17 letters
        {"", std::nullopt},
        {"é", std::nullopt},
        {3, std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(StoreDevices::normalizePlatform(input), expected) << input.dump();
    }
}

struct Devices : ::testing::Test {
    // Must stay declared before store, whose initialiser uses it. Members are destroyed in
    // reverse, so the store goes first.
    ManualClock clock;
    std::unique_ptr<SyncStore> store =
        SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock, seededSource(2));
    // Own changes are numbered one after another, so the difference between two readings is the
    // number of changes written in between.
    qint64 ownChanges() { return store->log().knownVector()["me"]; }
};

TEST_F(Devices, DeclarationsWriteOnlyWhatChanged) {
    EXPECT_FALSE(store->devices().roleOf("me"));
    store->devices().declareRole("base");
    store->devices().declareRole("base");
    store->devices().declarePlatform();
    store->devices().declarePlatform();
    // Four calls, two changes: one for the role and one for the platform. Each repeat found its
    // value already stored.
    EXPECT_EQ(ownChanges(), 2);
    EXPECT_EQ(store->devices().roleOf("me"), "base");
    EXPECT_EQ(store->devices().devicePlatform("me"), "linux");
    // Caught by hand because the message is checked too, including the refused word at its end.
    try {
        store->devices().declareRole("server");
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("役割は base か mobile: server"));
    }
    EXPECT_EQ(ownChanges(), 2);
    store->devices().declareRole("mobile");
    EXPECT_EQ(store->devices().roleOf("me"), "mobile");
}

TEST_F(Devices, NamesAreStoredNormalisedOnce) {
    EXPECT_FALSE(store->devices().hasDeviceName("me"));
    // This still leaves a record: hasDeviceName tells "set to nothing" from "never set", while
    // deviceName has no value in either case.
    store->devices().setDeviceName(QStringLiteral(" \u200B "));  // normalises to nothing
    EXPECT_TRUE(store->devices().hasDeviceName("me"));
    EXPECT_FALSE(store->devices().deviceName("me"));
    const qint64 n = ownChanges();
    store->devices().setDeviceName(std::nullopt);
    EXPECT_EQ(ownChanges(), n);
    store->devices().setDeviceName(QStringLiteral("  Studio\t PC "));
    store->devices().setDeviceName(QStringLiteral("Studio PC"));
    // Both spellings clean up to "Studio PC", so only the first of the two calls adds a change.
    EXPECT_EQ(ownChanges(), n + 1);
    EXPECT_EQ(store->devices().deviceName("me"), "Studio PC");
}

TEST_F(Devices, MirrorSources) {
    // A record from the older form: mirrors everything by flag.
    store->_tx([&] {
        Change c;
        c.origin = "old";
        c.seq = 1;
        c.hlc = Hlc(1, 0, "old");
        c.kind = "device";
        c.id = "old";
        c.data = Json{{"mirror", true}};
        store->log()._store(c);
        c.seq = 2;
        c.data = Json{{"mirrorFrom", "*"}};
        c.id = "star";
        c.origin = "star";
        c.hlc = Hlc(1, 0, "star");
        c.seq = 1;
        store->log()._store(c);
    });
    EXPECT_TRUE(store->devices().mirrorsOf("old"));
    EXPECT_TRUE(store->devices().mirrorsFrom("old", "anyone"));
    EXPECT_TRUE(store->devices().mirrorsFrom("star", "anyone"));
    // Even a device that mirrors everything does not mirror an empty source id.
    EXPECT_FALSE(store->devices().mirrorsFrom("star", ""));
    EXPECT_FALSE(store->devices().mirrorsFrom("nobody", "x"));

    store->devices().declareMirror({"b", "a"});
    EXPECT_EQ(store->songs().track("x"), std::nullopt);
    auto rec = store->_entities("device", std::vector<QString>{"me"}).at("me");
    EXPECT_EQ(rec["mirror"], false);
    // The list is stored sorted, which is why declaring {"a", "b"} below compares equal to {"b",
    // "a"} and writes nothing.
    EXPECT_EQ(rec["mirrorFrom"], "a,b");
    EXPECT_TRUE(store->devices().mirrorsFrom("me", "a"));
    EXPECT_FALSE(store->devices().mirrorsFrom("me", "c"));
    const qint64 n = ownChanges();
    store->devices().declareMirror({"a", "b"});
    EXPECT_EQ(ownChanges(), n);
    store->devices().declareMirror({});
    // An empty list is a change like any other: it is written once and ends the mirroring of "a".
    EXPECT_EQ(ownChanges(), n + 1);
    EXPECT_FALSE(store->devices().mirrorsFrom("me", "a"));
    // The view answers the same from its snapshot.
    auto view = store->selection().deviceView();
    EXPECT_TRUE(view->mirrorsFrom("old", "z"));
    EXPECT_TRUE(view->mirrorsFrom("star", "z"));
    EXPECT_FALSE(view->mirrorsFrom("me", "a"));
}

TEST_F(Devices, StorageReportsAreDatedByTheirFieldOrTheirClock) {
    store->_tx([&] {
        Change c;
        c.origin = "p";
        c.seq = 1;
        c.hlc = Hlc(1'700'000'123'456, 0, "p");
        c.kind = "device";
        c.id = "p";
        c.data = Json{{"freeBytes", 1000}};
        store->log()._store(c);
        c.origin = c.id = "q";
        c.hlc = Hlc(5, 0, "q");
        c.data = Json{{"freeBytes", 7}, {"freeAt", 1'600'000'000'000}};
        store->log()._store(c);
        // The change object is reused, so "r" keeps the sequence number and stamp set for "q". A
        // freeBytes that is not a number gives no report at all, not a report of zero.
        c.origin = c.id = "r";
        c.data = Json{{"freeBytes", "lots"}};
        store->log()._store(c);
    });
    const auto p = store->devices().deviceStorage("p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->freeBytes, 1000);
    // "p" carries no freeAt, so the wall part of its stamp dates the report. "q" has both, and its
    // field wins over a stamp of 5.
    EXPECT_EQ(p->time.toMSecsSinceEpoch(), 1'700'000'123'456);
    EXPECT_EQ(p->time.timeSpec(), Qt::UTC);
    EXPECT_EQ(store->devices().deviceStorage("q")->time.toMSecsSinceEpoch(), 1'600'000'000'000);
    EXPECT_FALSE(store->devices().deviceStorage("r"));
    EXPECT_FALSE(store->devices().deviceStorage("nobody"));
}

}  // namespace
}  // namespace orlun
