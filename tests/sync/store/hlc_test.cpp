/*
 * These tests cover the hybrid logical clock and the id generator. A stamp consists of a wall time
 * in milliseconds, a counter and a device id, and its text form must sort as the stamp itself
 * does. HlcClock hands out rising stamps from a physical time that the tests set by hand, and
 * receive moves it forward on later remote stamps. IdGen draws its ids from a pool of random
 * bytes, so its tests deal with the form of the ids, refills of the pool, forking and an even
 * spread of digits.
 */
#include "sync/store/hlc.h"
#include "sync/store/id_gen.h"
#include "sync/store/store_errors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace orlun {
namespace {

TEST(Hlc, TextFormsRoundTrip) {
    struct Case {
        qint64 wall;
        qint64 counter;
        const char* device;
        const char* text;
    };
    // The wall is padded to 15 decimal digits and the counter to six hex digits, so 10 becomes
    // 00000a. The device id is whatever follows the second dash, which lets "a-b" keep its own
    // dash.
    const Case cases[] = {
        {1'700'000'000'000, 10, "a-b", "001700000000000-00000a-a-b"},
        {0, 0, "d", "000000000000000-000000-d"},
        {1, 0xFFFFFF, "x", "000000000000001-ffffff-x"},
        // Wider values are written in full, never cut.
        {1234567890123456, 0x1000000, "x", "1234567890123456-1000000-x"},
        {5, 1, "", "000000000000005-000001-"},
    };
    for (const auto& c : cases) {
        const Hlc h(c.wall, c.counter, QString::fromUtf8(c.device));
        EXPECT_EQ(h.toString(), QString::fromUtf8(c.text));
        const Hlc back = Hlc::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(back.wall(), c.wall);
        EXPECT_EQ(back.counter(), c.counter);
        EXPECT_EQ(back.deviceId(), QString::fromUtf8(c.device));
    }
}

TEST(Hlc, MalformedTextsFailWithTheClockMessage) {
    // The numbers are read strictly: a sign is refused, and so is a wall of twenty nines, which
    // does not fit in 64 bits.
    const char* bad[] = {
        "-000001-dev",         // first dash is the first character
        "000000000000001",     // no dash
        "000000000000001-01",  // a single dash
        "0000x0000000001-000001-d",
        "000000000000001-00000g-d",
        "000000000000001--d",  // empty counter
        "+1-0-d",
        "1-ffffffffffffffff-d",  // a counter too large for any clock
        "99999999999999999999-0-d",
        "",
    };
    for (const char* text : bad) {
        try {
            Hlc::parse(QString::fromUtf8(text));
            ADD_FAILURE() << "parsed: " << text;
        } catch (const SourcedFormatException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("HLC の形ではない"));
            // The error carries the whole rejected text, so the caller can show what failed.
            EXPECT_EQ(e.source(), QString::fromUtf8(text));
        }
    }
}

TEST(Hlc, TextOrderIsClockOrder) {
    // The wall counts first, then the counter, then the device id: (4, 0xFFFFFF, "z") comes before
    // (5, 0, "a").
    std::vector<Hlc> values = {
        Hlc(5, 0, "b"),
        Hlc(5, 0, "a"),
        Hlc(5, 1, "a"),
        Hlc(4, 0xFFFFFF, "z"),
        Hlc(6, 0, "a"),
        Hlc(5, 0xFFFFFF, "a"),
        Hlc(1'700'000'000'000, 2, "a-b"),
    };
    for (const Hlc& x : values) {
        // Each value also meets itself, which covers the equal case. The agreement rests on the
        // padding, so the list stays within the padded widths.
        for (const Hlc& y : values) {
            const int byClock = x.compareTo(y);
            const int byText = QString::compare(x.toString(), y.toString());
            EXPECT_EQ(byClock < 0, byText < 0)
                << x.toString().toStdString() << " " << y.toString().toStdString();
            EXPECT_EQ(byClock == 0, byText == 0);
        }
    }
}

struct ClockFixture : ::testing::Test {
    // Read by the clock through the lambda each time it needs the time, so a test moves time by
    // assigning to it.
    qint64 physical = 1'000'000;
    HlcClock clock{QStringLiteral("me"), [this] { return physical; }};
};

TEST_F(ClockFixture, NowCountsWithinOneMillisecondAndThroughStepsBack) {
    const Hlc a = clock.now();
    const Hlc b = clock.now();
    EXPECT_EQ(a.wall(), 1'000'000);
    EXPECT_EQ(a.counter(), 0);
    EXPECT_EQ(b.wall(), a.wall());
    EXPECT_EQ(b.counter(), 1);
    EXPECT_EQ(b.deviceId(), QStringLiteral("me"));

    physical = 999'000;  // the physical clock steps back
    // The wall never follows a step back. It stays at the last stamp and the counter goes on from
    // 1 to 2.
    EXPECT_EQ(clock.now(), Hlc(1'000'000, 2, "me"));
    physical = 1'000'001;
    // Once physical time passes the last wall, the clock takes it over and the counter starts
    // again at 0.
    EXPECT_EQ(clock.now(), Hlc(1'000'001, 0, "me"));
}

TEST_F(ClockFixture, ReceiveAdoptsLaterRemoteValuesOnly) {
    clock.now();                                // last = (1'000'000, 0)
    clock.receive(Hlc(1'000'000, 0, "other"));  // equal: nothing
    clock.receive(Hlc(999'999, 50, "other"));   // older: nothing
    EXPECT_EQ(clock.last(), Hlc(1'000'000, 0, "me"));

    const qint64 w = 1'000'500;  // ahead of last and of physical time
    clock.receive(Hlc(w, 7, "other"));
    // Wall and counter come from the remote stamp, but the id stays this device's own.
    EXPECT_EQ(clock.last(), Hlc(w, 7, "me"));
    // Physical time is still 500 ms behind w, so the next stamp stays at that wall and counts from
    // 7 to 8.
    EXPECT_EQ(clock.now(), Hlc(w, 8, "me"));

    clock.receive(Hlc(w, 3, "other"));  // same wall, smaller counter
    EXPECT_EQ(clock.last(), Hlc(w, 8, "me"));
}

TEST_F(ClockFixture, ReceiveIgnoresValuesMoreThanADayAhead) {
    clock.receive(Hlc(physical + HlcClock::kMaxAheadMs + 1, 0, "other"));
    // Still the starting value, since no stamp has been given out or adopted yet.
    EXPECT_EQ(clock.last().wall(), 0);
    // Exactly at the limit is accepted; only values beyond it are ignored.
    clock.receive(Hlc(physical + HlcClock::kMaxAheadMs, 0, "other"));
    EXPECT_EQ(clock.last().wall(), physical + HlcClock::kMaxAheadMs);
}

// A counter beyond six hex digits would be written with seven and sort before older
// stamps, so this device's later edits would lose.
TEST_F(ClockFixture, CountersNeverOutgrowTheTextWidth) {
    // An oversized remote counter is not adopted, but its wall is: the next stamp is one
    // millisecond later with counter 0, so it still sorts after the remote one.
    const Hlc oversized(2'000'000, Hlc::kMaxCounter + 1, "other");
    clock.receive(oversized);
    // The counter is capped at the maximum, which leaves no room at this wall and forces the next
    // stamp to a later one.
    EXPECT_EQ(clock.last(), Hlc(2'000'000, Hlc::kMaxCounter, "me"));
    const Hlc after = clock.now();
    EXPECT_EQ(after, Hlc(2'000'001, 0, "me"));
    EXPECT_GT(after, oversized);
    // The texts already differ in the wall, so the seventh counter digit of the remote stamp does
    // not affect the order.
    EXPECT_LT(oversized.toString(), after.toString());
    // An older wall with an oversized counter leaves the clock alone.
    clock.receive(Hlc(1'500'000, Hlc::kMaxCounter + 5, "other"));
    EXPECT_EQ(clock.last(), after);

    // The maximum is itself a valid counter and is adopted. It is the next call that has to carry
    // over into the wall.
    clock.receive(Hlc(2'000'002, Hlc::kMaxCounter, "other"));
    const Hlc before = clock.last();
    const Hlc next = clock.now();
    EXPECT_EQ(next, Hlc(2'000'003, 0, "me"));
    EXPECT_LT(before.toString(), next.toString());
    EXPECT_EQ(next.toString().size(), before.toString().size());
}

TEST(HlcClockStart, StartsFromTheSavedValueUnderItsOwnId) {
    HlcClock clock(
        QStringLiteral("me"), [] { return qint64(10); }, Hlc(50, 3, "saved"));
    // The saved value lies ahead of the physical time of 10, so the clock goes on from 50 and
    // gives out no stamp earlier than those of the previous run.
    EXPECT_EQ(clock.last(), Hlc(50, 3, "me"));
    EXPECT_EQ(clock.now(), Hlc(50, 4, "me"));
}

TEST(IdGen, FormsOfIds) {
    IdGen ids;
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6}$"));
    std::set<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString u = ids.uuid();
        EXPECT_TRUE(uuid.match(u).hasMatch()) << u.toStdString();
        seen.insert(u);
        EXPECT_TRUE(hex.match(ids.hex()).hasMatch());
        EXPECT_TRUE(digits.match(ids.digits()).hasMatch());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(IdGen, VersionBitsAreForcedWhateverTheBytes) {
    // Zeros and ones throughout would each give a wrong version digit if it were not forced. The
    // variant digit keeps its two low bits: 0xFF gives b and 0x5A gives 9.
    for (unsigned char fill : {0x00, 0xFF, 0x5A}) {
        IdGen ids([fill](unsigned char* b, size_t n) { std::fill(b, b + n, fill); });
        const QString u = ids.uuid();
        // In the text the version digit stands at index 14, after 8 and 4 digits with their
        // dashes, and the variant digit at index 19.
        EXPECT_EQ(u.at(14), QLatin1Char('4'));
        EXPECT_TRUE(QStringLiteral("89ab").contains(u.at(19))) << u.toStdString();
    }
}

TEST(IdGen, IdsStayUniqueAndWellFormedAcrossManyRefillsOfThePool) {
    IdGen ids;
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    std::set<QString> seen;
    // A uuid takes 16 bytes, so one pool is enough for kPoolBytes / 16 of them.
    const int n = int(8 * IdGen::kPoolBytes / 16) + 7;  // eight refills and a partial one
    for (int i = 0; i < n; ++i) {
        const QString u = ids.uuid();
        ASSERT_TRUE(uuid.match(u).hasMatch()) << u.toStdString();
        ASSERT_TRUE(seen.insert(u).second) << "repeated " << u.toStdString();
        if (i % 97 == 0) ids.digits();  // odd-sized draws shift where ids fall in the pool
    }
}

TEST(IdGen, AForkedChildDoesNotRepeatItsParentsIds) {
    IdGen ids;
    ids.uuid();  // the pool now holds bytes both processes would otherwise share
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const QByteArray text = ids.uuid().toLatin1() + ids.hex().toLatin1();
        const bool written = write(fds[1], text.constData(), size_t(text.size())) == text.size();
        // _exit ends the child without running exit handlers or flushing buffers copied from the
        // parent, which would repeat test output.
        _exit(written ? 0 : 1);
    }
    // With the parent's write end closed, read returns at once if the child dies without writing.
    // Left open, it would wait for ever.
    close(fds[1]);
    // Drawn in the same order as in the child, so a shared pool would give the same text at the
    // same places.
    const QString mine = ids.uuid() + ids.hex();
    char buffer[128] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Both sides produce 68 characters: 36 for the uuid and 32 for the hex id.
    ASSERT_EQ(got, mine.size());
    const QString theirs = QString::fromLatin1(buffer, int(got));
    EXPECT_NE(theirs.left(36), mine.left(36));
    EXPECT_NE(theirs.mid(36), mine.mid(36));
}

TEST(IdGen, DigitsAreUniformAcrossAllTen) {
    IdGen ids;
    int counts[10] = {};
    // 2000 draws of six digits make 12000. The standard deviation for one digit is about 33, so
    // 900 lies some nine deviations below the mean and an even generator practically never fails.
    for (int i = 0; i < 2000; ++i) {
        for (QChar c : ids.digits()) ++counts[c.unicode() - '0'];
    }
    for (int d = 0; d < 10; ++d) EXPECT_GT(counts[d], 900) << d;  // expected 1200 each
}

}  // namespace
}  // namespace orlun
