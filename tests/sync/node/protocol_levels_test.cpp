// Protocol levels and compatibility, the compatibility records' lifetime, and the small value
// forms of the protocol (hold reasons, date keys, data paths, bodies).

#include "net_test_support.h"
#include "sync/node/compat_book.h"
#include "sync/node/peer_book.h"
#include "sync/transport/peer_sync_level.h"
#include "sync/transport/sync_protocol.h"
#include "sync/node/wire_bodies.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace orlun;

// Checks how protocol levels are read from JSON, how compatibility records follow the pairing, and
// the exact small forms that go over the wire. The level test parses a body into a PeerSyncLevel
// and hands it to compatibilityOf. The record test feeds such levels to a CompatBook that reads
// the PeerBook beneath it, so the order of save, noteLevel and remove matters there. The other
// tests call single functions and mostly compare whole strings, because key order and length
// limits are part of what is checked.
TEST(SyncProtocol, LevelsAndCompatibility) {
    struct Case {
        const char* body;
        int level, minLevel;
        // False when the body held no usable level; level and minLevel then fall back to 2 and 1,
        // which is judged like a peer that really said 2.
        bool given;
        SyncCompat compat;
    };
    // A level counts when it is a JSON integer of at least 1: "3", 3.0 and 0 all fall back, and a
    // minLevel of 9 is dropped when no level stands beside it. A minLevel of 0 becomes 1, and
    // 99999999999999 is held at the largest int instead of wrapping to some small or negative
    // level.
    const Case cases[] = {
        {R"({"level":3,"minLevel":3})", 3, 3, true, SyncCompat::ok},
        {R"({"level":2})", 2, 1, true, SyncCompat::updatePeer},
        {R"({"level":4,"minLevel":4})", 4, 4, true, SyncCompat::updateSelf},
        {R"({"level":"3"})", 2, 1, false, SyncCompat::updatePeer},
        {R"({"level":3})", 3, 1, true, SyncCompat::ok},
        {R"({"level":0,"minLevel":1})", 2, 1, false, SyncCompat::updatePeer},
        {R"({"level":3.0,"minLevel":3})", 2, 1, false, SyncCompat::updatePeer},
        {R"({"level":5,"minLevel":0})", 5, 1, true, SyncCompat::ok},
        {R"({"minLevel":9})", 2, 1, false, SyncCompat::updatePeer},
        {R"([])", 2, 1, false, SyncCompat::updatePeer},
        {R"({"level":99999999999999,"minLevel":3})", 2147483647, 3, true, SyncCompat::ok},
    };
    for (const Case& c : cases) {
        // The parse result is dereferenced at once, so each body must be valid JSON; `[]` is, and
        // fromMap itself has to cope with its not being an object.
        const PeerSyncLevel l = PeerSyncLevel::fromMap(*jsonParse(c.body));
        EXPECT_EQ(l.level, c.level) << c.body;
        EXPECT_EQ(l.minLevel, c.minLevel) << c.body;
        EXPECT_EQ(l.given, c.given) << c.body;
        EXPECT_EQ(compatibilityOf(l), c.compat) << c.body;
    }
    // 65 characters are the longest pkg kept. One more and the whole value is dropped, not cut,
    // and an empty one counts as absent.
    Json pkg = {{"level", 3}, {"pkg", std::string(65, 'a')}};
    EXPECT_EQ(PeerSyncLevel::fromMap(pkg).pkg, QString(65, 'a'));
    pkg["pkg"] = std::string(66, 'a');
    EXPECT_FALSE(PeerSyncLevel::fromMap(pkg).pkg);
    pkg["pkg"] = "";
    EXPECT_FALSE(PeerSyncLevel::fromMap(pkg).pkg);
}

TEST(SyncProtocol, CompatibilityRecordsFollowThePairing) {
    test::TempStore ts;
    PeerBook book(*ts.store);
    // Built on the PeerBook, and told nothing directly when a peer is removed or re-paired below:
    // it has to notice that through the book.
    CompatBook compat(book);
    std::vector<QString> events;
    compat.onChanged = [&](const QString& id) { events.push_back(id); };
    const DeviceIdentity other = test::newIdentity();
    const QString id = other.deviceId();
    // Saved before the first noteLevel, so the record can take the peer's fingerprint, which is
    // checked further down.
    book.save(test::peerOf(other));

    const PeerSyncLevel ok = PeerSyncLevel::fromMap({{"level", 3}, {"minLevel", 3}});
    const PeerSyncLevel old = PeerSyncLevel::fromMap({{"level", 2}});
    EXPECT_EQ(compat.compatibilityWith(id), SyncCompat::unknown);
    EXPECT_EQ(compat.noteLevel(id, ok), SyncCompat::ok);
    EXPECT_TRUE(events.empty());  // unknown -> ok is not reported
    EXPECT_EQ(compat.noteLevel(id, old), SyncCompat::updatePeer);
    EXPECT_EQ(events.size(), 1u);
    compat.noteLevel(id, old);
    EXPECT_EQ(events.size(), 1u);  // no change
    EXPECT_EQ(compat.liveCompat(id)->fp, other.fingerprint());

    // Unpaired and paired again: nothing is known until a new level arrives.
    book.remove(id);
    // The certificate is the same as before, so comparing fingerprints alone would revive the old
    // record; the removal itself has to void it.
    book.save(test::peerOf(other));
    EXPECT_EQ(compat.compatibilityWith(id), SyncCompat::unknown);
    EXPECT_FALSE(compat.liveCompat(id));
    // Re-paired with another certificate: the record is void as well.
    compat.noteLevel(id, ok);
    // Same device ID, new certificate. The level noted just before makes sure there is a record to
    // void.
    Peer moved = test::peerOf(other);
    moved.cert = test::newIdentity().cert();
    book.save(moved);
    EXPECT_EQ(compat.compatibilityWith(id), SyncCompat::unknown);
    // A device outside the book keeps a record with no fingerprint.
    EXPECT_EQ(compat.noteLevel("stranger", old), SyncCompat::updatePeer);
    EXPECT_EQ(compat.compatibilityWith("stranger"), SyncCompat::updatePeer);
    EXPECT_FALSE(compat.liveCompat("stranger")->fp);
}

TEST(SyncProtocol, HoldReasonsDateKeysAndDataPaths) {
    EXPECT_EQ(normalizeHoldReason(""), "unknown");
    EXPECT_EQ(normalizeHoldReason(QString(40, 'r')), QString(32, 'r'));
    EXPECT_EQ(normalizeHoldReason("paused"), "paused");
    // 40 code points above U+FFFF: 32 of them would be 64 units, exactly the limit.
    QString astral;
    // Each of these takes two QString units, so the string has 80. After a leading "a", 1 + 31 × 2
    // = 63 is the most that fits without splitting a pair.
    for (int i = 0; i < 40; ++i) astral += QString::fromUcs4(U"\U0001F3B5", 1);
    EXPECT_EQ(normalizeHoldReason(astral).size(), 64);
    // One BMP character first: the 32nd code point would pass 64 units and is left out.
    EXPECT_EQ(normalizeHoldReason("a" + astral).size(), 63);
    // The threshold and the cut differ: up to 64 units stay whole, while 65 are cut down to 32,
    // not to 64.
    EXPECT_EQ(longTextCut(QString(65, 'x')), QString(32, 'x'));
    EXPECT_EQ(longTextCut(QString(64, 'x')), QString(64, 'x'));

    EXPECT_EQ(dateKey(QDate(2026, 3, 5)), "2026-03-05");
    // Years are padded to four digits, which keeps the keys in date order when they are sorted as
    // text.
    EXPECT_EQ(dateKey(QDate(999, 12, 31)), "0999-12-31");

    using namespace sync_protocol;
    for (const char* p : {"/orlun/v1/sync/begin", "/orlun/v1/sync/exchange", "/orlun/v1/sync/plan",
                          "/orlun/v1/files/t/h", "/orlun/v1/lyrics/t/h"}) {
        EXPECT_TRUE(carriesData(p)) << p;
    }
    // sync/end carries no data although its siblings do, and "filesx" shows that the files prefix
    // is matched with its slash.
    for (const char* p : {"/orlun/v1/hello", "/orlun/v1/hold", "/orlun/v1/sync/end",
                          "/orlun/v1/pair", "/orlun/v1/transfer/stopped", "/orlun/v1/filesx"}) {
        EXPECT_FALSE(carriesData(p)) << p;
    }
    EXPECT_TRUE(isSafeDeviceId("0a1b-2c.d_e:f"));
    for (const char* bad : {"", "a/b", "a b", "..\\x", "ü"}) EXPECT_FALSE(isSafeDeviceId(bad)) << bad;
    EXPECT_FALSE(isSafeDeviceId(QString(129, 'a')));
}

TEST(SyncProtocol, BodiesKeepTheirKeyOrder) {
    // Joins the key names in iteration order, so one string comparison covers names, number and
    // order.
    auto keys = [](const Json& o) {
        std::string out;
        for (auto it = o.begin(); it != o.end(); ++it) out += it.key() + ",";
        return out;
    };
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1772714096123, Qt::UTC);
    const Json hello = wire::helloBody("dev", "base", t);
    EXPECT_EQ(keys(hello), "deviceId,role,protocol,time,level,minLevel,pkg,");
    EXPECT_EQ(hello["time"], "2026-03-05T12:34:56.123Z");
    // Written out as a literal, so this line has to change together with the version helloBody
    // sends.
    EXPECT_EQ(hello["pkg"], "0.9.22");
    EXPECT_EQ(keys(wire::refusalBody("linux", QString("Desk"))),
              "reason,level,minLevel,pkg,platform,name,");
    // Without a name the key is left out, not sent as null.
    EXPECT_EQ(keys(wire::refusalBody("linux", std::nullopt)), "reason,level,minLevel,pkg,platform,");
    // The fields are time, boot and reason. No reason means no hold, sent as an explicit null,
    // while a missing boot drops its key. An empty reason, as in the next check, is still a hold
    // and is sent as "unknown".
    EXPECT_EQ(jsonDump(wire::holdBody({5, std::nullopt, std::nullopt})),
              R"({"holdsYou":null,"holdAt":5})");
    EXPECT_EQ(jsonDump(wire::holdBody({7, QString("b1"), QString("")})),
              R"({"holdsYou":"unknown","holdAt":7,"holdBoot":"b1"})");

    EXPECT_TRUE(wire::readVector(Json::array()).empty());
    // Fractions are truncated toward zero, so 3.9 gives 3, and negative numbers are kept. A
    // string, or a number too large for an integer such as 1e300, throws instead of being guessed
    // at.
    EXPECT_EQ(wire::readVector(*jsonParse(R"({"a":3.9,"b":-2})")),
              (VersionVector{{"a", 3}, {"b", -2}}));
    EXPECT_THROW(wire::readVector(*jsonParse(R"({"a":"3"})")), FormatException);
    EXPECT_THROW(wire::readVector(*jsonParse(R"({"a":1e300})")), FormatException);
    EXPECT_THROW(wire::readChanges(*jsonParse(R"({"changes":[{"o":"a"}]})")), FormatException);
    EXPECT_THROW(wire::readChanges(*jsonParse(R"({"changes":{}})")), FormatException);
    // Null counts as no changes, whereas an object in the same place throws.
    EXPECT_TRUE(wire::readChanges(*jsonParse(R"({"changes":null})")).empty());
}
