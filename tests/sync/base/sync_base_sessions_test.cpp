// Two desktops on loopback move songs in a round: the runs, finish orders, statistics,
// deliveries and received copies each side reports, and a peer that paused this desk's run;
// unpairing ends the peer's session and round and forgets everything kept about it.
#include "base_fixture.h"
#include "fingerprint/audio_fingerprint.h"
#include "library/track.h"
#include "sync/base/library_indexer.h"
#include "sync/node/peer_book.h"
#include "sync/node/server_events.h"
#include "sync/transport/sync_control.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/store/store_types.h"
#include "sync/store/track_info.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"
#include "sync/transfer/local_file_record.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>

namespace orlun {
namespace {

using test::Desk;
using test::peerFor;
using test::spinUntil;

// Makes a different song from one fixture by cutting 417 bytes off its end for each variant:
// variant 1 loses 417 bytes and variant 2 loses 834. The hashes then differ, so the desks treat
// the results as separate tracks.
QByteArray songBytes(int variant) {
    QFile f(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/cbr-noheader.mp3"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray audio = f.readAll();
    audio.truncate(audio.size() - 417 * variant);  // fewer frames: other audio
    return audio;
}

// Fills in the path alone, because the lookups under test start from a track's path and find the
// sync id from it.
Track trackAt(const QString& path) {
    Track t;
    t.path = path;
    return t;
}

// Gives every test the same helpers for desks, songs and pairing. Time stands still unless a test
// advances the clock, so waits, timeouts and lingering marks end exactly where the test says.
class SyncBaseSessions : public ::testing::Test {
protected:
    // Both desks of a test are built on this one clock, so a single advance moves the waits of
    // both sides together.
    ManualClock clock{1'700'000'000'000};

    // An own song of the desk: its file, its sync track, its file record and its index entry.
    QString ownSong(Desk& desk, const QString& name, int variant) {
        const QString path = desk.dir.filePath(QStringLiteral("Music/") + name + QStringLiteral(".mp3"));
        // Opening a file for writing does not create its folder, so the Music folder has to exist
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(songBytes(variant));
        // The hashing below opens the file by its path, so the buffered bytes must have reached
        // the disk by then.
        f.close();
        // Hash and size are taken from the written file, so the track and the file record agree
        // with what is on the disk and with each other.
        const TrackHashes h = hashTrackFileSync(path);
        sync::TrackInfo info;
        info.audioHash = h.audioHash;
        info.fileHash = h.fileHash;
        info.size = h.size;
        info.format = QStringLiteral("mp3");
        info.title = name;
        // The store hands out the id here. The file record and the path index below must use the
        // same one, or a lookup by path would lead to another song than the record.
        const QString id = desk.base->stack().store().songs().addTrack(info);
        desk.base->stack().files().registerOwned(id, path, h.fileHash, h.size);
        // Entered by hand in place of an indexing pass. Own files are found by path through this
        // index, not through their file records.
        desk.base->library().indexer().pathIndex[path] = id;
        return id;
    }

    // Each desk saves the other in its own peer book, since a session needs both sides to know
    // each other. Callers start both desks first, because the books belong to the started stacks.
    static void pairBoth(Desk& a, Desk& b) {
        a.base->stack().node().book().save(peerFor(*b.base));
        b.base->stack().node().book().save(peerFor(*a.base));
    }
    // Both started and paired, neither keeping the other's files (rounds skip songs).
    static void startPairedKeepingNoFiles(Desk& a, Desk& b) {
        a.start();
        b.start();
        pairBoth(a, b);
        const QString idA = a.base->stack().identity().deviceId();
        const QString idB = b.base->stack().identity().deviceId();
        // The key ends with the other desk's id, so the two ids cross over. "0" is the stored form
        // of "do not keep its files" and "1" of "keep them"; without an answer the computer is
        // held as awaiting a choice.
        a.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idB, QStringLiteral("0"));
        b.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idA, QStringLiteral("0"));
    }
};

// Desk b owns two songs and desk a fetches them. Desk a leaves the question about b's files open
// at first, so that answering it is what sets off the round; afterwards both sides' reports of the
// same transfer are compared.
TEST_F(SyncBaseSessions, TwoDesktopsMoveSongsAndReportFinishOrders) {
    Desk a(clock);
    Desk b(clock);
    a.start();
    b.start();
    const QString idA = a.base->stack().identity().deviceId();
    const QString idB = b.base->stack().identity().deviceId();
    pairBoth(a, b);
    // The variants differ so that two separate songs have to move; the same audio twice would
    // carry one hash.
    const QString s1 = ownSong(b, QStringLiteral("one"), 1);
    const QString s2 = ownSong(b, QStringLiteral("two"), 2);
    const QString pathOne = b.dir.filePath(QStringLiteral("Music/one.mp3"));
    // Runs the real file transfer inside a's round, over the client and control that the round
    // hands in. Desk b gets no step of its own, as it takes part as the server.
    a.transferStep = [&a](PeerHttp& client, QString, SyncControl& control) -> QCoro::Task<> {
        auto run = a.base->stack().transfer().run(client, control);
        co_await std::move(run);
    };
    // Desk b answers in advance that it keeps none of a's files, which leaves a's own question as
    // the one still open.
    b.base->stack().store().localSet(QStringLiteral("win.basechosen.") + idA, QStringLiteral("0"));
    EXPECT_TRUE(a.base->pairing().needsBaseChoice(idB));
    // Each received song asks for a library reload (the receive folder may not be watched);
    // the sender changes no file.
    QStringList changedA;
    QStringList changedB;
    a.fileChanged = [&changedA](const QString& path) { changedA << path; };
    b.fileChanged = [&changedB](const QString& path) { changedB << path; };

    // Choosing to keep the other computer's files ends the hold and runs a round at once.
    a.base->pairing().chooseBaseFiles(idB, true);
    // The answer is stored and the hold is gone as soon as the call returns, before the round has
    // had a chance to run.
    EXPECT_EQ(a.base->stack().store().localGet(QStringLiteral("win.basechosen.") + idB), QStringLiteral("1"));
    EXPECT_FALSE(a.base->stack().transfer().holdReason(idB));
    // Asking for a run as well matters: the round may not have begun yet, and then "not running"
    // would already be true.
    ASSERT_TRUE(spinUntil([&] { return a.base->sessions().runOf(idB) && !a.base->rounds().running(); }));
    // The text after the check is built only when the check fails, that is, when there is at least
    // one error, so begin() is not read on an empty map.
    EXPECT_TRUE(a.base->activity().peerErrors().empty()) << a.base->activity().peerErrors().begin()->second.toStdString();

    const TransferRun* run = a.base->sessions().runOf(idB);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->side, QStringLiteral("client"));
    EXPECT_FALSE(run->busy());
    EXPECT_EQ(run->count(QStringLiteral("down")), std::make_pair(2, 2));
    const auto done = run->finished(RunItemState::done);
    ASSERT_EQ(done.size(), 2u);
    // Finished items come newest first, so the order numbers fall from 2 to 1.
    EXPECT_EQ(done[0].order, 2);
    EXPECT_EQ(done[1].order, 1);
    // Which of the two songs arrives first is not fixed, so the ids are compared as a set.
    EXPECT_EQ(std::set<QString>({done[0].trackId, done[1].trackId}), std::set<QString>({s1, s2}));
    // The same object is expected, not an equal copy: a finished run still counts as live while
    // the clock has not moved.
    EXPECT_EQ(a.base->sessions().liveRun(idB), run);
    EXPECT_EQ(a.base->activity().stats().at(idB).lastReceived, 2);
    // One entry per received song, and it names the receive folder rather than the file: two songs
    // give the folder twice.
    EXPECT_EQ(changedA, QStringList({a.base->stack().receiveDir, a.base->stack().receiveDir}));
    EXPECT_TRUE(changedB.isEmpty());
    EXPECT_GT(a.base->activity().stats().at(idB).lastReceivedBytes, 0);

    // The copies here are known by their paths; nothing moves any more.
    const auto copy = a.base->stack().files().record(s1);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->owned);
    const Track received = trackAt(copy->path);
    // The copy keeps the sender's track id, so the path on this desk leads to the id that was
    // given out on the other.
    EXPECT_EQ(a.base->selections().syncIdOf(received), s1);
    EXPECT_FALSE(a.base->sessions().transferPct(received, idB));
    EXPECT_FALSE(a.base->sessions().isTransferring(received));
    EXPECT_FALSE(a.base->sessions().lastFailure(received, idB));
    // Received copies count as sendable too, although this desk does not own them.
    EXPECT_EQ(a.base->selections().sendableIds(), QSet<QString>({s1, s2}));
    EXPECT_FALSE(a.base->selections().keepsHere(received));  // received copies have no keep-here state
    bool idle = false;
    // The coroutine gets what it needs as parameters, which are kept in its frame. The lambda
    // itself is a temporary that is gone after this statement, so captures would dangle once the
    // coroutine resumes.
    startDetached([](SyncBase* base, Track t, bool* out) -> QCoro::Task<> {
        auto wait = base->sessions().waitTransfersIdle({t});
        *out = co_await std::move(wait);
    }(a.base.get(), received, &idle));
    // The clock is not advanced here: with nothing moving, the wait has to answer true without a
    // poll interval passing.
    ASSERT_TRUE(spinUntil([&] { return idle; }));

    // The sender ran the same songs up as a server run and counts them delivered.
    ASSERT_TRUE(spinUntil([&] {
        // The sender's run is filled in as its own events arrive, so it may be absent or busy for
        // a while; the null check comes before any use of it.
        const TransferRun* up = b.base->sessions().runOf(idA);
        return up && !up->busy() && up->count(QStringLiteral("up")).first == 2;
    }));
    const TransferRun* up = b.base->sessions().runOf(idA);
    EXPECT_EQ(up->side, QStringLiteral("server"));
    EXPECT_EQ(up->finished(RunItemState::done).front().order, 2);
    EXPECT_TRUE(b.base->selections().deliveredTo(trackAt(pathOne), idA));
    // The deliveries are also written to the store under the receiver's id, where they outlast the
    // run.
    EXPECT_TRUE(b.base->stack().store().localGet(QStringLiteral("delivered.") + idA)->contains(s1));
    EXPECT_EQ(b.base->activity().stats().at(idA).lastSent, 2);

    // A finished client run stays on the screen for 60 s after its last event. (The
    // periodic rounds that start meanwhile find no host and end at once.)
    Peer away = peerFor(*b.base);
    // Both books lose the address before the clock moves. Otherwise a periodic round set off by
    // the advance could reach the other desk and exchange with it again.
    away.lastHost.reset();
    a.base->stack().node().book().save(away);
    away = peerFor(*a.base);
    away.lastHost.reset();
    b.base->stack().node().book().save(away);
    // The clock has stood still since the last event, so this lands exactly on the limit. The run
    // is already gone from the live view at that point, not one millisecond later.
    clock.advance(TransferRun::kLiveMs);
    EXPECT_FALSE(a.base->sessions().liveRun(idB));
    ASSERT_TRUE(spinUntil([&] { return !a.base->rounds().running() && !b.base->rounds().running(); }));
    // The run itself is kept after it has left the live view; it just cannot be cancelled any
    // more.
    EXPECT_TRUE(a.base->sessions().runOf(idB));
    EXPECT_FALSE(a.base->sessions().canCancel(idB));
}

// Desk b runs the round as the client and is stopped in the middle of it, so desk a holds an open
// server session when it unpairs. Everything kept under b's id, in memory and in the store, has to
// go with that one call.
TEST_F(SyncBaseSessions, UnpairEndsThePeersSessionAndForgetsEveryKey) {
    Desk a(clock);
    Desk b(clock);
    startPairedKeepingNoFiles(a, b);
    const QString idB = b.base->stack().identity().deviceId();

    // The peer's round with this desk stops in its transfer step (its session is open here).
    bool inTransfer = false;
    b.transferStep = [&](PeerHttp&, QString, SyncControl& control) -> QCoro::Task<> {
        inTransfer = true;
        // The guarded wait ends when the clock has moved 5 s or when the round is cancelled,
        // whichever comes first. Until then the session stays open on the other desk.
        auto wait = control.guard(sleepFor(clock, 5'000));
        co_await std::move(wait);
    };
    std::vector<ServerSessionEvent> sessions;
    // Collects the session events in the order they come, so that the last entry is the newest
    // one.
    QObject::connect(&a.base->stack().node(), &SyncNode::serverSessions,
                     [&](const ServerSessionEvent& e) { sessions.push_back(e); });
    // Started without waiting for it, because the round must still be open while the test acts on
    // the other desk.
    startDetached(b.base->rounds().syncBasesNow());
    ASSERT_TRUE(spinUntil([&] { return inTransfer; }));
    ASSERT_TRUE(a.base->stack().node().activeServerSessionOf(idB));
    EXPECT_TRUE(a.base->sessions().canCancel(idB));

    SyncStore& store = a.base->stack().store();
    // The prefixes of what is stored per peer. A new kind of record that ends with a peer's id
    // belongs in this list, or nothing checks here that unpairing removes it.
    const QStringList keys{QStringLiteral("win.stats."), QStringLiteral("delivered."), QStringLiteral("xferfail."),
                           QStringLiteral("win.basechosen."), QStringLiteral("lacking."), QStringLiteral("has.")};
    // Four of the six keys are written by hand. The choice was stored while pairing, and the
    // statistics come from the session that is open now.
    store.localSet(QStringLiteral("delivered.") + idB, QStringLiteral("{\"x\":\"\"}"));
    store.localSet(QStringLiteral("xferfail.") + idB, QStringLiteral("{\"x\":\"network\"}"));
    store.localSet(QStringLiteral("lacking.") + idB, QStringLiteral("[\"x\"]"));
    store.localSet(QStringLiteral("has.") + idB, QStringLiteral("[\"x\"]"));
    // Shows that each key is really there beforehand; without this the same loop after unpairing
    // could pass on keys that never existed.
    for (const QString& key : keys) ASSERT_TRUE(store.localGet(key + idB)) << key.toStdString();
    a.base->pairing().readerCodes[idB] = QStringLiteral("123456");

    // No events are processed between this call and the clock's next move, so all checks up to
    // there hold only if unpairing does its work within the call.
    a.base->pairing().unpair(idB);
    // Its session ended at once, not after an hour.
    EXPECT_FALSE(a.base->stack().node().activeServerSessionOf(idB));
    ASSERT_FALSE(sessions.empty());
    // The newest event carries the reason, which tells this end apart from a session that finished
    // or ran out of time.
    EXPECT_EQ(sessions.back().kind, ServerSessionKind::ended);
    EXPECT_EQ(sessions.back().reason, QStringLiteral("unpaired"));
    EXPECT_FALSE(a.base->stack().node().book().byId(idB));
    for (const QString& key : keys) EXPECT_FALSE(store.localGet(key + idB)) << key.toStdString();
    EXPECT_FALSE(a.base->activity().stats().contains(idB));
    EXPECT_FALSE(a.base->sessions().exchangingSide(idB));
    EXPECT_FALSE(a.base->sessions().canCancel(idB));
    EXPECT_FALSE(a.base->sessions().runOf(idB));
    EXPECT_FALSE(a.base->pairing().readerCodes.contains(idB));
    // The user ended this on purpose, so no note about a cancelled sync is left to show.
    EXPECT_TRUE(a.base->activity().cancelledNotes().isEmpty());

    // The peer's round cannot finish here any more, and nothing about it comes back.
    clock.advance(5'000);
    // The advance ended b's wait of 5 s, and its round now goes on against a desk that no longer
    // knows it. The checks below make sure that this late end does not write the statistics anew.
    ASSERT_TRUE(spinUntil([&] { return !b.base->rounds().running(); }));
    EXPECT_FALSE(store.localGet(QStringLiteral("win.stats.") + idB));
    EXPECT_FALSE(a.base->activity().stats().contains(idB));
}

// The other direction: desk a is the client here, so unpairing has to cancel its own running round
// instead of closing a session that the peer opened.
TEST_F(SyncBaseSessions, UnpairCancelsThisDesksRoundWithThePeer) {
    Desk a(clock);
    Desk b(clock);
    startPairedKeepingNoFiles(a, b);
    const QString idB = b.base->stack().identity().deviceId();
    bool inTransfer = false;
    a.transferStep = [&](PeerHttp&, QString, SyncControl& control) -> QCoro::Task<> {
        inTransfer = true;
        // The clock stands still until the very end, so this wait can end early only through the
        // guard, when the round is cancelled.
        auto wait = control.guard(sleepFor(clock, 10'000));
        co_await std::move(wait);
    };
    startDetached(a.base->rounds().syncBasesNow());
    ASSERT_TRUE(spinUntil([&] { return inTransfer; }));
    EXPECT_EQ(a.base->sessions().exchangingSide(idB), QStringLiteral("client"));

    a.base->pairing().unpair(idB);
    // No time passes: the round ends because it was cancelled.
    ASSERT_TRUE(spinUntil([&] { return !a.base->rounds().running(); }));
    // A round saves statistics for its peer. One that was cancelled by unpairing must not bring
    // the removed key back as it ends.
    EXPECT_FALSE(a.base->stack().store().localGet(QStringLiteral("win.stats.") + idB));
    EXPECT_FALSE(a.base->activity().stats().contains(idB));
    // Being cancelled by unpairing is no failure of the peer, so no error is kept for it either.
    EXPECT_FALSE(a.base->activity().peerErrors().contains(idB));
    clock.advance(10'000);  // the abandoned wait ends too
}

// The second desk lends its identity to a peer saved as a phone; no round runs. The choices are
// made and read on desk a alone.
TEST_F(SyncBaseSessions, WhatAPhoneGetsAndWhatThisComputerKeeps) {
    Desk a(clock);
    Desk phone(clock);
    a.start();
    phone.start();
    SyncBase& base = *a.base;
    SyncStore& store = base.stack().store();
    const QString pid = phone.base->stack().identity().deviceId();
    base.stack().node().book().save(peerFor(*phone.base, QStringLiteral("mobile")));
    const QString s1 = ownSong(a, QStringLiteral("one"), 1);
    const QString s2 = ownSong(a, QStringLiteral("two"), 2);
    const Track one = trackAt(a.dir.filePath(QStringLiteral("Music/one.mp3")));
    const Track two = trackAt(a.dir.filePath(QStringLiteral("Music/two.mp3")));
    // No index entry and no file record has this path, so the track has no sync id to ask about.
    const Track stranger = trackAt(QStringLiteral("/nowhere/x.mp3"));

    // In this mode the phone does not get the whole library: a song has to be chosen, here through
    // a playlist.
    store.selection().setSelectionMode(SelectionMode::selected, pid);
    const QString list = store.lists().createPlaylist(QStringLiteral("Road"));
    store.lists().insertRow(list, s1, std::nullopt);
    store.selection().setPlaylistSelection(list, true, pid);
    // The mode and the playlist went straight into the store, so the selections have to be told
    // before they are asked.
    base.selections().selectionChanged();
    EXPECT_EQ(base.selections().wantedOn(one, pid), true);
    EXPECT_EQ(base.selections().wantedOn(two, pid), false);
    EXPECT_FALSE(base.selections().wantedOn(stranger, pid));
    EXPECT_EQ(base.selections().chosenPlaylistsWith(one, pid), QStringList{QStringLiteral("Road")});
    EXPECT_TRUE(base.selections().chosenPlaylistsWith(two, pid).isEmpty());

    // Wanted through the playlist already: nothing is written; unmarking writes false.
    base.selections().setWantedOn({one}, pid, true);
    // Marking a song that is wanted anyway leaves no choice of its own. Its place on the phone
    // still hangs on the playlist.
    EXPECT_FALSE(store.selection().selections(pid)[QStringLiteral("track")].contains(s1));
    base.selections().setWantedOn({one, two}, pid, false);
    // The stored false outweighs the chosen playlist: the first song is still in it, yet it is not
    // wanted below. The second gets its false too, although no playlist asked for it.
    EXPECT_EQ(store.selection().selections(pid)[QStringLiteral("track")].at(s1), false);
    EXPECT_EQ(store.selection().selections(pid)[QStringLiteral("track")].at(s2), false);
    EXPECT_EQ(base.selections().wantedOn(one, pid), false);
    base.selections().setWantedOn({one, two}, pid, true);
    // Marking again undoes the explicit false, also for the second song, which has no playlist to
    // fall back on.
    EXPECT_EQ(base.selections().wantedOn(one, pid), true);
    EXPECT_EQ(base.selections().wantedOn(two, pid), true);

    // Both files are here.
    const qint64 bytes = store.songs().track(s1)->size().value_or(0) + store.songs().track(s2)->size().value_or(0);
    EXPECT_EQ(base.selections().sendableSummary(pid), std::make_pair(bytes, 2));
    base.selections().setWantedOn({one, two}, pid, false);
    // With both songs unmarked nothing is left to send, while the summary read next still counts
    // both songs with all their bytes.
    EXPECT_EQ(base.selections().sendableSummary(pid), std::make_pair(qint64(0), 0));
    const auto give = base.selections().giveSummary(pid);
    EXPECT_TRUE(give.all);
    EXPECT_EQ(give.count, 2);
    EXPECT_EQ(give.bytes, bytes);

    // Keeping here applies to own indexed files only.
    EXPECT_EQ(base.selections().keepsHere(one), true);
    EXPECT_FALSE(base.selections().keepsHere(stranger));
    // The unknown track in the list is passed over and does not keep the first song from being
    // changed.
    base.selections().setKeepHere({one, stranger}, false);
    EXPECT_EQ(base.selections().keepsHere(one), false);
    EXPECT_EQ(base.selections().keepsHere(two), true);
    EXPECT_TRUE(base.selections().basesExcluding(one).empty());  // no other computer
}

// No file moves here. Progress is fed in as events, and the song is known through a hand-made
// index entry, so each number can be chosen freely.
TEST_F(SyncBaseSessions, ProgressPercentagesAndWaitingForIdleTransfers) {
    Desk a(clock);
    a.start();
    SyncBase& base = *a.base;
    const QString peer = QStringLiteral("phone-1");
    base.library().indexer().pathIndex[QStringLiteral("/Music/A.mp3")] = QStringLiteral("ta");
    const Track song = trackAt(QStringLiteral("/Music/A.mp3"));
    EXPECT_FALSE(base.sessions().transferPct(song, peer));
    // The cases cover 5 of 10 as 50, a size of 0 that gives 0 instead of a division by zero, 15 of
    // 10 capped at 100, and 1 of 3 as 33.
    struct Case {
        qint64 done;
        qint64 size;
        int pct;
    } cases[] = {{5, 10, 50}, {0, 0, 0}, {15, 10, 100}, {1, 3, 33}};
    for (const Case& c : cases) {
        // Each event replaces the progress of the same song and peer. The last case leaves the
        // song active at 1 of 3, which the checks after the loop build on.
        base.activity().transferEvent(peer, QStringLiteral("ta"), QStringLiteral("down"), QStringLiteral("active"), c.done,
                            c.size, std::nullopt);
        EXPECT_EQ(base.sessions().transferPct(song, peer), c.pct);
    }
    EXPECT_TRUE(base.sessions().isTransferring(song));

    // A song that keeps moving: false after 30 s of polls every 500 ms.
    std::optional<bool> idle;
    startDetached([](SyncBase* b, Track t, std::optional<bool>* out) -> QCoro::Task<> {
        auto wait = b->sessions().waitTransfersIdle({t});
        *out = co_await std::move(wait);
    }(&base, song, &idle));
    // 59 polls of 500 ms make 29.5 s, just short of the limit; the sixtieth below reaches 30 s and
    // brings the answer.
    for (int i = 0; i < 59; ++i) clock.advance(PeerSessions::kIdlePollMs);
    // Lets a coroutine that was woken too early run on, so that a premature answer would show in
    // the next check.
    QCoreApplication::processEvents();
    // Checks that there is no answer yet. An answer of false would be a value, and is compared as
    // one further down.
    EXPECT_FALSE(idle);
    clock.advance(PeerSessions::kIdlePollMs);
    ASSERT_TRUE(spinUntil([&] { return idle.has_value(); }));
    EXPECT_EQ(idle, false);

    // A failure ends the transfer and is kept per peer; a later success clears it.
    base.activity().transferEvent(peer, QStringLiteral("ta"), QStringLiteral("down"), QStringLiteral("failed"), 0, 0,
                        std::nullopt);
    EXPECT_FALSE(base.sessions().isTransferring(song));
    // The event passed nothing in its last argument, and the failure reads as "network".
    EXPECT_EQ(base.sessions().lastFailure(song, peer), QStringLiteral("network"));
    EXPECT_TRUE(base.stack().store().localGet(QStringLiteral("xferfail.") + peer));
    // Emptied so that the wait below cannot be satisfied by the false left over from the first
    // one.
    idle.reset();
    startDetached([](SyncBase* b, Track t, std::optional<bool>* out) -> QCoro::Task<> {
        auto wait = b->sessions().waitTransfersIdle({t});
        *out = co_await std::move(wait);
    }(&base, song, &idle));
    // No clock advance this time: the failed song no longer moves, so the answer comes without
    // waiting for a poll.
    ASSERT_TRUE(spinUntil([&] { return idle.has_value(); }));
    EXPECT_EQ(idle, true);
}

// Desk b runs the round and desk a, as the server, cancels it. The cancel shows at once, although
// the session itself stays open until the peer gives up.
TEST_F(SyncBaseSessions, CancellingAnIncomingSessionLastsUntilItEnds) {
    Desk a(clock);
    Desk b(clock);
    startPairedKeepingNoFiles(a, b);
    const QString idB = b.base->stack().identity().deviceId();
    bool inTransfer = false;
    b.transferStep = [&](PeerHttp&, QString, SyncControl& control) -> QCoro::Task<> {
        inTransfer = true;
        auto wait = control.guard(sleepFor(clock, 5'000));
        co_await std::move(wait);
    };
    startDetached(b.base->rounds().syncBasesNow());
    ASSERT_TRUE(spinUntil([&] { return inTransfer; }));
    ASSERT_TRUE(a.base->sessions().canCancel(idB));

    a.base->sessions().cancelSync(idB);
    // These two change within the call, before the session has ended, so the user cannot cancel
    // the same session twice.
    EXPECT_FALSE(a.base->sessions().canCancel(idB));
    EXPECT_FALSE(a.base->sessions().exchangingSide(idB));
    // The mark is kept per peer and counts once; it stands for the cancel while the session is
    // still open.
    EXPECT_EQ(a.base->stack().transfer().cancelledSessions.count(idB), 1u);
    // The session's end (here the peer giving up with "cancelled") adds no note: the user
    // asked for it.
    clock.advance(5'000);
    ASSERT_TRUE(spinUntil([&] { return !b.base->rounds().running(); }));
    // The two desks see the end separately: b's round may be over before a has closed its session,
    // so each is waited for.
    ASSERT_TRUE(spinUntil([&] { return !a.base->stack().node().activeServerSessionOf(idB); }));
    EXPECT_FALSE(a.base->activity().cancelledNotes().contains(idB));
}

// The records are written as raw text, to show that finding a copy depends on what the JSON says
// and not on how it is laid out.
TEST_F(SyncBaseSessions, ReceivedCopiesAreFoundWhateverTheRecordsForm) {
    Desk a(clock);
    a.start();
    SyncBase& base = *a.base;
    SyncStore& store = base.stack().store();
    store.localSet(QStringLiteral("file.r1"),
                   QStringLiteral(R"({"path":"/Recv/One.mp3","fileHash":"f1:1","size":5,"owned":false})"));
    // The same kind of record with other spacing and key order, a size written as 5.0, and a path
    // with an escaped backslash and quote. The path must come out unescaped to match a track.
    store.localSet(QStringLiteral("file.r2"),
                   QStringLiteral(R"({ "owned": false, "size": 5.0, "fileHash": "f1:2", "path": "C:\\Recv\\Tw\"o.mp3" })"));
    store.localSet(QStringLiteral("file.o1"),
                   QStringLiteral(R"({"path":"/Music/Own.mp3","fileHash":"f1:3","size":5,"owned":true})"));
    // This record lacks its hash and size, and the next is no JSON at all. Both are left out of
    // the received copies without spoiling the others.
    store.localSet(QStringLiteral("file.b1"), QStringLiteral(R"({"path":"/Recv/Bad.mp3","owned":false})"));
    store.localSet(QStringLiteral("file.b2"), QStringLiteral("not json"));
    base.selections().selectionChanged();
    EXPECT_EQ(base.selections().receivedIds(), (QHash<QString, QString>{{QStringLiteral("/Recv/One.mp3"), QStringLiteral("r1")},
                                                         {QStringLiteral("C:\\Recv\\Tw\"o.mp3"), QStringLiteral("r2")}}));
    EXPECT_EQ(base.selections().syncIdOf(trackAt(QStringLiteral("/Recv/One.mp3"))), QStringLiteral("r1"));
    EXPECT_FALSE(base.selections().syncIdOf(trackAt(QStringLiteral("/Music/Own.mp3"))));  // own files come from the index
    // Five is the number of file rows above: two copies, one own file and the two bad ones. The
    // count includes rows that the received copies leave out.
    EXPECT_EQ(base.selections().sendableIds().size(), 5);

    // The sliced rebuild finds the same, a few rows at a time.
    store.localSet(QStringLiteral("file.r3"),
                   QStringLiteral(R"({"path":"/Recv/Three.mp3","fileHash":"f1:4","size":5,"owned":false})"));
    base.selections().selectionChanged();
    // Two rows at a time over six records takes several slices, so copies from different slices
    // have to end up in one result.
    test::waitFor(base.selections().warmScreenCaches(2));
    EXPECT_EQ(base.selections().receivedIds().size(), 3);
    EXPECT_EQ(base.selections().receivedIds().value(QStringLiteral("/Recv/Three.mp3")), QStringLiteral("r3"));
    EXPECT_EQ(base.selections().sendableIds().size(), 6);
}

// The received copies' index is kept while the file records are as they were, and rebuilt
// after every way a record changes. An indexing pass raises the selection version without
// writing a record: the index must not be read again for it.
TEST_F(SyncBaseSessions, ReceivedCopiesAreReadAgainOnlyWhenTheirRecordsChanged) {
    Desk a(clock);
    a.start();
    DeviceSelections& selections = a.base->selections();
    SyncStore& store = a.base->stack().store();
    FileLibrary& files = a.base->stack().files();
    // Encodes a received copy, with owned set to false, whose path and hash both follow from the
    // id, so no two records clash.
    const auto copyRecord = [](const QString& id) {
        return LocalFileRecord{QStringLiteral("/Recv/%1.mp3").arg(id), QStringLiteral("f1:") + id, 5, false}.encode();
    };
    // A hash gives its values in no fixed order, so they are sorted before they are compared.
    const auto ids = [&] {
        QStringList out = selections.receivedIds().values();
        out.sort();
        return out;
    };
    for (const char* id : {"r1", "r2", "r3"}) store.localSet(QStringLiteral("file.") + id, copyRecord(id));
    // The rows were written around the file library, which therefore did not notice them; this
    // call makes the next read fetch them.
    selections.selectionChanged();
    // This read also fills the index, so the steps below start from a kept one and not from an
    // empty one.
    ASSERT_EQ(ids(), (QStringList{"r1", "r2", "r3"}));

    // One change and the ids expected after it. The steps build on one another, so their order is
    // part of the test.
    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList ids;
    };
    // The expected ids run from r1, r2, r3 to r2, r3, then r3, which the roll-back leaves as it
    // was, then r3, r4. The last step stays at r3, r4 although r5 is in the store by then.
    const Step steps[] = {
        {"the file library drops a record", [&] { files.unregister(QStringLiteral("r1")); }, {"r2", "r3"}},
        {"the file library records an own file in its place",
         [&] { files.registerOwned(QStringLiteral("r2"), QStringLiteral("/Music/r2.mp3"), QStringLiteral("f1:r2"), 5); },
         {"r3"}},
        {"a roll-back takes back a record dropped and read in its transaction",
         [&] {
             EXPECT_THROW(store._tx([&] {
                 files.unregister(QStringLiteral("r3"));
                 // Reading inside the transaction matters: it makes the index keep the state
                 // without r3, which the roll-back then has to undo along with the record.
                 EXPECT_TRUE(selections.receivedIds().isEmpty());
                 throw StateError(QStringLiteral("taken back"));
             }),
                          StateError);
         },
         {"r3"}},
        {"a record written around the file library, then the selection changed",
         [&] {
             store.localSet(QStringLiteral("file.r4"), copyRecord(QStringLiteral("r4")));
             selections.selectionChanged();
         },
         {"r3", "r4"}},
        {"the selection version alone (a record written around the file library stays unseen)",
         [&] {
             store.localSet(QStringLiteral("file.r5"), copyRecord(QStringLiteral("r5")));
             // Raises the version by hand, as an indexing pass would, without reporting a changed
             // record.
             ++a.base->stack().selectionVersion;
         },
         {"r3", "r4"}},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(ids(), step.ids) << step.name;
    }

    // The sliced rebuild follows the same rule.
    test::waitFor(selections.warmReceivedIds(1));
    // No record has changed as far as the index knows, so the sliced rebuild keeps it and r5 is
    // still not seen.
    EXPECT_EQ(ids(), (QStringList{"r3", "r4"}));
    files.unregister(QStringLiteral("r4"));
    test::waitFor(selections.warmReceivedIds(1));
    // Dropping r4 through the file library makes the index stale, so the records are read afresh.
    // That removes r4 and also brings in r5, which was waiting in the store.
    EXPECT_EQ(ids(), (QStringList{"r3", "r5"}));
}

TEST_F(SyncBaseSessions, APeerThatPausedTheLastRunHoldsThisDesk) {
    // What the peer's side of each round's transfer run reports.
    TransferReport next;
    // Declared after the report that its options capture by reference, so the desk is destroyed
    // before the report is.
    Desk a(clock);
    // The base is built anew with a transfer that moves nothing and returns the current report.
    // Options are given when a base is built, so this comes before the start.
    a.make(clock, [&next](SyncBaseOptions& options) {
        options.roundTransfer = [&next](PeerHttp&, QString, SyncControl&) -> QCoro::Task<TransferReport> {
            co_return next;
        };
    });
    Desk b(clock);
    startPairedKeepingNoFiles(a, b);
    const QString idB = b.base->stack().identity().deviceId();

    // The first two values go into the report of the round; the last is the hold expected
    // afterwards.
    struct Case {
        const char* name;
        std::optional<QString> stopped;
        bool held;
        std::optional<QString> heldBy;
    };
    // Each case starts from the hold that the one before it left. The second shows that a run held
    // here keeps the earlier pause, and the pauses in between give the next case something to
    // clear. The last one leaves a pause for the check after the loop.
    const std::vector<Case> cases{
        {"the peer paused the run", QStringLiteral("paused"), false, QStringLiteral("paused")},
        {"a run held here says nothing of it", std::nullopt, true, QStringLiteral("paused")},
        {"a run that ended", std::nullopt, false, std::nullopt},
        {"paused again", QStringLiteral("paused"), false, QStringLiteral("paused")},
        {"stopped for another reason", QStringLiteral("no_space"), false, std::nullopt},
        {"paused once more", QStringLiteral("paused"), false, QStringLiteral("paused")},
    };
    // Looks the entry up without creating it; a peer without statistics gives an empty value.
    const auto lastSync = [&] {
        const auto& stats = a.base->activity().stats();
        const auto it = stats.find(idB);
        return it == stats.end() ? std::optional<QDateTime>() : it->second.lastSync;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report, so that nothing set for the case before carries over.
        next = TransferReport{};
        next.stopped = c.stopped;
        next.held = c.held;
        // A last sync long ago: a round that counts as a sync moves it to now.
        const QDateTime before = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
        a.base->activity().statsOf(idB).lastSync = before;
        test::waitFor(a.base->rounds().syncBasesNow());
        EXPECT_TRUE(a.base->activity().peerErrors().empty());
        EXPECT_EQ(a.base->sessions().heldByPeer(idB), c.heldBy);
        // The peer was in contact a moment ago, yet a pause on its side still makes it count as
        // not connected.
        EXPECT_EQ(a.base->sessions().isConnected(idB), !c.heldBy);
        // A run held here is no sync with the peer: its last sync stays as it was.
        EXPECT_EQ(lastSync(), c.held ? before : a.base->stack().now());
    }
    // A hold the peer declares or lifts tells for itself: the pause it made is forgotten.
    QMetaObject::invokeMethod(&a.base->stack().node(), "onPeerHoldChanged", Q_ARG(QString, idB));
    // The call by name runs directly, as the node lives in this thread, so its effect is visible
    // without processing events.
    EXPECT_FALSE(a.base->sessions().heldByPeer(idB));
}

// Of the songs wanted before, a and b were delivered. The new selection keeps b, which leaves a.
// The song x was not wanted before, and c and d were not delivered, so none of them is listed.
TEST(SelectionSaves, RemovedOnSaveListsOnlyDeliveredSongsLeavingTheSelection) {
    const std::set<QString> wanted{"a", "b", "c", "d"};
    const std::set<QString> delivered{"a", "b", "x"};
    EXPECT_EQ(DeviceSelections::removedOnSave(delivered, {"b"}, wanted), std::set<QString>{"a"});
    EXPECT_TRUE(DeviceSelections::removedOnSave({}, {}, wanted).empty());
    EXPECT_TRUE(DeviceSelections::removedOnSave(delivered, {"a", "b"}, wanted).empty());
}

}  // namespace
}  // namespace orlun
