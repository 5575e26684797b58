#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::Peer;
using testing::SyncHarness;
using testing::trackInfo;

// One store receiving hand-made changes from peers "base" (a base device) and "peer".
struct MergeGraphFixture : ::testing::Test {
    ManualClock clock{SyncHarness::kStart};
    std::unique_ptr<SyncStore> store = SyncStore::open(
        QStringLiteral("me"), QStringLiteral(":memory:"), clock, testing::seededSource(4));
    std::map<QString, qint64> seqs;

    ApplyResult send(const QString& origin, qint64 wall, const QString& kind, const QString& id,
                     Json data) {
        Change c;
        c.origin = origin;
        c.seq = ++seqs[origin];
        c.hlc = Hlc(wall, 0, origin);
        c.kind = kind;
        c.id = id;
        c.data = std::move(data);
        return store->log().applyRemote({c});
    }
    void song(const QString& id, const char* audio = "a1:same", Json extra = Json::object()) {
        Json f = Json{{"audioHash", audio}, {"deleted", false}};
        f.update(extra);
        send("peer", SyncHarness::kStart - 10'000, "track", id, f);
    }
    void SetUp() override {
        send("base", 1, "device", "base", Json{{"role", "base"}});
        store->log().setTrustedBase("base", true);
    }
    QString mergedInto(const QString& id) {
        return textOf(store->songs().track(id)->fields["mergedInto"]).value_or(QString());
    }
};

TEST_F(MergeGraphFixture, DuplicatesMergeIntoTheSmallestId) {
    store->_tx([&] {  // all three arrive before any pass
        for (const char* id : {"c", "a", "b"}) {
            Change ch;
            ch.origin = "peer";
            ch.seq = ++seqs["peer"];
            ch.hlc = Hlc(10, ch.seq, "peer");
            ch.kind = "track";
            ch.id = id;
            ch.data = Json{{"audioHash", "a1:same"}, {"deleted", false}};
            store->log()._store(ch);
        }
        store->songs()._mergeDuplicates();
    });
    EXPECT_EQ(mergedInto("b"), "a");
    EXPECT_EQ(mergedInto("c"), "a");
    EXPECT_EQ(store->songs().aliasesOf("c"), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(store->songs().tracks().size(), 1u);
    // Running the pass again writes nothing.
    const auto before = store->log().knownVector()["me"];
    store->_tx([&] { store->songs()._mergeDuplicates(); });
    EXPECT_EQ(store->log().knownVector()["me"], before);
}

// The pass remembers which fingerprints are shared between exchanges: a duplicate that
// arrives pages later, or a song whose fingerprint is changed to a known one, still merges.
TEST_F(MergeGraphFixture, DuplicatesArrivingInLaterBatchesMerge) {
    song("a", "a1:one");
    song("b", "a1:two");
    EXPECT_EQ(mergedInto("b"), "");
    song("c", "a1:one");
    EXPECT_EQ(mergedInto("c"), "a");
    send("peer", SyncHarness::kStart, "track", "b", Json{{"audioHash", "a1:one"}});
    EXPECT_EQ(mergedInto("b"), "a");
    EXPECT_EQ(store->songs().tracks().size(), 1u);
    // A fingerprint that is no longer shared merges nothing new.
    song("d", "a1:two");
    EXPECT_EQ(mergedInto("d"), "");
}

TEST_F(MergeGraphFixture, ASongABaseDeletedFirstIsNotAMergeTarget) {
    song("a");
    send("base", SyncHarness::kStart - 5000, "track", "a", Json{{"deleted", true}});
    song("b");
    song("c");
    EXPECT_EQ(mergedInto("b"), "") << "the edge onto the deleted song would be cut";
    EXPECT_EQ(mergedInto("c"), "b");
    EXPECT_TRUE(store->songs().isTrackLive("b"));
    EXPECT_TRUE(store->songs().isTrackLive("c"));
    EXPECT_EQ(store->songs().canonicalTrackId("c"), "b");
}

TEST_F(MergeGraphFixture, ALaterBaseDeletionKeepsTheEdgeAnEarlierOneCutsIt) {
    song("a");
    song("b");
    song("x", "a1:other");
    song("y", "a1:other");
    EXPECT_EQ(store->songs().canonicalTrackId("b"), "a");
    EXPECT_EQ(store->songs().canonicalTrackId("y"), "x");
    const auto mergedAt = [&](const char* id, const char* target) {
        return Hlc::parse(*store->songs()._mergeGraph().firstMerge(id, target)).wall();
    };
    // A deletion after the merge: the edge counts, so "b" is the deleted song too.
    send("base", mergedAt("b", "a") + 500, "track", "a", Json{{"deleted", true}});
    EXPECT_EQ(store->songs().canonicalTrackId("b"), "a");
    EXPECT_FALSE(store->songs().isTrackLive("b"));
    // A deletion whose clock is before the merge (it arrives later): the edge is cut and
    // "y" lives on as a song of its own.
    send("base", mergedAt("y", "x") - 500, "track", "x", Json{{"deleted", true}});
    EXPECT_EQ(store->songs().canonicalTrackId("y"), "y");
    EXPECT_TRUE(store->songs().isTrackLive("y"));
    EXPECT_EQ(store->songs().aliasesOf("x"), std::vector<QString>{"x"});
}

TEST_F(MergeGraphFixture, OnlyDownwardMergesBetweenTheSameAudioCount) {
    song("m1", "a1:one");
    song("m2", "a1:two");
    song("m3", "a1:three");
    // A merge pointing to a larger id, a merge into another song, and a merge into nothing.
    send("peer", SyncHarness::kStart, "track", "m1", Json{{"mergedInto", "m2"}});
    send("peer", SyncHarness::kStart, "track", "m3", Json{{"mergedInto", "m1"}});
    send("peer", SyncHarness::kStart, "track", "m2", Json{{"mergedInto", "0-missing"}});
    for (const char* id : {"m1", "m2", "m3"}) {
        EXPECT_EQ(store->songs().canonicalTrackId(id), id);
        EXPECT_TRUE(store->songs().isTrackLive(id));
    }
    EXPECT_EQ(store->songs().tracks().size(), 3u);
}

TEST_F(MergeGraphFixture, AReimportIsNeverMergedWithWhatItReimports) {
    song("old");
    send("base", SyncHarness::kStart - 5000, "track", "old", Json{{"deleted", true}});
    song("new", "a1:same", Json{{"reimportOf", "old"}});
    song("zz", "a1:same");
    EXPECT_EQ(mergedInto("new"), "");
    EXPECT_EQ(store->songs().resolveTrackId("old"), "new");
    EXPECT_EQ(store->songs().canonicalTrackId("zz"), "new");
    // Re-imports forming a cycle stop where the cycle is noticed.
    song("p", "a1:p", Json{{"reimportOf", "q"}});
    song("q", "a1:q", Json{{"reimportOf", "p"}});
    send("base", SyncHarness::kStart, "track", "p", Json{{"deleted", true}});
    send("base", SyncHarness::kStart, "track", "q", Json{{"deleted", true}});
    EXPECT_EQ(store->songs().resolveTrackId("p"), "p");
    EXPECT_EQ(store->songs()._revivedFrom("new"), std::set<QString>{"old"});
}

TEST_F(MergeGraphFixture, CreatorsFollowAliases) {
    song("a");
    Change c;
    c.origin = "other";
    c.seq = 1;
    c.hlc = Hlc(SyncHarness::kStart - 20'000, 0, "other");
    c.kind = "track";
    c.id = "b";
    c.data = Json{{"audioHash", "a1:same"}};
    store->log().applyRemote({c});
    EXPECT_EQ(store->songs().canonicalTrackId("b"), "a");
    EXPECT_EQ(store->songs().creatorsOf("b"), (std::set<QString>{"other", "peer"}));
    EXPECT_EQ(store->songs().trackCreators().at("b"), "other");
    EXPECT_TRUE(store->songs().creatorsOf("unknown").empty());
}

TEST(DuplicateMergeAcrossDevices, ThreeDevicesAddingOneSongEndWithOneCanonicalId) {
    SyncHarness h(11);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 700, "base");
    auto& c = h.add("dev-c", -300, "mobile");
    std::vector<QString> ids = {a->songs().addTrack(trackInfo("a1:song", "f1:a", "Song")),
                                b->songs().addTrack(trackInfo("a1:song", "f1:b", "Song")),
                                c->songs().addTrack(trackInfo("a1:song", "f1:c", "Song"))};
    h.trustAllBases();
    h.settle();
    const QString smallest = *std::min_element(ids.begin(), ids.end());
    for (auto& p : h.peers()) {
        for (const QString& id : ids) EXPECT_EQ((*p)->songs().canonicalTrackId(id), smallest);
        ASSERT_EQ((*p)->songs().tracks().size(), 1u);
        EXPECT_EQ((*p)->songs().tracks().front().id, smallest);
        EXPECT_EQ((*p)->_entities("track"), a->_entities("track"));
    }
}

// The duplicate pass and the merge graph follow one rule: only equal non-empty text
// fingerprints make duplicates, whatever characters the ids hold. A merge the graph would
// ignore is never written, so two devices reach a round that applies nothing.
TEST(DuplicateMergeAcrossDevices, OddFingerprintsAndIdsWithSpacesSettleQuietly) {
    SyncHarness h(13);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "base");
    const QString kTrack = QStringLiteral("track");
    auto song = [&](Peer& p, const char* id, Json audio) {
        p->log()._edit(kTrack, QString::fromUtf8(id), Json{{"audioHash", std::move(audio)}, {"deleted", false}});
    };
    song(a, "n1", nullptr);
    song(b, "n2", nullptr);
    song(a, "x1", 42);
    song(b, "x2", 42);
    song(a, "e1", "");
    song(b, "e2", "");
    song(a, "s b", "a1:spaced");
    song(b, "s a", "a1:spaced");
    song(b, "s c d", "a1:spaced");
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 6) << "the devices never reach a quiet round";
        if (SyncHarness::exchange(*a, *b) == 0) break;
    }
    for (auto& p : h.peers()) {
        for (const char* id : {"n1", "n2", "x1", "x2", "e1", "e2"}) {
            const auto t = (*p)->songs().track(QString::fromUtf8(id));
            ASSERT_TRUE(t) << id;
            EXPECT_FALSE(t->fields.contains("mergedInto")) << id;
            EXPECT_EQ((*p)->songs().canonicalTrackId(QString::fromUtf8(id)), QString::fromUtf8(id));
        }
        EXPECT_EQ((*p)->songs().canonicalTrackId(QStringLiteral("s b")), QStringLiteral("s a"));
        EXPECT_EQ((*p)->songs().canonicalTrackId(QStringLiteral("s c d")), QStringLiteral("s a"));
        EXPECT_EQ((*p)->songs().aliasesOf(QStringLiteral("s c d")),
                  (std::vector<QString>{QStringLiteral("s a"), QStringLiteral("s b"), QStringLiteral("s c d")}));
        // Nothing was written for the pieces of an id split at its spaces.
        for (const char* piece : {"s", "a", "b", "c", "d"}) EXPECT_FALSE((*p)->songs().track(QString::fromUtf8(piece))) << piece;
        EXPECT_EQ((*p)->_entities(kTrack), a->_entities(kTrack));
    }
}

TEST(DuplicateMergeAcrossDevices, TheCutRuleWhenABaseDeletedTheSmallestFirst) {
    SyncHarness h(12);
    auto& base = h.add("dev-a", 0, "base");
    auto& other = h.add("dev-b", 0, "base");
    h.trustAllBases();
    const QString first = base->songs().addTrack(trackInfo("a1:x", "f1:1"));
    h.settle();
    base->songs().deleteTrack(first);
    h.advance(1000);
    h.settle();
    // The song comes back on the other base as a re-import, and again on the first one.
    const QString again = other->songs().addTrack(trackInfo("a1:x", "f1:2"), std::nullopt, true);
    h.settle();
    for (auto& p : h.peers()) {
        EXPECT_FALSE((*p)->songs().isTrackLive(first));
        EXPECT_TRUE((*p)->songs().isTrackLive(again));
        EXPECT_EQ((*p)->songs().resolveTrackId(first), again);
        EXPECT_EQ((*p)->songs().tracks().size(), 1u);
    }
}

// Any paired peer could hide any song by merging it into another id. A merge edge counts
// only between records with the same audio fingerprint, on every device alike.
TEST(DuplicateMergeAcrossDevices, AForgedMergeIsIgnoredEverywhere) {
    SyncHarness h(13);
    auto& a = h.add("dev-a", 0, "base");
    auto& b = h.add("dev-b", 0, "base");
    auto& evil = h.add("dev-e", 0, "base");
    h.trustAllBases();
    const QString x = a->songs().addTrack(trackInfo("a1:x", "f1:x", "X"));
    const QString y = a->songs().addTrack(trackInfo("a1:y", "f1:y", "Y"));
    h.settle();
    const QString big = std::max(x, y);
    const QString small = std::min(x, y);
    evil->log()._edit("track", big, Json{{"mergedInto", small.toStdString()}});
    evil->log()._edit("track", small, Json{{"mergedInto", "0"}});
    h.settle();
    for (auto& p : h.peers()) {
        EXPECT_EQ((*p)->songs().canonicalTrackId(big), big);
        EXPECT_EQ((*p)->songs().canonicalTrackId(small), small);
        EXPECT_EQ((*p)->songs().tracks().size(), 2u);
        EXPECT_EQ((*p)->_entities("track"), b->_entities("track"));
    }
}

}  // namespace
}  // namespace orlun
