// The sync screens' texts: byte sizes, times around midnight and a daylight-saving change,
// device names (duplicates numbered by pairing order, computers never called a phone) and
// device counts.

#include <gtest/gtest.h>

#include "settings/l10n.h"
#include "ui/sync/sync_helpers.h"

namespace orlun {
namespace {

// Feeds fixed sizes, instants and peers to the sync text helpers and compares the strings, mostly
// in English and Japanese. This guard sets the language for its scope and goes back to English at
// the end, whatever was set before, so one case can run both languages and a failed assertion
// cannot leave Japanese behind. The present moment and the time zone are arguments, so no result
// depends on the computer's clock or zone. What is known about a peer comes through a lookup
// function that each naming test supplies.
struct English {
    explicit English(bool on) { setEnglish(on); }
    ~English() { setEnglish(true); }
};

// The unit is chosen before rounding: 1,048,575 is one byte short of a megabyte, so it stays in KB
// and rounds up to 1024 KB. One byte more gives 1 MB. Zero is written in KB too, and 1.5 *
// 1,073,741,824 bytes keep their decimal as 1.5 GB.
TEST(SyncHelpers, BytesAreWrittenIn1024Steps) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0 KB"},           {1'048'575, "1024 KB"}, {1'048'576, "1 MB"},
        {1'610'612'736, "1.5 GB"}, {1'073'741'823, "1024 MB"}, {5'242'880, "5 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(syncBytes(bytes), text) << bytes;
}

TEST(SyncHelpers, TimesCountCalendarDaysOfTheZone) {
    const QTimeZone berlin("Europe/Berlin");
    // The clock-change cases need this zone's rules, so the test stops here on a system that does
    // not know the zone.
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), berlin); };
    struct Case {
        std::optional<QDateTime> time;
        QDateTime now;
        const char* en;
        const char* ja;
    };
    // What counts is the date, not the hours passed. 23:59 is "Yesterday" one minute later, and so
    // is 9:05 after almost 39 hours, while 31 May 23:59 is already a plain date after 24 hours and
    // 2 minutes.
    const std::vector<Case> cases = {
        {std::nullopt, at(2026, 6, 2, 12, 0), "Never", "なし"},
        {at(2026, 6, 2, 0, 0), at(2026, 6, 2, 23, 59), "Today 0:00", "今日 0:00"},
        {at(2026, 6, 1, 23, 59), at(2026, 6, 2, 0, 0), "Yesterday 23:59", "昨日 23:59"},
        {at(2026, 6, 1, 9, 5), at(2026, 6, 2, 23, 59), "Yesterday 9:05", "昨日 9:05"},
        {at(2026, 5, 31, 23, 59), at(2026, 6, 2, 0, 1), "5/31 23:59", "5/31 23:59"},
        // Clocks moved forward at 2:00 on 29 March: that day has 23 hours.
        {at(2026, 3, 28, 23, 59), at(2026, 3, 29, 23, 30), "Yesterday 23:59", "昨日 23:59"},
        {at(2026, 3, 29, 23, 59), at(2026, 3, 30, 0, 10), "Yesterday 23:59", "昨日 23:59"},
        // Clocks moved back at 3:00 on 25 October: that day has 25 hours.
        {at(2026, 10, 24, 23, 59), at(2026, 10, 25, 23, 59), "Yesterday 23:59", "昨日 23:59"},
        {at(2026, 3, 5, 21, 40), at(2026, 3, 20, 8, 0), "3/5 21:40", "3/5 21:40"},
        // A time on a later date (another device's clock runs ahead).
        {at(2026, 6, 3, 7, 0), at(2026, 6, 2, 12, 0), "6/3 7:00", "6/3 7:00"},
    };
    for (const Case& c : cases) {
        {
            English en(true);
            EXPECT_EQ(syncWhen(c.time, c.now, berlin), QString::fromUtf8(c.en)) << c.en;
        }
        English ja(false);
        EXPECT_EQ(syncWhen(c.time, c.now, berlin), QString::fromUtf8(c.ja)) << c.ja;
    }
    // The same instant is "today" in one zone and "yesterday" in another.
    const QDateTime utcLate(QDate(2026, 6, 1), QTime(23, 30), Qt::UTC);
    const QDateTime utcNow(QDate(2026, 6, 2), QTime(0, 10), Qt::UTC);
    EXPECT_EQ(syncWhen(utcLate, utcNow, QTimeZone("UTC")), QStringLiteral("Yesterday 23:30"));
    // Tokyo is nine hours ahead of UTC, so 23:30 on 1 June is 8:30 on 2 June there, and now is
    // 9:10 on that same day. Both instants have to be moved into the zone before their dates are
    // compared.
    EXPECT_EQ(syncWhen(utcLate, utcNow, QTimeZone("Asia/Tokyo")), QStringLiteral("Today 8:30"));
}

// Sets only the fields that naming and numbering are tested on; the rest of the peer keeps its
// defaults.
Peer device(const QString& id, const QString& role, const QString& platform, qint64 pairedAtMs) {
    Peer p;
    p.deviceId = id;
    p.role = role;
    p.platform = platform;
    p.pairedAt = QDateTime::fromMSecsSinceEpoch(pairedAtMs, Qt::UTC);
    return p;
}

TEST(SyncHelpers, BaseNamesNameTheKindOfDevice) {
    // Each entry is a name and a platform, either of which may be absent. The name wins once
    // trimmed, and a blank one counts as none; next comes this platform, and last the peer's own.
    // So "blank" reads Android although its peer says ios.
    std::map<QString, std::pair<std::optional<QString>, std::optional<QString>>> known = {
        {"named", {QStringLiteral("  Office  "), std::nullopt}},
        {"blank", {QStringLiteral("   "), QStringLiteral("android")}},
        {"storePlatform", {std::nullopt, QStringLiteral("ios")}},
    };
    // An unknown id gets an empty pair. The count check comes first because operator[] would
    // insert an entry for the missing id.
    const PeerInfo info = [&](const QString& id) { return known.count(id) ? known[id] : decltype(known)::mapped_type{}; };
    struct Case {
        Peer peer;
        const char* en;
        const char* ja;
    };
    // The role decides the fallback: a mobile peer with an unfitting or empty platform is a phone,
    // while a base peer with linux or no platform is a PC.
    const std::vector<Case> cases = {
        {device("named", "mobile", "android", 0), "Office", "Office"},
        {device("blank", "mobile", "ios", 0), "Android", "Android"},
        {device("storePlatform", "mobile", "android", 0), "iPhone", "iPhone"},
        {device("x1", "mobile", "ios", 0), "iPhone", "iPhone"},
        {device("x2", "mobile", "windows", 0), "Phone", "スマホ"},
        {device("x3", "mobile", "", 0), "Phone", "スマホ"},
        // Computers are never called a phone.
        {device("x4", "base", "windows", 0), "Windows", "Windows"},
        {device("x5", "base", "macos", 0), "Mac", "Mac"},
        {device("x6", "base", "", 0), "PC", "パソコン"},
        {device("x7", "base", "linux", 0), "PC", "パソコン"},
    };
    for (const Case& c : cases) {
        {
            English en(true);
            EXPECT_EQ(peerBaseName(c.peer, info), QString::fromUtf8(c.en)) << c.peer.deviceId.toStdString();
        }
        English ja(false);
        EXPECT_EQ(peerBaseName(c.peer, info), QString::fromUtf8(c.ja)) << c.peer.deviceId.toStdString();
    }
}

TEST(SyncHelpers, SharedNamesAreNumberedByPairingOrder) {
    const PeerInfo none = [](const QString&) { return std::pair<std::optional<QString>, std::optional<QString>>{}; };
    const Peer later = device("a-later", "mobile", "ios", 2000);
    const Peer first = device("z-first", "mobile", "ios", 1000);
    const Peer sameTimeB = device("b", "mobile", "ios", 3000);
    const Peer sameTimeC = device("c", "mobile", "ios", 3000);
    const Peer android = device("d", "mobile", "android", 500);
    // Neither the order of this list nor that of the ids matches the pairing times of the first
    // two, so numbering by either one would fail.
    const std::vector<Peer> all = {later, first, sameTimeC, sameTimeB, android};
    EXPECT_EQ(peerName(all, first, none), QStringLiteral("iPhone"));
    EXPECT_EQ(peerName(all, later, none), QStringLiteral("iPhone (2)"));
    EXPECT_EQ(peerName(all, sameTimeB, none), QStringLiteral("iPhone (3)"));  // same instant: by device id
    EXPECT_EQ(peerName(all, sameTimeC, none), QStringLiteral("iPhone (4)"));
    // Paired before all the others, yet it takes no number from them: only peers with the same
    // base name are counted together.
    EXPECT_EQ(peerName(all, android, none), QStringLiteral("Android"));
    // Once the first is gone the next one takes the bare name; a peer outside the list too.
    EXPECT_EQ(peerName({later, sameTimeB}, later, none), QStringLiteral("iPhone"));
    // The peer asked about is not in the list, so it gets the bare name even though the listed one
    // is an iPhone as well.
    EXPECT_EQ(peerName({first}, later, none), QStringLiteral("iPhone"));
}

TEST(SyncHelpers, DeviceCounts) {
    const Peer p = device("a", "mobile", "ios", 0);
    English en(true);
    EXPECT_EQ(peersCount({}), QStringLiteral("0 devices"));
    EXPECT_EQ(peersCount({p}), QStringLiteral("1 device"));
    EXPECT_EQ(peersCount({p, p, p}), QStringLiteral("3 devices"));
    // Switches the language inside the guard's scope; the guard still restores English when the
    // test ends.
    setEnglish(false);
    EXPECT_EQ(peersCount({p, p, p}), QStringLiteral("端末 3 台"));
}

}  // namespace
}  // namespace orlun
