// Pairing two desktops through the sync base, with a scanned invite and with a text invite
// whose code is typed over there; invites, pausing, names and the song table's phone.
#include "base_fixture.h"
#include "settings/l10n.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

namespace orlun {
namespace {

using test::Desk;
using test::peerFor;
using test::spinUntil;

// Loopback address put into the invites, so that the second desk reaches the first one on the same
// machine.
const QString kLocal = QStringLiteral("127.0.0.1");

class SyncBasePairing : public ::testing::Test {
protected:
    // Handed to both desks of a test, so a single advance moves the time of both sides.
    ManualClock clock{1'700'000'000'000};
};

TEST_F(SyncBasePairing, ScannedInvitePairsAtOnce) {
    Desk a(clock);
    Desk b(clock);
    a.start();
    b.start();
    const QString idA = a.base->stack().identity().deviceId();
    const QString idB = b.base->stack().identity().deviceId();
    const QString link = a.base->pairing().nodePairing().invite({kLocal}).toUri();

    // The spaces and the line break around the link stand for a sloppy paste; pairing has to trim
    // them before it reads the link.
    const Peer peer = test::waitFor(b.base->pairing().pairWithInvite(QStringLiteral("  ") + link + QStringLiteral("\n")));
    EXPECT_EQ(peer.deviceId, idA);
    // An invite made without the second argument leaves no code to type, so neither the peer nor
    // readerCodes holds one.
    EXPECT_FALSE(peer.confirmCode);
    EXPECT_TRUE(b.base->pairing().readerCodes.empty());
    ASSERT_EQ(b.base->pairing().pairedBases().size(), 1u);
    // The inviting side may learn of the pairing later than the reader's task ends, so the notice
    // is awaited. The assertion also guards the front() calls below against an empty list.
    ASSERT_TRUE(spinUntil([&] { return !a.base->pairing().pairedNotices().empty(); }));
    EXPECT_EQ(a.base->pairing().pairedNotices().front().deviceId, idB);
    EXPECT_FALSE(a.base->pairing().pairedNotices().front().pending);
    // Another computer waits for the choice about its files.
    EXPECT_EQ(a.base->stack().transfer().holdReason(idB), QStringLiteral("awaiting_choice"));
    a.base->pairing().dismissPaired(idB);
    EXPECT_TRUE(a.base->pairing().pairedNotices().empty());
}

TEST_F(SyncBasePairing, TextInviteWaitsForTheCodeShownHere) {
    Desk a(clock);
    Desk b(clock);
    a.start();
    b.start();
    const QString idA = a.base->stack().identity().deviceId();
    const QString idB = b.base->stack().identity().deviceId();
    // The second argument asks for the text kind, which is what makes the pairing below return a
    // code.
    const QString text = a.base->pairing().nodePairing().invite({kLocal}, true).toUri();

    const Peer peer = test::waitFor(b.base->pairing().pairWithInvite(text));
    ASSERT_TRUE(peer.confirmCode);
    // The reader keeps the code under the inviting desk's id: b shows it, and it has to be typed
    // at a.
    EXPECT_EQ(b.base->pairing().readerCodes.at(idA), *peer.confirmCode);
    EXPECT_TRUE(b.base->pairing().awaitingCode(idA));
    ASSERT_EQ(a.base->pairing().pendingPairings().size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return !a.base->pairing().pairedNotices().empty(); }));
    EXPECT_TRUE(a.base->pairing().pairedNotices().back().pending);

    // The ids cross over here: the code is confirmed on a, the inviting side, under the id of b,
    // the desk that showed it.
    EXPECT_EQ(a.base->pairing().confirmPairing(idB, *peer.confirmCode), PairingConfirmResult::confirmed);
    ASSERT_EQ(a.base->pairing().pairedNotices().size(), 1u);  // the newer notice replaced the pending one
    EXPECT_FALSE(a.base->pairing().pairedNotices().front().pending);
    EXPECT_TRUE(a.base->stack().node().book().byId(idB));

    // The code watch asks again every 4 s and drops the code once it was typed.
    clock.advance(DevicePairing::kCodeWatchMs);
    // The clock only makes the watch due; its question to the other desk still needs the event
    // loop, so the result is polled.
    ASSERT_TRUE(spinUntil([&] { return b.base->pairing().readerCodes.empty(); }));
    EXPECT_FALSE(b.base->pairing().awaitingCode(idA));
}

TEST_F(SyncBasePairing, PausingDropsTheInviteAndRefusesPairing) {
    Desk a(clock);
    a.start();
    SyncBase& base = *a.base;
    // Without an invite the time left is zero, so callers need no separate check.
    EXPECT_EQ(base.pairing().inviteLeftMs(), 0);
    const QString invite = base.pairing().newInvite();
    EXPECT_EQ(base.pairing().invite(), invite);
    // Compares just the first ten characters, that is, how the link begins and not what it
    // carries.
    EXPECT_TRUE(invite.startsWith(base.pairing().inviteUri().left(10)));
    clock.advance(100'000);
    // 100,000 ms have passed and 500,000 are left, so an invite lives 600,000 ms.
    EXPECT_EQ(base.pairing().inviteLeftMs(), 500'000);
    clock.advance(600'000);
    // 700,000 ms have passed by now. The rest is held at 0 and does not become -100,000.
    EXPECT_EQ(base.pairing().inviteLeftMs(), 0);

    base.setPaused(true);
    EXPECT_FALSE(base.pairing().invite());
    EXPECT_EQ(base.pairing().inviteLeftMs(), 0);
    // The failure line is reached only if nothing is thrown. Catching by hand lets the test
    // compare the message as well as the type.
    try {
        base.pairing().newInvite();
        ADD_FAILURE() << "an invite while paused";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("同期を一時停止している間は招待を作らない"));
    }
    try {
        // The text is no invite at all, so getting the pause message shows that the pause is
        // checked before the text is read.
        test::waitFor(base.pairing().pairWithInvite(QStringLiteral("x")));
        ADD_FAILURE() << "pairing while paused";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("同期を一時停止している間はペアリングしない"));
    }
    base.setPaused(false);
    EXPECT_TRUE(base.pairing().invite());  // listening: a fresh invite
    // The clock has not moved since the resume, so a full life means a new invite and not the
    // expired one brought back.
    EXPECT_EQ(base.pairing().inviteLeftMs(), DevicePairing::kInviteLifeMs);
}

TEST_F(SyncBasePairing, NamesOfPeersAndThisDevice) {
    Desk a(clock);
    Desk other(clock);
    a.start();
    other.start();
    SyncBase& base = *a.base;
    Peer p = peerFor(*other.base, QStringLiteral("mobile"));
    // The language is shared by the whole process. It is kept here and set back after the loop, so
    // that later tests run in the language they expect.
    const bool english = isEnglish();
    struct Case {
        const char* what;
        std::optional<QString> name;
        QString platform;
        bool english;
        QString expected;
    } cases[] = {
        {"named", QStringLiteral("  Pixel  "), QStringLiteral("android"), false, QStringLiteral("Pixel")},
        {"blank, windows", QStringLiteral("  "), QStringLiteral("windows"), false, QStringLiteral("Windows")},
        {"mac", std::nullopt, QStringLiteral("macos"), true, QStringLiteral("Mac")},
        {"unknown, English", std::nullopt, QStringLiteral("linux"), true, QStringLiteral("the other PC")},
        {"unknown, Japanese", std::nullopt, QStringLiteral("linux"), false, QStringLiteral("相手のパソコン")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.pairedName = c.name;
        p.platform = c.platform;
        // Saving under the same device id replaces the entry, so each case sees just its own name
        // and platform.
        base.stack().node().book().save(p);
        setEnglish(c.english);
        EXPECT_EQ(base.pairing().peerNameFor(p.deviceId), c.expected);
    }
    setEnglish(english);

    base.pairing().setDeviceName(QStringLiteral(" Studio "));
    EXPECT_EQ(base.pairing().deviceName(), QStringLiteral("Studio"));  // the store keeps names trimmed
    base.pairing().setDeviceName(QStringLiteral("   "));
    EXPECT_EQ(base.pairing().deviceName(), QString());
}

TEST_F(SyncBasePairing, TablePeerIsTheChosenOrTheLatestSyncedPhone) {
    Desk a(clock);
    Desk p1(clock);
    Desk p2(clock);
    a.start();
    p1.start();
    p2.start();
    SyncBase& base = *a.base;
    EXPECT_FALSE(base.pairing().tablePeer());
    const QString id1 = p1.base->stack().identity().deviceId();
    const QString id2 = p2.base->stack().identity().deviceId();
    base.stack().node().book().save(peerFor(*p1.base, QStringLiteral("mobile")));
    base.stack().node().book().save(peerFor(*p2.base, QStringLiteral("mobile")));
    // Which desk gets the smaller id is not known beforehand, so the rest of the test speaks of
    // first and second instead of p1 and p2.
    const QString first = std::min(id1, id2);  // the book's order
    const QString second = std::max(id1, id2);
    EXPECT_EQ(base.pairing().phones().size(), 2u);
    EXPECT_EQ(base.pairing().tablePeer()->deviceId, first);  // neither synced: the earlier one
    // Only the second phone gets a sync time, so it wins although it comes later in the book.
    base.activity().statsOf(second).lastSync = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    EXPECT_EQ(base.pairing().tablePeer()->deviceId, second);
    // An explicit choice beats the later sync time.
    base.pairing().setTablePeer(first);
    EXPECT_EQ(base.pairing().tablePeer()->deviceId, first);
    // This id is not in the book, so the choice is passed over and the latest synced phone is
    // taken again.
    base.pairing().setTablePeer(QStringLiteral("gone"));
    EXPECT_EQ(base.pairing().tablePeer()->deviceId, second);
}

}  // namespace
}  // namespace orlun
