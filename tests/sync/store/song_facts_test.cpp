/*
 * Checks what the song API answers for lyrics references, play counts and trash marks once several
 * devices have written them. In the multi-device tests each store writes on its own, then settle()
 * swaps changes until a round applies nothing, and only after that can one device read what
 * another wrote. Tracks added with the same audio hash on two devices merge into one song, and
 * reads under either id answer for it. Raw edits through log() and hand-built changes given to
 * applyRemote bring in values that the ordinary setters would not store.
 */
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

#include <limits>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

TEST(Lyrics, ReferencesAreWrittenOnlyWhenTheyChange) {
    SyncHarness h;
    auto& me = h.add("me", 0, "base");
    const QString id = me->songs().addTrack(trackInfo("a1:l", "f1:l"));
    // The device's own entry in the known vector grows by one per change it writes, so the
    // difference from start counts writes.
    auto own = [&] { return me->log().knownVector()["me"]; };
    const qint64 start = own();
    me->songs().setTrackLyrics(id, std::nullopt, 0);  // nothing stored, nothing asked
    EXPECT_EQ(own(), start);
    me->songs().setTrackLyrics(id, QStringLiteral("h1"), 120);
    // Repeating the same hash and size adds no change, which is why two calls leave the counter at
    // start + 1.
    me->songs().setTrackLyrics(id, QStringLiteral("h1"), 120);
    EXPECT_EQ(own(), start + 1);
    EXPECT_EQ(me->songs().trackLyrics(id), (LyricsRef{"h1", 120}));
    // A new size alone makes a different reference, even under the same hash.
    me->songs().setTrackLyrics(id, QStringLiteral("h1"), 121);
    EXPECT_EQ(own(), start + 2);
    EXPECT_EQ(me->songs().tracksWithLyrics(), std::set<QString>{id});
    // Clearing a stored reference is a change of its own, unlike the clear above that found
    // nothing to remove.
    me->songs().setTrackLyrics(id, std::nullopt, 0);
    EXPECT_EQ(own(), start + 3);
    EXPECT_EQ(me->songs().track(id)->fields["lyrics"], nullptr);
    EXPECT_FALSE(me->songs().trackLyrics(id));
    EXPECT_TRUE(me->songs().tracksWithLyrics().empty());
}

TEST(Lyrics, StoredValuesAreReadDefensively) {
    SyncHarness h;
    auto& me = h.add("me");
    // A valid value is text with a non-empty hash, "@" and a size in plain digits. Anything else,
    // including a number or null in place of text, reads as no reference.
    const std::pair<Json, std::optional<LyricsRef>> cases[] = {
        {"abc@12", LyricsRef{"abc", 12}},
        {"a@b@7", LyricsRef{"a@b", 7}},  // split at the last "@"
        {"@12", std::nullopt},
        {"abc@", std::nullopt},
        {"abc@1x", std::nullopt},
        {"abc@-1", std::nullopt},
        {"abc", std::nullopt},
        {42, std::nullopt},
        {nullptr, std::nullopt},
    };
    int n = 0;
    for (const auto& [value, expected] : cases) {
        const QString id = QStringLiteral("t%1").arg(n++);
        // The raw edit bypasses setTrackLyrics, so malformed values really reach the reader. Each
        // case has its own audio hash, as equal hashes would merge the tracks and mix their
        // lyrics.
        me->log()._edit("track", id, Json{{"audioHash", "a1:" + id.toStdString()}, {"lyrics", value}});
        EXPECT_EQ(me->songs().trackLyrics(id), expected) << value.dump();
    }
}

TEST(Lyrics, AmongMergedDuplicatesTheLastWrittenWins) {
    SyncHarness h(21);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "base");
    const QString ida = a->songs().addTrack(trackInfo("a1:dup", "f1:a"));
    const QString idb = b->songs().addTrack(trackInfo("a1:dup", "f1:b"));
    a->songs().setTrackLyrics(ida, QStringLiteral("older"), 1);
    // Both clocks start at the same instant. Moving them on gives the second write a later time
    // stamp, so the winner does not hang on a tie-break.
    h.advance(10);
    b->songs().setTrackLyrics(idb, QStringLiteral("newer"), 2);
    h.settle();
    for (auto& p : h.peers()) {
        EXPECT_EQ((*p)->songs().trackLyrics(ida), (LyricsRef{"newer", 2}));
        EXPECT_EQ((*p)->songs().trackLyrics(idb), (LyricsRef{"newer", 2}));
        // The merged song is listed once, under the smaller of its ids. The ids come from a seeded
        // random source, so the test takes the minimum and does not assume which device holds it.
        EXPECT_EQ((*p)->songs().tracksWithLyrics(), std::set<QString>{std::min(ida, idb)});
    }
}

TEST(PlayCounts, SumOverDevicesWithoutDoubleCounting) {
    SyncHarness h(22);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "mobile");
    const QString id = a->songs().addTrack(trackInfo("a1:p", "f1:p"));
    h.settle();
    a->songs().recordPlay(id);
    a->songs().recordPlay(id, 2);
    b->songs().recordPlay(id, 2);
    h.settle();
    // 1 + 2 plays on dev-a and 2 on dev-b. Each device has its own total and the totals are
    // summed, so exchanging them again adds nothing.
    EXPECT_EQ(a->songs().playCount(id), 5);
    EXPECT_EQ(b->songs().playCount(id), 5);
    // An older total from the other device changes nothing.
    b->log()._edit("count", id, Json{{"n", 1}});
    h.settle();
    EXPECT_EQ(a->songs().playCount(id), 5);
    EXPECT_EQ(b->songs().playCount(id), 5) << "a device's own counter never goes down";
}

// A peer may send any integer as its total: the largest is clamped when it is reflected
// and the sum over devices and aliases never overflows.
TEST(PlayCounts, HugeCountsFromPeersAreClampedAndSummedWithoutOverflow) {
    SyncHarness h(24);
    auto& a = h.add("dev-a", 0, "base");
    const QString id = a->songs().addTrack(trackInfo("a1:h", "f1:h"));
    a->songs().recordPlay(id, 3);
    // Builds a change as if a peer had sent it. The sequence number is always 1, the first of its
    // origin, so every call on this store names a new origin.
    auto count = [&](const char* origin, const QString& track, qint64 n) {
        Change c;
        c.origin = QString::fromLatin1(origin);
        c.seq = 1;
        c.hlc = Hlc(SyncHarness::kStart, 0, c.origin);
        c.kind = QStringLiteral("count");
        c.id = track;
        c.data = Json{{"n", n}};
        return c;
    };
    const qint64 huge = std::numeric_limits<qint64>::max();
    a->log().applyRemote({count("dev-x", id, huge), count("dev-y", id, huge)});
    // Both peer totals are cut to the limit before they are added to the 3 plays recorded here.
    EXPECT_EQ(a->songs().playCount(id), 2 * SyncStore::kMaxPlayCount + 3);
    // A total just below the limit is taken unchanged: (2 * max + 3) + (max - 1) = 3 * max + 2.
    a->log().applyRemote({count("dev-z", id, SyncStore::kMaxPlayCount - 1)});
    EXPECT_EQ(a->songs().playCount(id), 3 * SyncStore::kMaxPlayCount + 2);
}

TEST(PlayCounts, PlaysUnderAMergedIdCountForTheSong) {
    SyncHarness h(23);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "base");
    const QString ida = a->songs().addTrack(trackInfo("a1:m", "f1:a"));
    const QString idb = b->songs().addTrack(trackInfo("a1:m", "f1:b"));
    // No exchange has happened yet, so each device counts under its own id, and the merge has to
    // bring 3 and 4 together.
    a->songs().recordPlay(ida, 3);
    b->songs().recordPlay(idb, 4);
    h.settle();
    for (auto& p : h.peers()) {
        EXPECT_EQ((*p)->songs().playCount(ida), 7);
        EXPECT_EQ((*p)->songs().playCount(idb), 7);
    }
    // Plays recorded later under the merged id go to the canonical one.
    const QString merged = std::max(ida, idb);
    b->songs().recordPlay(merged);
    h.settle();
    // The earlier 7 plus the one play just recorded, read on the other device.
    EXPECT_EQ(a->songs().playCount(merged), 8);
}

// The bulk read answers for every id what the one-id read answers: merged duplicates,
// re-imports of deleted songs, clamped peer counters, unplayed and unknown ids.
TEST(PlayCounts, ReadInBulkAsOneByOne) {
    SyncHarness h(25);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "base");
    // Must follow both add() calls: it walks the peers present at that moment and trusts those
    // whose role is base.
    h.trustAllBases();
    const QString plain = a->songs().addTrack(trackInfo("a1:plain", "f1:plain"));
    a->songs().recordPlay(plain, 2);
    const QString unplayed = a->songs().addTrack(trackInfo("a1:quiet", "f1:quiet"));
    // One song added on both devices, played under each id.
    const QString mergedA = a->songs().addTrack(trackInfo("a1:dup", "f1:dup-a"));
    const QString mergedB = b->songs().addTrack(trackInfo("a1:dup", "f1:dup-b"));
    a->songs().recordPlay(mergedA, 3);
    b->songs().recordPlay(mergedB, 4);
    // A song played, deleted and imported again: the old plays count for the new record.
    const QString old = a->songs().addTrack(trackInfo("a1:re", "f1:re"));
    a->songs().recordPlay(old, 5);
    a->songs().deleteTrack(old);
    const QString fresh = a->songs().addTrack(trackInfo("a1:re", "f1:re2"), std::nullopt, true);
    a->songs().recordPlay(fresh);
    // Peers' totals beyond the largest counter.
    Change huge;
    huge.origin = QStringLiteral("dev-x");
    huge.seq = 1;
    huge.hlc = Hlc(SyncHarness::kStart, 0, huge.origin);
    huge.kind = QStringLiteral("count");
    huge.id = plain;
    huge.data = Json{{"n", std::numeric_limits<qint64>::max()}};
    a->log().applyRemote({huge});
    h.settle();
    // Guards the re-import case: if the old id did not resolve to another record, its count below
    // would prove nothing.
    ASSERT_NE(a->songs().resolveTrackId(old), old);

    // One id appears twice and one is unknown, since the bulk read must answer by position for
    // repeated and missing ids too.
    const std::vector<QString> ids = {plain,  unplayed, mergedA, mergedB, old,
                                      fresh,  plain,    QStringLiteral("missing")};
    const std::vector<qint64> bulk = a->songs().playCounts(ids);
    // Must stop the test on a mismatch, because the loop indexes the result by the positions of
    // ids.
    ASSERT_EQ(bulk.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        EXPECT_EQ(bulk[i], a->songs().playCount(ids[i]));
    }
    // The peer's total cut to the limit, plus the 2 plays recorded on dev-a.
    EXPECT_EQ(bulk[0], SyncStore::kMaxPlayCount + 2);
    EXPECT_EQ(bulk[1], 0);
    EXPECT_EQ(bulk[2], 7);
    // 5 plays under the deleted id and 1 under the new one.
    EXPECT_EQ(bulk[5], 6);
    EXPECT_TRUE(a->songs().playCounts({}).empty());
}

TEST(TrashMarks, HonouredOnlyFromTrustedBases) {
    SyncHarness h(24);
    auto& base = h.add("dev-base", 0, "base");
    auto& stranger = h.add("dev-stranger", 0, "base");
    auto& phone = h.add("dev-phone", 0, "mobile");
    // Both other devices declare the base role, but the phone trusts only this one, so the role
    // alone cannot explain the results.
    phone->log().setTrustedBase("dev-base", true);
    const QString kept = base->songs().addTrack(trackInfo("a1:k", "f1:k"));
    const QString trashed = base->songs().addTrack(trackInfo("a1:t", "f1:t"));
    // The stranger must receive the track before it can delete it.
    h.settle();
    base->songs().deleteTrack(trashed, true);
    stranger->songs().deleteTrack(kept, true);  // the phone does not trust this base
    h.settle();
    EXPECT_FALSE(phone->songs().isTrackLive(trashed));
    ASSERT_TRUE(phone->songs().trashMark(trashed));
    // The mark is a clock stamp in text form, and its device part tells who asked for the
    // deletion.
    EXPECT_EQ(Hlc::parse(*phone->songs().trashMark(trashed)).deviceId(), "dev-base");
    EXPECT_EQ(phone->songs().trashRequestedBy(trashed), "dev-base");
    // The untrusted request is ignored as a whole on the phone: the track stays live, with neither
    // a mark nor a requester.
    EXPECT_TRUE(phone->songs().isTrackLive(kept));
    EXPECT_FALSE(phone->songs().trashMark(kept));
    EXPECT_FALSE(phone->songs().trashRequestedBy(kept));
    // A phone's own forged request is dropped too (it is no base).
    phone->log()._edit("track", kept, Json{{"deleted", true}, {"trashFiles", true}});
    EXPECT_TRUE(phone->songs().isTrackLive(kept));
    EXPECT_FALSE(phone->songs().trashMark(kept));
}

}  // namespace
}  // namespace orlun
