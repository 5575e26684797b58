/*
 * Drives a sync base through its life on a manual clock: start, stop, a restart on the same data
 * folder, and destruction while a start or a round is still waiting. A restart stops the desk,
 * builds a new base over the same folder and starts it, which tells what the store keeps from what
 * was only in memory. Peers are put straight into the peer book, and a stored answer about a
 * computer's files keeps it from being held as undecided. The last tests call the gate and the
 * rounds directly and read the holds, session marks and statistics they leave behind.
 */
#include "base_fixture.h"
#include "../node/scripted_tls_server.h"
#include "core/async.h"
#include "sync/base/desktop_gate.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_transfer.h"

#include <QFile>
#include <QSslSocket>
#include <QSysInfo>
#include <QThreadPool>
#include <QFileInfo>

namespace orlun {
namespace {

using test::Desk;
using test::peerFor;

// Holds just the clock. Each test builds its own desks on it, so periodic rounds and lingering
// marks move only when a test advances the time.
class SyncBaseTest : public ::testing::Test {
protected:
    ManualClock clock;
};

TEST_F(SyncBaseTest, StartBuildsTheStackAndStopTakesItDown) {
    Desk desk(clock);
    SyncBase& base = *desk.base;
    EXPECT_FALSE(base.stack().started);
    EXPECT_FALSE(base.stack().listening);
    // Before the start there is no store to hand out, and asking for it throws. After a stop it
    // can still be reached, but is closed.
    EXPECT_THROW(base.stack().store(), StateError);
    int notes = 0;
    QObject::connect(&base, &SyncBase::changed, [&] { ++notes; });

    desk.start();
    EXPECT_TRUE(base.stack().started);
    EXPECT_TRUE(base.stack().listening);
    ASSERT_TRUE(base.startState().port);
    EXPECT_TRUE(base.stack().node().isListening());
    EXPECT_TRUE(QFileInfo::exists(desk.dataDir() + QStringLiteral("/sync.db")));
    EXPECT_EQ(base.stack().receiveDir, desk.dir.filePath(QStringLiteral("Received")));
    EXPECT_FALSE(base.startState().renewal);  // the very first run
    // A first run replaces no earlier device, so the key that a renewal sets stays absent.
    EXPECT_FALSE(base.stack().store().localGet(QStringLiteral("app.plhold")));
    // At least one, because the number of notifications during a start is not part of the
    // contract.
    EXPECT_GE(notes, 1);
    // Advertised once listening, with the service's TXT.
    ASSERT_EQ(desk.host.calls, QStringList{QStringLiteral("advertise")});
    const QVariantMap ad = desk.host.lastAdvertise;
    EXPECT_EQ(ad.value("type").toString(), QStringLiteral("_orlun._tcp."));
    EXPECT_EQ(ad.value("name").toString(), base.stack().identity().deviceId());
    // The advertised port has to be the one the node really listens on, or other devices would
    // connect to nowhere.
    EXPECT_EQ(ad.value("port").toInt(), int(*base.startState().port));
    const QVariantMap txt = ad.value("txt").toMap();
    EXPECT_EQ(txt.value("id").toString(), base.stack().identity().deviceId());
    EXPECT_EQ(txt.value("v").toString(), QStringLiteral("1"));
    EXPECT_EQ(txt.value("l").toString(), QStringLiteral("3"));
    EXPECT_EQ(txt.value("m").toString(), QStringLiteral("3"));

    // A sync base starts once.
    EXPECT_THROW(test::waitFor(base.start()), StateError);

    // The stack's parts can still be asked after the stop, which is how the checks below see that
    // each of them was closed.
    desk.stop();
    EXPECT_FALSE(base.stack().started);
    EXPECT_FALSE(base.stack().node().isListening());
    EXPECT_FALSE(base.stack().store().isOpen());
    EXPECT_TRUE(base.stack().transfer().isClosed());
    EXPECT_EQ(desk.host.calls, (QStringList{QStringLiteral("advertise"), QStringLiteral("stop")}));
    // Timers of the stopped base do nothing: no round, no notification.
    notes = 0;
    // Three whole periods, so a round timer that survived the stop would have fired by now.
    clock.advance(DesktopRounds::kRoundPeriodMs * 3);
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(base.rounds().running());
    desk.stop();  // a second stop does nothing
    EXPECT_EQ(desk.host.calls.size(), 2);
}

// Each case builds two bases in turn over one data folder. The first has to ask for the name and
// store it; the second has to find it there.
TEST_F(SyncBaseTest, TheDeviceIsNamedByTheHostsNameSourceOnce) {
    struct Case {
        const char* what;
        QString answer;
        QString stored;
    };
    // The first answer loses its surrounding spaces. The second is empty once trimmed, so the
    // machine's host name is stored instead.
    const std::vector<Case> cases = {
        {"the host's pretty name, trimmed", QStringLiteral("  Studio PC "), QStringLiteral("Studio PC")},
        {"a blank answer", QStringLiteral("   "), QSysInfo::machineHostName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk desk(clock);
        int asked = 0;
        SyncBaseOptions options;
        options.clock = &clock;
        options.dataDir = desk.dataDir();
        options.bind = QHostAddress::LocalHost;
        // With port 0 the system picks a free port, so desks in the same process do not collide.
        options.port = 0;
        // The answer is captured by value and the counter by reference, so one source can serve
        // both bases while the calls are counted together. A coroutine lambda reads its captures
        // from the closure, which has to outlive the call.
        const auto source = [&asked, answer = c.answer]() -> QCoro::Task<QString> {
            ++asked;
            co_return answer;
        };
        desk.base = std::make_unique<SyncBase>(desk.bonjour, nullptr, nullptr, source, options);
        desk.start();
        EXPECT_EQ(desk.base->pairing().deviceName(), c.stored);
        desk.stop();
        // A store that names the device keeps its name: the host is not asked again.
        desk.base = std::make_unique<SyncBase>(desk.bonjour, nullptr, nullptr, source, options);
        desk.start();
        EXPECT_EQ(desk.base->pairing().deviceName(), c.stored);
        // Still one after two starts, so the second base took the name from the store.
        EXPECT_EQ(asked, 1);
    }
    // The name source is no optional hook.
    Desk desk(clock);
    // An empty source is refused as soon as the base is built, not later when the name is needed.
    EXPECT_THROW(SyncBase(desk.bonjour, nullptr, nullptr, SyncBase::DeviceNameSource{}), ArgumentError);
}

// The host refuses to advertise, yet the base starts and listens all the same: advertising is an
// extra, not a condition.
TEST_F(SyncBaseTest, RefusedAdvertisingDoesNotStopTheStart) {
    Desk desk(clock);
    desk.host.answer = false;
    desk.start();
    EXPECT_TRUE(desk.base->stack().started);
    EXPECT_TRUE(desk.base->stack().node().isListening());
}

TEST_F(SyncBaseTest, ABaseThatGoesWhileStartingIsNotTouchedAgain) {
    // The program quits while the start waits for its database backup in a worker: once the
    // backup is done the start ends without using the base that is gone.
    Desk desk(clock);
    startDetached(desk.base->start());
    // No events have run since the start began, so it is still waiting for the worker when its
    // base is destroyed.
    desk.base.reset();
    // Makes sure that the worker is done, so that the start is ready to resume in the event loop
    // below, after the base has gone.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Without a database file the start cannot have gone on to open the store after its wait.
    EXPECT_FALSE(QFileInfo::exists(desk.dataDir() + QStringLiteral("/sync.db")));
}

TEST_F(SyncBaseTest, ABaseThatGoesDuringARoundIsNotTouchedAgain) {
    // A paired computer whose address accepts connections and never answers: the round waits
    // for it. The program quits meanwhile; when the wait ends, the round ends without the base.
    IdGen ids;
    // The server uses the same identity that is saved as the peer below, so that its certificate
    // is the one the desk expects.
    const DeviceIdentity silentPeer = DeviceIdentity::generate(ids.uuid());
    test::ScriptedTlsServer server(silentPeer, [](const QByteArray&) { return QByteArray(); });
    server.silent = true;
    Desk desk(clock);
    desk.start();
    Peer peer;
    peer.deviceId = silentPeer.deviceId();
    peer.cert = silentPeer.cert();
    peer.role = QStringLiteral("base");
    peer.platform = QStringLiteral("linux");
    peer.pairedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    peer.lastHost = QStringLiteral("127.0.0.1");
    peer.lastPort = int(server.port());
    peer.scanned = true;
    desk.base->stack().node().book().save(peer);
    // With an answer stored, the computer is not held as undecided when the round reaches it.
    desk.base->stack().store().localSet(QStringLiteral("win.basechosen.") + peer.deviceId, QStringLiteral("0"));

    startDetached(desk.base->rounds().syncBasesNow());
    // Waits for the connection, so that the base is destroyed while the round really hangs on the
    // silent peer and not before it got there.
    ASSERT_TRUE(test::spinUntil([&] { return server.connections > 0; }));
    ASSERT_TRUE(desk.base->rounds().running());
    desk.base.reset();
    // The peer's connections close: the round's wait fails and the round goes on from there.
    for (QSslSocket* socket : server.findChildren<QSslSocket*>()) socket->abort();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Nothing is left to compare. The test passes if the round could run to its end without a
    // crash.
    SUCCEED();
}

// A reset is carried out in two steps: the running base only writes a marker and asks for a
// restart, and the next start over the same folder makes the new identity.
TEST_F(SyncBaseTest, RenewMarkerMakesAFreshDevice) {
    Desk desk(clock);
    desk.start();
    const QString first = desk.base->stack().identity().deviceId();
    // A peer shows that our data was reset: the marker is written, a restart asked for.
    QMetaObject::invokeMethod(&desk.base->stack().node(), "onSelfReset", Q_ARG(QString, QStringLiteral("x")));
    EXPECT_TRUE(desk.base->startState().restartNeeded);
    const QString marker = desk.dataDir() + QStringLiteral("/renew_requested");
    EXPECT_TRUE(QFileInfo::exists(marker));
    desk.stop();

    desk.make(clock);
    desk.start();
    EXPECT_NE(desk.base->stack().identity().deviceId(), first);
    // Has to hold a value before the next line reads it; a first run leaves it empty.
    ASSERT_TRUE(desk.base->startState().renewal);
    EXPECT_EQ(*desk.base->startState().renewal, DeviceRenewal::requested);
    EXPECT_EQ(desk.base->stack().store().localGet(QStringLiteral("app.plhold")), QStringLiteral("requested"));
    // The marker is used up by the start. If it stayed, the next start would renew the device once
    // more.
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// Covers a computer that finished its first sync before the question about its files was stored.
// Such a peer has no answer yet, and the migration has to supply one.
TEST_F(SyncBaseTest, MigrationsResolveOldBaseChoicesOnce) {
    Desk other(clock);
    other.start();
    Desk desk(clock);
    desk.start();
    SyncStore& store = desk.base->stack().store();
    Peer done = peerFor(*other.base);
    done.initialSyncDone = true;
    desk.base->stack().node().book().save(done);
    // Writing no value removes the key. Without the two markers the store looks as if the
    // migrations had not run yet.
    store.localSet(QStringLiteral("win.basechosen-migrated"), std::nullopt);
    store.localSet(QStringLiteral("win.basechosen-old-resolved"), std::nullopt);
    desk.stop();

    desk.make(clock, [](SyncBaseOptions& options) { options.mirrorPeerBases = true; });
    desk.start();
    const QString id = other.base->stack().identity().deviceId();
    // The finished first sync is turned into the answer "1", as if the user had chosen to keep
    // that computer's files.
    EXPECT_EQ(desk.base->stack().store().localGet(QStringLiteral("win.basechosen.") + id), QStringLiteral("1"));
    EXPECT_EQ(desk.base->stack().store().localGet(QStringLiteral("win.basechosen-migrated")), QStringLiteral("1"));
    EXPECT_EQ(desk.base->stack().store().localGet(QStringLiteral("win.basechosen-old-resolved")), QStringLiteral("1"));
    EXPECT_TRUE(desk.base->pairing().keepsFilesOf(id));
    // With mirroring switched on, the answer also makes the peer a source to mirror from.
    EXPECT_EQ(desk.base->stack().transfer().mirrorFrom(), std::set<QString>{id});
    // Once only: a later answer stays.
    desk.base->stack().store().localSet(QStringLiteral("win.basechosen.") + id, QStringLiteral("0"));
    desk.stop();
    desk.make(clock, [](SyncBaseOptions& options) { options.mirrorPeerBases = true; });
    desk.start();
    // The markers from the restart before are still in the store, so the migration leaves the
    // changed answer alone.
    EXPECT_EQ(desk.base->stack().store().localGet(QStringLiteral("win.basechosen.") + id), QStringLiteral("0"));
    EXPECT_TRUE(desk.base->stack().transfer().mirrorFrom().empty());
}

TEST_F(SyncBaseTest, GateHoldsAndAsksForTheFirstFullTransfer) {
    Desk other(clock);
    other.start();
    Desk desk(clock);
    desk.start();
    SyncBase& base = *desk.base;
    const QString id = other.base->stack().identity().deviceId();
    Peer computer = peerFor(*other.base);
    // Without an address no periodic round can reach this computer while the test moves the clock.
    computer.lastHost.reset();
    base.stack().node().book().save(computer);
    Peer phone = computer;
    phone.role = QStringLiteral("mobile");

    struct Case {
        const char* name;
        Peer peer;
        bool paused;
        std::optional<QString> hold;
        bool full;
    };
    Peer synced = computer;
    synced.initialSyncDone = true;
    // A phone is not asked for a choice, a computer without an answer is held, and a pause holds
    // phones too. The first full transfer is asked for until the peer's first sync is done,
    // whether or not it is held.
    const std::vector<Case> cases{
        {"phone", phone, false, std::nullopt, true},
        {"computer without a choice", computer, false, QStringLiteral("awaiting_choice"), true},
        {"paused", phone, true, QStringLiteral("paused"), true},
        {"first sync done", synced, true, QStringLiteral("paused"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base.stack().node().book().save(c.peer);
        // Clears the hold of the case before, which would otherwise still be there for a peer with
        // the same id.
        base.stack().transfer().releasePeer(id);
        base.stack().paused = c.paused;
        const GateDecision d = base.stack().gate().onBegin(c.peer, BeginRequest{QStringLiteral("s1")});
        // A held peer may still open a session; the hold applies to the transfer, not to the
        // exchange.
        EXPECT_TRUE(d.allowed);
        EXPECT_EQ(d.initialFullTransfer, c.full);
        EXPECT_EQ(base.stack().transfer().holdReason(id), c.hold);
        EXPECT_EQ(base.sessions().exchangingSide(id), QStringLiteral("server"));
    }
    // The gate does not hold again with the same reason (the hold keeps its time).
    base.stack().paused = true;
    base.stack().transfer().holdPeer(id, QStringLiteral("paused"));
    const auto heldAt = base.stack().transfer().holdReason(id);
    clock.advance(1000);
    base.stack().gate().onBegin(computer, BeginRequest{QStringLiteral("s2")});
    EXPECT_EQ(base.stack().transfer().holdReason(id), heldAt);
    base.stack().paused = false;

    // Exchange marks linger 10 s; a newer session's mark survives the older timer.
    base.stack().gate().onExchangeDone(computer, false);
    clock.advance(5000);
    base.stack().gate().onBegin(computer, BeginRequest{QStringLiteral("s3")});
    clock.advance(6000);
    EXPECT_EQ(base.sessions().exchangingSide(id), QStringLiteral("server"));
    base.stack().gate().onExchangeDone(computer, false);
    clock.advance(PeerSessions::kMarkLingerMs);
    EXPECT_FALSE(base.sessions().exchangingSide(id));

    // Connected while seen within 120 s.
    base.stack().gate().onExchangeDone(computer, false);
    clock.advance(119'000);
    EXPECT_TRUE(base.sessions().isConnected(id));
    // A pause on this desk makes the peer count as not connected although it was seen recently;
    // lifting it brings the state back without a new contact.
    base.stack().paused = true;
    EXPECT_FALSE(base.sessions().isConnected(id));
    base.stack().paused = false;
    // Together with the 119 s before, this is exactly 120 s since the peer was seen, and the limit
    // itself no longer counts as connected.
    clock.advance(1000);
    EXPECT_FALSE(base.sessions().isConnected(id));
    EXPECT_FALSE(base.sessions().isConnected(QStringLiteral("never-seen")));
    // Statistics are saved with the session.
    const auto saved = base.stack().store().localGet(QStringLiteral("win.stats.") + id);
    ASSERT_TRUE(saved);
    // The last sync is null because each exchange above was reported with false, while the time of
    // the last contact is saved all the same.
    EXPECT_TRUE(saved->startsWith(QStringLiteral("{\"lastSync\":null,\"lastSeen\":\"")));
}

TEST_F(SyncBaseTest, TwoDesktopsRunARoundAndRecordStatistics) {
    Desk a(clock);
    Desk b(clock);
    a.start();
    b.start();
    const QString idA = a.base->stack().identity().deviceId();
    const QString idB = b.base->stack().identity().deviceId();
    a.base->stack().node().book().save(peerFor(*b.base));
    b.base->stack().node().book().save(peerFor(*a.base));
    int ran = 0;
    // Takes the place of the transfer and counts its runs, so the test can tell a full round from
    // one that ended earlier.
    a.transferStep = [&](PeerHttp&, QString peerId, SyncControl&) -> QCoro::Task<> {
        EXPECT_EQ(peerId, idB);
        ++ran;
        co_return;
    };
    // Both have chosen about the other's files, so neither holds the other.
    a.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idB, QStringLiteral("1"));
    b.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idA, QStringLiteral("0"));

    test::waitFor(a.base->rounds().syncBasesNow());
    EXPECT_FALSE(a.base->rounds().running());
    EXPECT_TRUE(a.base->activity().peerErrors().empty()) << a.base->activity().peerErrors().begin()->second.toStdString();
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(a.base->activity().stats().contains(idB));
    EXPECT_TRUE(a.base->activity().stats().at(idB).lastSync);
    EXPECT_TRUE(a.base->sessions().isConnected(idB));
    // The other side records the session that ended well.
    ASSERT_TRUE(test::spinUntil([&] {
        // Asks whether the entry exists first, since at() throws for a peer without statistics.
        return b.base->activity().stats().contains(idA) && b.base->activity().stats().at(idA).lastSync.has_value();
    }));
    // Both saved them.
    EXPECT_TRUE(a.base->stack().store().localGet(QStringLiteral("win.stats.") + idB));
    EXPECT_TRUE(b.base->stack().store().localGet(QStringLiteral("win.stats.") + idA));

    // A peer with no known host ends with "network"; paused sync runs no round.
    Peer lost = peerFor(*b.base);
    lost.lastHost.reset();
    a.base->stack().node().book().save(lost);
    test::waitFor(a.base->rounds().syncBasesNow());
    EXPECT_EQ(a.base->activity().peerErrors().at(idB), QStringLiteral("network"));
    // The address is put back, so the pause set next is the one thing that keeps the round from
    // running.
    a.base->stack().node().book().save(peerFor(*b.base));
    a.base->stack().paused = true;
    test::waitFor(a.base->rounds().syncBasesNow());
    // A round that ran would have reached the peer and replaced this error; the old one still
    // being here shows that none did.
    EXPECT_EQ(a.base->activity().peerErrors().at(idB), QStringLiteral("network"));
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace orlun
