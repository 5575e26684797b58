/*
 * Exercises changes in two stages: parsing and printing their JSON form, which needs no store, and
 * storing them, where one in-memory store for device "me" is shared by the helpers of a fixture.
 * Foreign changes are built by hand with chosen sequence numbers and clocks and go straight into
 * the log inside a transaction, while own edits get both from the store. Results are then read
 * back with SQL from the tables behind the store, so a check sees what was written and not only
 * what a call returned. Tests that grant trust to a peer log its base role first, because
 * deletions and selections for others are held back until then.
 */
#include "sync/store/store_errors.h"
#include "sync/store/sync_store.h"
#include "sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::seededSource;

// The origin also becomes the node part of the clock, so changes from two devices at the same wall
// time still carry different clocks. Two changes from one origin with the same wall and the
// default counter 0 have equal clocks, which the tie case in LastWriterWinsByClockNeverByArrival
// depends on.
Change makeChange(const QString& origin, qint64 seq, qint64 wall, const QString& kind,
                  const QString& id, Json data, qint64 counter = 0) {
    Change c;
    c.origin = origin;
    c.seq = seq;
    c.hlc = Hlc(wall, counter, origin);
    c.kind = kind;
    c.id = id;
    c.data = std::move(data);
    return c;
}

TEST(ChangeJson, WireFormRoundTripsInKeyOrder) {
    const Change c = makeChange("dev-a", 3, 1'700'000'000'000, "track", "t1",
                                Json::parse(R"({"title":"T","deleted":false,"size":5,"x":null})"));
    const Json j = c.toJson();
    // The expected text pins three things: keys keep the order they were given in ("title" stays
    // before "deleted"), the null is kept, and the clock is zero-padded. The 13-digit wall
    // 1'700'000'000'000 becomes 001700000000000 and the counter becomes 000000, so clocks compare
    // as text in the same order as their numbers.
    EXPECT_EQ(jsonDump(j).toStdString(),
              R"({"o":"dev-a","s":3,"h":"001700000000000-000000-dev-a","k":"track","i":"t1",)"
              R"("f":{"title":"T","deleted":false,"size":5,"x":null}})");
    const Change back = Change::fromJson(j);
    EXPECT_EQ(back.origin, c.origin);
    EXPECT_EQ(back.seq, 3);
    EXPECT_EQ(back.hlc, c.hlc);
    EXPECT_EQ(back.dataText(), R"({"title":"T","deleted":false,"size":5,"x":null})");
    EXPECT_EQ(back.toString(),
              QStringLiteral(
                  R"(Change(dev-a#3 track/t1 {"title":"T","deleted":false,"size":5,"x":null}))"));
}

// Only parsing is called here, so a rejected change cannot have touched a store. The source tells
// what was refused: the offending text for a kind, value or clock, the key for a missing or
// mistyped member, and an empty string where there is nothing to quote. A missing "k" counts as an
// unknown kind, not as a wrong shape, and "s" must be an integer in the JSON, so 1.0 fails
// although it equals 1.
TEST(ChangeJson, MalformedChangesFailBeforeAnythingIsStored) {
    struct Case {
        const char* json;
        const char* message;
        const char* source;
    };
    const Case cases[] = {
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","k":"song","i":"x","f":{}})",
         "知らない変更の種類", "song"},
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","i":"x","f":{}})", "知らない変更の種類",
         ""},
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","k":"row","i":"x","f":{"v":[1]}})",
         "変更の値に使えない形", "[1]"},
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","k":"row","i":"x","f":{"v":{"a":1}}})",
         "変更の値に使えない形", R"({"a":1})"},
        {R"({"o":"a","s":1,"h":"1-","k":"row","i":"x","f":{}})", "HLC の形ではない", "1-"},
        {R"({"o":"a","s":1.0,"h":"000000000000001-000000-a","k":"row","i":"x","f":{}})",
         "変更の形ではない", "s"},
        {R"({"o":"a","s":"1","h":"000000000000001-000000-a","k":"row","i":"x","f":{}})",
         "変更の形ではない", "s"},
        {R"({"s":1,"h":"000000000000001-000000-a","k":"row","i":"x","f":{}})", "変更の形ではない",
         "o"},
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","k":"row","f":{}})", "変更の形ではない",
         "i"},
        {R"({"o":"a","s":1,"h":"000000000000001-000000-a","k":"row","i":"x","f":[]})",
         "変更の形ではない", "f"},
        {R"([1,2])", "変更の形ではない", ""},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE records the problem and lets the loop go on to the remaining cases. An
        // exception of another type is not caught and fails the whole test.
        try {
            Change::fromJson(Json::parse(c.json));
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const SourcedFormatException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.json;
            EXPECT_EQ(e.source(), QString::fromUtf8(c.source)) << c.json;
        }
    }
}

// The error must stay short however large the refused input is. As compact JSON, the wide array
// alone is 588,891 characters: 488,890 digits, 99,999 commas and two brackets.
TEST(ChangeDecode, RejectedValuesShowOnlyAnExcerpt) {
    Json wide = Json::array();
    for (int i = 0; i < 100'000; ++i) wide.push_back(i);
    Json deep = Json::array();
    // Each pass wraps the previous value in one more array, which gives 1,001 levels in the end.
    for (int i = 0; i < 1'000; ++i) deep = Json::array({std::move(deep)});
    // Everything but the kind and the one field value is valid, so the oversized part is what gets
    // refused. The arguments are taken by value, which leaves wide intact for its second use as a
    // kind.
    const auto change = [](Json kind, Json value) {
        return Json{{"o", "a"}, {"s", 1}, {"h", "000000000000001-000000-a"}, {"k", std::move(kind)},
                    {"i", "x"}, {"f", {{"v", std::move(value)}}}};
    };
    struct Case {
        Json json;
        const char* message;
    };
    const Case cases[] = {
        {change("row", wide), "変更の値に使えない形"},
        {change("row", deep), "変更の値に使えない形"},
        {change(std::string(200'000, 'k'), 1), "知らない変更の種類"},
        {change(wide, 1), "知らない変更の種類"},
    };
    for (const Case& c : cases) {
        try {
            Change::fromJson(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const SourcedFormatException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_LE(e.source().size(), 81);
            // The lower bound keeps an empty source from passing the length limit above.
            EXPECT_GE(e.source().size(), 10);
        }
    }
}

// The clock is declared before the store because the store's initializer uses it; members are
// destroyed in reverse order, so the clock also outlives the store. Each test gets a new fixture
// and with it an empty database.
struct WritePath : ::testing::Test {
    ManualClock clock;
    std::unique_ptr<SyncStore> store =
        SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock, seededSource(5));

    // Gives the stored value and its clock, both as text, or nothing when the field was not
    // reflected. The value is JSON text, which is why callers compare with R"("A")", quotes
    // included, and with "false" for a boolean.
    std::optional<std::pair<std::string, std::string>> field(const QString& kind, const QString& id,
                                                             const QString& name) {
        auto rows =
            store->_q("SELECT value, hlc FROM fields WHERE kind = ? AND id = ? AND field = ?",
                      {kind, id, name});
        if (rows.empty()) return std::nullopt;
        return std::pair{rows[0].text("value"), rows[0].text("hlc")};
    }
    // The device writes its own record here, as a record written by another device would be
    // ignored. The number must not be held yet for that origin: a test that has already stored 1
    // to 3 passes 4, otherwise the role would be dropped as a repeat.
    void makeBase(const QString& origin, qint64 seq = 1) {
        store->_tx([&] {
            store->log()._store(makeChange(origin, seq, 1, "device", origin, Json{{"role", "base"}}));
        });
    }
    // The result is false when the log already holds this origin and number.
    bool storeOne(const Change& c) {
        return store->_tx([&] { return store->log()._store(c); });
    }
};

TEST_F(WritePath, OwnSequenceNumbersAreGapFreeEvenForIgnoredChanges) {
    // A selection for another device from a device that is not a base is not reflected ...
    const Change first =
        store->log()._edit("sel", "other/track/t", Json{{"device", "other"}, {"include", false}});
    EXPECT_EQ(first.seq, 1);
    EXPECT_TRUE(store->_entities("sel").empty());
    // ... but it is logged and numbered.
    EXPECT_EQ(store->log()._edit("playlist", "p", Json{{"name", "n"}}).seq, 2);
    // The vector counts logged changes, so the ignored selection is included and the value is 2,
    // not 1.
    EXPECT_EQ(store->log().knownVector().at("me"), 2);
    EXPECT_EQ(store->_q("SELECT data FROM changes WHERE seq = 2").front().text("data"),
              R"({"name":"n"})");
}

TEST_F(WritePath, OwnNumbersAndSavedClockFollowCommitsAndRollBacks) {
    auto savedClock = [&] {
        return store->_q("SELECT v FROM meta WHERE k = 'hlc'").front().text("v");
    };
    EXPECT_EQ(store->log()._edit("track", "t", Json{{"title", "a"}}).seq, 1);
    // Several edits in one transaction: the saved clock is the last edit's, not a clock
    // value read after it.
    const Change last = store->_tx([&] {
        store->log()._edit("track", "t", Json{{"title", "b"}});
        const Change c = store->log()._edit("track", "t", Json{{"title", "c"}});
        // This moves the live clock past the one in c before the commit. Without it, a store that
        // saved the clock as read at commit time could pass the check below.
        clock.advance(5);
        store->clock().now();
        return c;
    });
    EXPECT_EQ(last.seq, 3);
    EXPECT_EQ(savedClock(), last.hlc.toString().toStdString());
    // A rolled-back edit gives its number back and leaves the saved clock alone.
    EXPECT_THROW(store->_tx([&] {
        EXPECT_EQ(store->log()._edit("track", "t", Json{{"title", "d"}}).seq, 4);
        throw StateError(QStringLiteral("boom"));
    }),
                 StateError);
    EXPECT_EQ(savedClock(), last.hlc.toString().toStdString());
    // The number 4 was handed out inside the failed transaction and must come back. A counter kept
    // in memory and not rolled back would give 5 here.
    EXPECT_EQ(store->log()._edit("track", "t", Json{{"title", "e"}}).seq, 4);
    // Own changes that reach the log another way count as well.
    EXPECT_TRUE(storeOne(makeChange("me", 9, 1, "track", "u", Json{{"title", "x"}})));
    // The next number follows the highest one held, so after 9 comes 10, although 5 to 8 were
    // never used.
    EXPECT_EQ(store->log()._edit("track", "t", Json{{"title", "f"}}).seq, 10);
    EXPECT_EQ(store->log().knownVector().at("me"), 10);
}

TEST_F(WritePath, StoringAHeldChangeAgainDoesNothing) {
    const Change c = makeChange("peer", 1, 100, "track", "t", Json{{"title", "A"}});
    EXPECT_TRUE(storeOne(c));
    const qint64 counter = store->changeCounter();
    // The copy keeps origin and number but carries other data. A change is recognised by those two
    // alone, so the new title is dropped and the change counter stays put.
    Change again = c;
    again.data = Json{{"title", "B"}};
    EXPECT_FALSE(storeOne(again));
    EXPECT_EQ(store->changeCounter(), counter);
    EXPECT_EQ(field("track", "t", "title")->first, R"("A")");
}

TEST_F(WritePath, LastWriterWinsByClockNeverByArrival) {
    // (wall of the change, value) in arrival order -> final value.
    struct Case {
        std::vector<std::pair<qint64, const char*>> arrivals;
        const char* expected;
    };
    const Case cases[] = {
        {{{200, "new"}, {100, "old"}}, R"("new")"},
        {{{100, "old"}, {200, "new"}}, R"("new")"},
        {{{200, "first"}, {200, "second"}}, R"("first")"},  // an equal clock never replaces
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("t%1").arg(n++);
        // Numbering continues from what the log holds: the first case uses 1 and 2, the second 3
        // and 4. Starting again at 1 would make the later changes repeats, and they would be
        // dropped. Each case also has its own id, so earlier values cannot interfere.
        qint64 seq = store->log().knownVector()["peer"];
        for (const auto& [wall, value] : c.arrivals) {
            storeOne(makeChange("peer", ++seq, wall, "track", id, Json{{"title", value}}));
        }
        EXPECT_EQ(field("track", id, "title")->first, c.expected) << id.toStdString();
    }
}

TEST_F(WritePath, DeletedNeverRevertsAndKeepsItsEarliestClock) {
    // Both steps are needed before the cases, since a deletion from a peer that is not a trusted
    // base is withheld. The role takes number 1, so the cases start at 2.
    makeBase("peer");
    store->log().setTrustedBase("peer", true);
    struct Case {
        std::vector<std::pair<qint64, Json>> arrivals;  // (wall, value of "deleted")
        const char* value;
        qint64 wall;
    };
    // Plain last-writer-wins would leave false at 200 in the first case and true at 300 in the
    // third. The expected 100 shows that a deletion has its own rule, while false and null follow
    // the ordinary one.
    const Case cases[] = {
        {{{200, false}, {100, true}}, "true", 100},  // a deletion wins whatever the clocks
        {{{100, true}, {200, false}}, "true", 100},  // and is never reverted
        {{{300, true}, {100, true}}, "true", 100},   // two deletions keep the earlier clock
        {{{100, true}, {300, true}}, "true", 100},
        // Values that are not deletions follow the clocks, whatever order they arrive in.
        {{{200, false}, {100, nullptr}}, "false", 200},
        {{{100, nullptr}, {200, false}}, "false", 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("d%1").arg(n++);
        qint64 seq = store->log().knownVector()["peer"];
        for (const auto& [wall, value] : c.arrivals) {
            storeOne(makeChange("peer", ++seq, wall, "track", id, Json{{"deleted", value}}));
        }
        const auto f = field("track", id, "deleted");
        // The value is dereferenced below, so a missing field has to end the test here.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->first, c.value) << id.toStdString();
        EXPECT_EQ(Hlc::parse(QString::fromStdString(f->second)).wall(), c.wall) << id.toStdString();
    }
}

TEST_F(WritePath, PlayCountersKeepEachDevicesMaximum) {
    storeOne(makeChange("p1", 1, 10, "count", "t", Json{{"n", 7}}));
    // The later clock carries the smaller count, so keeping 7 shows that the maximum decides and
    // not the clock.
    storeOne(makeChange("p1", 2, 20, "count", "t", Json{{"n", 5}}));
    storeOne(makeChange("p2", 1, 10, "count", "t", Json{{"n", 2}, {"other", 1}}));
    // Neither a negative nor a non-integer count has any effect.
    storeOne(makeChange("p2", 2, 20, "count", "t", Json{{"n", -1}}));
    // 9 would beat the stored 2 if it were accepted; as 9.0 or as a string it is not an integer in
    // the JSON and is ignored.
    storeOne(makeChange("p2", 3, 30, "count", "t", Json{{"n", 9.0}}));
    storeOne(makeChange("p2", 4, 40, "count", "t", Json{{"n", "9"}}));
    std::map<std::string, qint64> rows;
    for (const auto& r : store->_q("SELECT device, n FROM counters WHERE id = 't'")) {
        rows[r.text("device")] = r.integer("n");
    }
    EXPECT_EQ(rows, (std::map<std::string, qint64>{{"p1", 7}, {"p2", 2}}));
    EXPECT_TRUE(store->_entities("count").empty()) << "counts never go to the field table";
}

TEST_F(WritePath, DeviceRecordsAreWrittenOnlyByTheirOwnDevice) {
    // The id names p2 but the origin is p1, so the record is logged without being reflected.
    storeOne(makeChange("p1", 1, 10, "device", "p2", Json{{"role", "base"}}));
    storeOne(makeChange("p1", 2, 10, "device", "p1", Json{{"name", "mine"}}));
    EXPECT_FALSE(field("device", "p2", "role"));
    EXPECT_EQ(field("device", "p1", "name")->first, R"("mine")");
    EXPECT_EQ(store->log().knownVector()["p1"], 2) << "ignored changes are still logged";
}

TEST_F(WritePath, SelectionsForOthersNeedATrustedBaseAndMatchingDevice) {
    // B writes A's selection: logged, not reflected until B is a trusted base.
    storeOne(makeChange("b", 1, 10, "sel", "a/track/t", Json{{"device", "a"}, {"include", false}}));
    // B's own selection naming another device inside is refused.
    storeOne(makeChange("b", 2, 10, "sel", "b/track/t", Json{{"device", "a"}, {"include", false}}));
    // B's own selection.
    storeOne(makeChange("b", 3, 10, "sel", "b/track/u", Json{{"device", "b"}, {"include", true}}));
    EXPECT_FALSE(field("sel", "a/track/t", "include"));
    EXPECT_FALSE(field("sel", "b/track/t", "include"));
    EXPECT_EQ(field("sel", "b/track/u", "include")->first, "true");

    makeBase("b", 4);
    EXPECT_FALSE(field("sel", "a/track/t", "include")) << "a role alone is not trust";
    store->log().setTrustedBase("b", true);
    // Granting trust applies what is already in the log, so "b" does not have to send change 1
    // again. Change 2 stays refused even now, because its id belongs to "b" while its data names
    // "a".
    EXPECT_EQ(field("sel", "a/track/t", "include")->first, "false");
    EXPECT_FALSE(field("sel", "b/track/t", "include"));
    // Withdrawing trust undoes nothing.
    store->log().setTrustedBase("b", false);
    EXPECT_EQ(field("sel", "a/track/t", "include")->first, "false");
}

TEST_F(WritePath, UntrustedDeletionsAndTrashRequestsAreWithheldButIndexed) {
    makeBase("b");
    // One change carries three fields, and withholding works field by field: the title is
    // reflected while the deletion and the trash request wait for trust.
    storeOne(makeChange("b", 2, 500, "track", "t",
                        Json{{"title", "T"}, {"deleted", true}, {"trashFiles", true}}));
    EXPECT_EQ(field("track", "t", "title")->first, R"("T")");
    EXPECT_FALSE(field("track", "t", "deleted"));
    EXPECT_FALSE(field("track", "t", "trashFiles"));
    // The merge graph knows the clock of the deletion even while the field table does not show it.
    EXPECT_EQ(store->songs()._mergeGraph().earliestDeleted("t"), Hlc(500, 0, "b").toString());

    // Trust replays the deletion with its own clock and its trash request.
    store->log().setTrustedBase("b", true);
    EXPECT_EQ(field("track", "t", "deleted")->first, "true");
    EXPECT_EQ(field("track", "t", "trashFiles")->first, "true");
    EXPECT_EQ(QString::fromStdString(field("track", "t", "deleted")->second),
              Hlc(500, 0, "b").toString());
}

TEST_F(WritePath, TrustingOneselfIsRefused) {
    try {
        store->log().setTrustedBase("me", true);
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("自分は信頼の一覧に入れない（自分の役割で決まる）"));
    }
    // The refusal must leave no entry behind under the trust prefix.
    EXPECT_TRUE(store->localList("trust.").empty());
}

}  // namespace
}  // namespace orlun
