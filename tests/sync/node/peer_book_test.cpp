// The peer book: record round trips and defaults, lookups by fingerprint, removal counts,
// trust mirrored into the store, the legacy migration, and unreadable records.

#include "net_test_support.h"
#include "sync/node/peer_book.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace orlun;

namespace {

// Joins the keys in stored order with a comma after each, so the expected strings end in a comma
// and also pin the order in which fields are written.
QString keysOf(const Json& o) {
    QString out;
    for (auto it = o.begin(); it != o.end(); ++it) out += toQ(it.key()) + ",";
    return out;
}

// A peer book over its own temporary store. The store is declared first because the book is built
// from it. raw writes text straight under the peer key, bypassing save, to plant records that are
// old or broken.
struct Book {
    test::TempStore ts;
    PeerBook book{*ts.store};
    void raw(const QString& id, const QByteArray& json) {
        ts.store->localSet("peer." + id, QString::fromUtf8(json));
    }
    // Reads what is really stored, not what the book makes of it. The record must exist and be
    // valid JSON, as both results are dereferenced.
    Json stored(const QString& id) { return *jsonParse(ts.store->localGet("peer." + id)->toUtf8()); }
};

}  // namespace

TEST(PeerBook, RecordsRoundTripWithDefaults) {
    Book b;
    const DeviceIdentity id = test::newIdentity();
    Json minimal = {{"deviceId", toStd(id.deviceId())}, {"cert", toStd(id.cert())},
                    {"role", "base"}, {"platform", "linux"}, {"pairedAt", "2026-01-02T03:04:05Z"}};
    minimal["pairedName"] = "\u200B \t";  // normalises to nothing
    b.raw(id.deviceId(), jsonDump(minimal));
    const Peer p = *b.book.byId(id.deviceId());
    // Flags that are missing from the stored record read as false.
    EXPECT_FALSE(p.initialSyncDone || p.scanned || p.theyScanned || p.awaitingConfirm);
    EXPECT_FALSE(p.pairedName);
    EXPECT_FALSE(p.lastHost);
    EXPECT_EQ(p.pairedAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Saving a sparse record fills it up: the host becomes null and the flags false. The name and
    // awaitingConfirm are left out while they are unset.
    b.book.save(p);
    const Json back = b.stored(id.deviceId());
    EXPECT_EQ(keysOf(back), "deviceId,cert,role,platform,pairedAt,lastHost,lastPort,"
                            "initialSyncDone,scanned,theyScanned,");
    // Times are written with milliseconds, so 03:04:05Z comes back as 03:04:05.000Z.
    EXPECT_EQ(back["pairedAt"], "2026-01-02T03:04:05.000Z");
    EXPECT_TRUE(back["lastHost"].is_null());
    EXPECT_EQ(back["initialSyncDone"], false);

    Peer full = p.copyWith({.lastHost = QString("127.0.0.2"), .lastPort = 53531,
                            .scanned = true, .awaitingConfirm = true, .confirmCode = QString("123456")});
    // Outer blanks are cut and inner runs shrink to one, giving "Kitchen PC" in the store.
    full.pairedName = QStringLiteral("  Kitchen   PC ");
    EXPECT_EQ(full.confirmCode, QString("123456"));
    b.book.save(full);
    const Json fj = b.stored(id.deviceId());
    // The two optional keys follow at the end once they are set. The confirm code is set on this
    // peer too, but has no key.
    EXPECT_EQ(keysOf(fj), "deviceId,cert,role,platform,pairedAt,lastHost,lastPort,"
                          "initialSyncDone,scanned,theyScanned,pairedName,awaitingConfirm,");
    EXPECT_EQ(fj["pairedName"], "Kitchen PC");
    const Peer read = *b.book.byId(id.deviceId());
    EXPECT_EQ(read.lastPort, 53531);
    EXPECT_FALSE(read.confirmCode);  // never stored

    // copyWith: no arguments keeps everything but the code; one field changes only that.
    EXPECT_EQ(full.copyWith(), [&] { Peer x = full; x.confirmCode.reset(); return x; }());
    const Peer ported = read.copyWith({.lastPort = 53532});
    EXPECT_EQ(ported.lastPort, 53532);
    EXPECT_EQ(ported.lastHost, read.lastHost);
    EXPECT_EQ(ported.pairedName, read.pairedName);
}

TEST(PeerBook, FingerprintLookupFollowsSavesAndRemovals) {
    Book b;
    const DeviceIdentity a = test::newIdentity();
    const DeviceIdentity c = test::newIdentity();
    Peer p = test::peerOf(a);
    b.book.save(p);
    EXPECT_EQ(b.book.byFingerprint(a.fingerprint())->deviceId, a.deviceId());
    // Same device, new certificate: the save has to drop the old fingerprint from the lookup as
    // well as add the new one, or the old certificate would still find this peer.
    p.cert = c.cert();
    b.book.save(p);
    EXPECT_FALSE(b.book.byFingerprint(a.fingerprint()));
    EXPECT_EQ(b.book.byFingerprint(c.fingerprint())->deviceId, a.deviceId());

    EXPECT_EQ(b.book.removals(a.deviceId()), 0);
    b.book.remove(a.deviceId());
    EXPECT_EQ(b.book.removals(a.deviceId()), 1);
    EXPECT_FALSE(b.book.byFingerprint(c.fingerprint()));
    EXPECT_FALSE(b.book.byId(a.deviceId()));
    // Saving the device again does not reset its count, so the next removal makes it 2 and not 1.
    b.book.save(p);
    b.book.remove(a.deviceId());
    EXPECT_EQ(b.book.removals(a.deviceId()), 2);
}

TEST(PeerBook, TrustAsBaseIsMirroredIntoTheStore) {
    Book b;
    const DeviceIdentity a = test::newIdentity();
    // Scanned alone is not enough: while the confirmation is awaited, the peer is not trusted as a
    // base and the store must not list it as one.
    Peer p = test::peerOf(a).copyWith({.scanned = true, .awaitingConfirm = true});
    EXPECT_FALSE(p.trustedAsBase());
    b.book.save(p);
    EXPECT_FALSE(b.ts.store->log().isTrustedBase(a.deviceId()));
    b.book.save(p.copyWith({.awaitingConfirm = false}));
    EXPECT_TRUE(b.ts.store->log().isTrustedBase(a.deviceId()));
    EXPECT_EQ(b.ts.store->localGet("trust." + a.deviceId()), QString("1"));
    Peer mobile = p.copyWith({.awaitingConfirm = false});
    // The role counts too. Saving the same confirmed peer as a mobile withdraws the trust that the
    // store already held.
    mobile.role = "mobile";
    b.book.save(mobile);
    EXPECT_FALSE(b.ts.store->log().isTrustedBase(a.deviceId()));
    // Trust is granted again first, so that the removal has something to clear.
    b.book.save(p.copyWith({.awaitingConfirm = false}));
    b.book.remove(a.deviceId());
    EXPECT_FALSE(b.ts.store->log().isTrustedBase(a.deviceId()));
}

TEST(PeerBook, LegacyRecordsGainTrustFlags) {
    Book b;
    const DeviceIdentity phone = test::newIdentity();
    const DeviceIdentity desk = test::newIdentity();
    const DeviceIdentity modern = test::newIdentity();
    // Builds a record of the old form, with neither scanned nor theyScanned. The missing keys are
    // what the migration fills in.
    auto legacy = [](const DeviceIdentity& id, const char* role) {
        Json j = {{"deviceId", toStd(id.deviceId())}, {"cert", toStd(id.cert())},
                  {"role", role}, {"platform", "ios"}, {"pairedAt", "2025-01-01T00:00:00.000Z"}};
        return jsonDump(j);
    };
    b.raw(phone.deviceId(), legacy(phone, "mobile"));
    b.raw(desk.deviceId(), legacy(desk, "base"));
    // Already has its flags, so it must come through the migration unchanged.
    Peer kept = test::peerOf(modern).copyWith({.scanned = true});
    b.book.save(kept);
    // Has no certificate and can't be read as a peer. The migration must pass over it without
    // stopping or rewriting it.
    b.raw("broken", "{\"deviceId\":\"broken\",\"role\":\"base\"}");
    b.book.migrateLegacy(true);
    // The role decides the result: the mobile gets theyScanned set, while the base gets both flags
    // as false.
    EXPECT_EQ(b.stored(phone.deviceId())["scanned"], false);
    EXPECT_EQ(b.stored(phone.deviceId())["theyScanned"], true);
    EXPECT_EQ(b.stored(desk.deviceId())["scanned"], false);
    EXPECT_EQ(b.stored(desk.deviceId())["theyScanned"], false);
    EXPECT_EQ(*b.book.byId(modern.deviceId()), kept);
    EXPECT_FALSE(b.stored("broken").contains("scanned"));  // left as it was
}

TEST(PeerBook, UnreadableRecordsAreSkippedNotFatal) {
    Book b;
    const DeviceIdentity good = test::newIdentity();
    const DeviceIdentity other = test::newIdentity();
    b.book.save(test::peerOf(good));
    Json j = test::peerOf(other).toJson();
    // The edited records carry their own key as deviceId, so the altered field is what makes them
    // unreadable and not a key that differs from the id. The port row holds a number written as a
    // string.
    const std::vector<std::pair<QString, QByteArray>> bad = {
        {"notjson", "{oops"},
        {"badpem", [&] { Json k = j; k["deviceId"] = "badpem"; k["cert"] = "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n"; return jsonDump(k); }()},
        {"twocerts", [&] { Json k = j; k["deviceId"] = "twocerts"; k["cert"] = toStd(other.cert() + good.cert()); return jsonDump(k); }()},
        {"bad id", [&] { Json k = j; k["deviceId"] = "bad id"; return jsonDump(k); }()},
        {"nodate", [&] { Json k = j; k["deviceId"] = "nodate"; k["pairedAt"] = "yesterday"; return jsonDump(k); }()},
        {"port", [&] { Json k = j; k["deviceId"] = "port"; k["lastPort"] = "53530"; return jsonDump(k); }()},
        {"mismatch", [&] { Json k = j; return jsonDump(k); }()},  // key and id differ
    };
    for (const auto& [id, json] : bad) b.raw(id, json);
    // Listing skips the seven bad records and still returns the good one.
    const auto all = b.book.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().deviceId, good.deviceId());
    EXPECT_EQ(b.book.byFingerprint(good.fingerprint())->deviceId, good.deviceId());
    // This certificate sits in several of the bad records, yet none of them may enter the
    // fingerprint lookup.
    EXPECT_FALSE(b.book.byFingerprint(other.fingerprint()));
    // A direct lookup throws instead of skipping, so a damaged record is not mistaken for an
    // absent one.
    EXPECT_THROW(b.book.byId("notjson"), FormatException);
    EXPECT_THROW(b.book.byId("badpem"), FormatException);
}
