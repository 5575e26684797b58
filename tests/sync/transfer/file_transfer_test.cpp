// The file transfer service against a real sync node on loopback TLS: plan, ranged GET,
// HEAD and resumed PUT, verification, refusals under holds, and the progress pacer.

#include "file_transfer_fixture.h"

#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_paths.h"

#include <QUrl>

namespace orlun::test {
namespace {

using orlun::testing::mp3;
using orlun::testing::writeBytes;

using FileTransferTest = FileTransferFixture;

// Only open-ended ranges are served, because they are what resuming a download needs. A range with
// an end, or one counted from the end, is refused with 416 and not answered with the whole file.
TEST_F(FileTransferTest, RangedGetAnswersThePartialRanges) {
    const QByteArray bytes = mp3("ranged");
    const TrackHashes h = ownedSong(QStringLiteral("s1"), bytes);
    const qint64 n = h.size;
    const QByteArray path = filesPath(QStringLiteral("s1"), h.fileHash);
    struct Case {
        QByteArray range;
        int status;
        qint64 from;  // -1: refused
    };
    // The edges are the point here. Starting at 0 is the whole file and stays 200, starting
    // exactly at n is a 206 with an empty body, and n + 1 is out of range.
    const std::vector<Case> cases = {
        {{}, 200, 0},
        {"bytes=0-", 200, 0},
        {"bytes=100-", 206, 100},
        {"bytes=" + QByteArray::number(n) + "-", 206, n},
        {"bytes=0-99", 416, -1},
        {"bytes=-100", 416, -1},
        {"bytes=" + QByteArray::number(n + 1) + "-", 416, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        const RawReply r = raw(head("GET", path, c.range.isEmpty() ? QByteArray() : "Range: " + c.range + "\r\n"));
        ASSERT_EQ(r.status, c.status);
        if (c.from < 0) {
            // A refusal carries a JSON reason instead of file bytes, so the body and header checks
            // below do not apply to it.
            EXPECT_EQ(r.json()["reason"], "bad_request");
            continue;
        }
        EXPECT_EQ(r.body, bytes.mid(c.from));
        EXPECT_EQ(r.header("x-orlun-size"), QByteArray::number(n));
        EXPECT_EQ(r.header("content-length"), QByteArray::number(n - c.from));
        if (c.from > 0) {
            // With n = 1000 and a start of 100, the header reads bytes 100-999/1000 and the body
            // has 900 bytes.
            EXPECT_EQ(r.header("content-range"), "bytes " + QByteArray::number(c.from) + "-" +
                                                     QByteArray::number(n - 1) + "/" + QByteArray::number(n));
        } else {
            EXPECT_TRUE(r.header("content-range").isEmpty());
        }
    }
    // Each served file: started first, done last, on the server side.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, TransferEventKind::started);
    EXPECT_EQ(events.back().kind, TransferEventKind::done);
    EXPECT_EQ(events.back().side, QStringLiteral("server"));
    // The last range served started at n and sent no body, yet bytes equals n: the event counts
    // the position in the file, not what this one request sent.
    EXPECT_EQ(events.back().bytes, n);

    // Another version, or a name that is not a record, is simply not found.
    EXPECT_EQ(raw(head("GET", filesPath(QStringLiteral("s1"), QStringLiteral("f1:other")))).status, 404);
    // filesPath percent-encodes the slashes, so the whole string arrives as one id. It is looked
    // up as a record and matches none.
    EXPECT_EQ(raw(head("GET", filesPath(QStringLiteral("../../etc/passwd"), h.fileHash))).status, 404);
    // A give filter that refuses the song answers exactly like a missing file.
    lib->setGiveMode(other.deviceId(), SelectionMode::selected);
    // Mode selected without any choice gives nothing, so the same path that was served above is
    // now refused.
    const RawReply refused = raw(head("GET", path));
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.json()["reason"], "not_found");
}

// In the request, want lists what the client asks for, with h as the hash it already holds, and
// offer lists what it could send. The reply answers with serve and take.
TEST_F(FileTransferTest, PlanServesTakesAndReportsItsItems) {
    const TrackHashes mine = ownedSong(QStringLiteral("s1"), mp3("mine"));
    const TrackHashes theirs = song(QStringLiteral("s2"), mp3("theirs", 1));
    const Json body = {{"want", Json::array({{{"t", "s1"}, {"f", toStd(mine.fileHash)}, {"h", nullptr}}})},
                       {"offer", Json::array({{{"t", "s2"}, {"f", toStd(theirs.fileHash)}, {"s", theirs.size}}})}};
    const RawReply r = call("POST", "/orlun/v1/sync/plan", body);
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    const Json reply = r.json();
    // serve adds the size from this side's record, since the client sent none. take needs no size,
    // because the client stated it in its offer.
    EXPECT_EQ(reply["serve"], Json::array({{{"t", "s1"}, {"f", toStd(mine.fileHash)}, {"s", mine.size}}}));
    EXPECT_EQ(reply["take"], Json::array({{{"t", "s2"}, {"f", toStd(theirs.fileHash)}}}));
    // These keys are left out when there is nothing to report, while an empty serve is still sent
    // as an array, as checked further down.
    EXPECT_FALSE(reply.contains("own"));
    EXPECT_FALSE(reply.contains("heldBack"));
    // One event covers the whole plan. Directions are seen from this server: up is what it sends,
    // down is what it receives.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransferEventKind::planned);
    EXPECT_EQ(events[0].items, (std::vector<TransferItem>{{QStringLiteral("s1"), QStringLiteral("up"), mine.size},
                                                          {QStringLiteral("s2"), QStringLiteral("down"), theirs.size}}));
    // The client already holding this version gets nothing; a malformed entry is a bad request.
    const Json held = {{"want", Json::array({{{"t", "s1"}, {"h", toStd(mine.fileHash)}}})}};
    EXPECT_EQ(call("POST", "/orlun/v1/sync/plan", held).json()["serve"], Json::array());
    // One entry that is not an object makes the whole request fail; it is not skipped.
    EXPECT_EQ(call("POST", "/orlun/v1/sync/plan", Json{{"want", Json::array({1})}}).status, 400);
    // The plan path with another method is the node's 404.
    EXPECT_EQ(call("GET", "/orlun/v1/sync/plan").status, 404);
}

// An upload may come in several requests. x-orlun-size states the size of the whole file and
// Content-Length that of the piece, and the file is placed only once the received bytes reach the
// whole size.
TEST_F(FileTransferTest, PutResumesAtTheReceivedOffsetAndPlacesTheFile) {
    const QByteArray bytes = mp3("upload");
    const TrackHashes h = song(QStringLiteral("s2"), bytes);
    const QByteArray path = filesPath(QStringLiteral("s2"), h.fileHash);
    const qint64 half = h.size / 2;

    // With no partial file yet, the server reports 0, which tells a client to start from the
    // beginning.
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), "0");
    // This request is complete in itself but brings only half of the file, so it succeeds with
    // done false and the bytes are kept for the next one.
    RawReply r = raw(put(path, 0, h.size, half), bytes.left(half));
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    EXPECT_EQ(r.json(), (Json{{"received", half}, {"done", false}}));
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), QByteArray::number(half));

    // A wrong offset leaves the partial file untouched.
    r = raw(put(path, 0, h.size, 10), QByteArray(10, 'x'));
    EXPECT_EQ(r.status, 416);
    // The refusal states the received count, so a client that lost track can resume without a
    // further HEAD.
    EXPECT_EQ(r.json(), (Json{{"reason", "bad_request"}, {"received", half}}));

    r = raw(put(path, half, h.size, h.size - half), bytes.mid(half));
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    EXPECT_EQ(r.json()["done"], true);
    EXPECT_EQ(r.json()["received"], h.size);
    // present compares the length on disk with the record, so this shows that the record and the
    // placed file agree.
    const auto rec = lib->present(QStringLiteral("s2"));
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->path.startsWith(receive));
    EXPECT_EQ(orlun::testing::readAll(rec->path), bytes);
    // Once the file has been placed no partial file is left, so the count is 0 again and not the
    // full size.
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), "0");
    ASSERT_FALSE(kinds(QStringLiteral("down")).empty());
    EXPECT_EQ(kinds(QStringLiteral("down")).back(), TransferEventKind::done);

    // Without a declared size the upload is not taken.
    r = raw(put(filesPath(QStringLiteral("s2"), QStringLiteral("f1:x")), 0, std::nullopt, 3), "abc");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.json()["reason"], "role_not_allowed");
}

TEST_F(FileTransferTest, MismatchAndOverlongBodiesLoseThePartialFile) {
    const QByteArray bytes = mp3("upload");
    const TrackHashes h = song(QStringLiteral("s2"), bytes);
    const QByteArray path = filesPath(QStringLiteral("s2"), h.fileHash);
    const QByteArray wrong = mp3("other!");  // same length, other tag bytes
    // Both labels have six letters. With unequal lengths the refusal could come from the size and
    // would say nothing about the hash check.
    ASSERT_EQ(wrong.size(), bytes.size());

    RawReply r = raw(put(path, 0, h.size, h.size), wrong);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json()["reason"], "hash_mismatch");
    // Bytes that failed the check are of no use for resuming, so the next attempt has to start at
    // 0.
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), "0");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, TransferEventKind::failed);
    EXPECT_EQ(events.back().reason, QStringLiteral("hash_mismatch"));

    // A body longer than declared is cut at the declared size, refused and the connection closed.
    Client c(port, &other);
    // The declared file size is h.size, but Content-Length promises 5000 bytes more. The first
    // h.size bytes are the right ones, and the upload is refused all the same.
    c.send(put(path, 0, h.size, h.size + 5000) + "\r\n" + bytes + QByteArray(5000, 'z'));
    r = c.reply();
    EXPECT_EQ(r.status, 422);
    // The request does not ask for the connection to be closed, so this is the server's doing.
    // Surplus body bytes left on an open connection would be read as the start of the next
    // request.
    EXPECT_TRUE(spinUntil([&] { return c.closed; }));
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), "0");
    // The folder is listed as a whole, so a leftover under any other name would show up too.
    EXPECT_TRUE(QDir(partialDir).entryList(QDir::Files).isEmpty());
}

TEST_F(FileTransferTest, HoldsRefuseTransfersAndStopARunningUpload) {
    // The padding makes the body far longer than the 300,000 bytes sent first, so the upload is
    // certain to be unfinished when the hold arrives.
    const QByteArray bytes = mp3("upload") + QByteArray(600'000, '\0');
    const TrackHashes h = song(QStringLiteral("s2"), bytes);
    const QByteArray path = filesPath(QStringLiteral("s2"), h.fileHash);

    // A running upload is cut at its next chunk once the peer is held; the bytes stay.
    Client c(port, &other);
    c.send(put(path, 0, h.size, h.size) + "\r\n" + bytes.left(300'000));
    // Both waits are needed before the hold. If it came before the upload had started and bytes
    // had reached the disk, the request would be turned away at the door and nothing would be
    // kept.
    ASSERT_TRUE(spinUntil([&] { return !kinds(QStringLiteral("down")).empty(); }));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(lib->partialPath(QStringLiteral("s2"), h.fileHash)).size() > 0; }));
    xfer->holdPeer(other.deviceId(), QStringLiteral("paused"));
    // The handler is waiting for more body, so another piece is sent to bring it to the next
    // chunk, where it notices the hold.
    c.send(bytes.mid(300'000, 100'000));
    const RawReply r = c.reply();
    ASSERT_EQ(r.status, 503) << r.raw.toStdString();
    EXPECT_EQ(r.json()["reason"], "paused");
    // How the body splits into chunks is not fixed, so no exact count is expected. It must be
    // above zero and equal to the length of the partial file.
    const qint64 kept = r.json()["received"].get<qint64>();
    EXPECT_GT(kept, 0);
    EXPECT_TRUE(spinUntil([&] { return c.closed; }));
    EXPECT_EQ(QFileInfo(lib->partialPath(QStringLiteral("s2"), h.fileHash)).size(), kept);
    ASSERT_FALSE(events.empty());
    // A hold ends the upload as interrupted, not failed, in keeping with the bytes that were kept.
    EXPECT_EQ(events.back().kind, TransferEventKind::interrupted);

    // While held: plan and files are refused; the stop notice is still taken.
    EXPECT_EQ(call("POST", "/orlun/v1/sync/plan", Json::object()).json(), (Json{{"reason", "paused"}}));
    const RawReply g = raw(head("GET", path));
    EXPECT_EQ(g.status, 503);
    // The reason is given in a header as well as in JSON bodies, so it can be read without parsing
    // a body.
    EXPECT_EQ(g.header("x-orlun-reason"), "paused");
    EXPECT_EQ(call("POST", "/orlun/v1/transfer/stopped", Json{{"reason", "paused"}}).json(), (Json{{"ok", true}}));
    ASSERT_TRUE(xfer->stopNotices.count(other.deviceId()));

    // Released: the upload resumes where it stopped.
    xfer->releasePeer(other.deviceId());
    // The count is the one from the 503 reply, so neither the hold nor its release touched the
    // partial file.
    EXPECT_EQ(raw(head("HEAD", path)).header("x-orlun-received"), QByteArray::number(kept));
}

TEST_F(FileTransferTest, NoticesDiscardPartialsAndInterruptPlannedItems) {
    const TrackHashes mine = ownedSong(QStringLiteral("s1"), mp3("mine"));
    const TrackHashes theirs = song(QStringLiteral("s2"), mp3("theirs", 1));
    // The path follows from the track id and the hash, so the test can plant a partial file
    // without running an upload.
    const QString part = lib->partialPath(QStringLiteral("s2"), theirs.fileHash);
    writeBytes(part, "partial bytes");

    // "cancelled" deletes the partial files of the files this server was receiving only.
    const auto stopped = [&](const char* d) {
        return call("POST", "/orlun/v1/transfer/stopped",
                    Json{{"reason", "cancelled"}, {"tracks", Json::array({{{"t", "s2"}, {"d", d}}})}});
    };
    EXPECT_EQ(stopped("up").json(), (Json{{"ok", true}}));
    EXPECT_TRUE(QFile::exists(part));
    // A partial file being written is never discarded.
    xfer->partialsInUse.insert(normalisedAbsolute(part));
    // The set holds normalised absolute paths, so the entry has to be made in that form to match.
    // The same notice deletes the file as soon as the entry is gone.
    stopped("down");
    EXPECT_TRUE(QFile::exists(part));
    xfer->partialsInUse.clear();
    stopped("down");
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_EQ(call("GET", "/orlun/v1/transfer/stopped").status, 404);

    // "no_space" interrupts only what this server was sending.
    const Json plan = {{"want", Json::array({{{"t", "s1"}, {"h", nullptr}}})},
                       {"offer", Json::array({{{"t", "s2"}, {"f", toStd(theirs.fileHash)}, {"s", theirs.size}}})}};
    // The plan leaves one item in each direction, s1 to send and s2 to receive, so the notice
    // below has something to choose between.
    ASSERT_EQ(call("POST", "/orlun/v1/sync/plan", plan).status, 200);
    // The planned event is dropped here, so the count of one below covers the notice alone.
    events.clear();
    EXPECT_EQ(call("POST", "/orlun/v1/transfer/heldback", Json{{"stopped", "no_space"}}).json(), (Json{{"ok", true}}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, TransferEventKind::interrupted);
    EXPECT_EQ(events[0].trackId, QStringLiteral("s1"));
    // The notice names no track and no size; both come from the plan made before.
    EXPECT_EQ(events[0].size, mine.size);
    EXPECT_EQ(events[0].reason, QStringLiteral("no_space"));
    EXPECT_EQ(xfer->heldBackBy(other.deviceId()).stopped, QStringLiteral("no_space"));
    // A partial report keeps the earlier stop.
    xfer->_noteHeldBack(other.deviceId(), std::nullopt, {{QStringLiteral("s9"), QStringLiteral("x")}},
                        std::set<QString>{QStringLiteral("s9")});
    // The report came with no stop value, which leaves no_space standing, while s9 is added with
    // its reason.
    EXPECT_EQ(xfer->heldBackBy(other.deviceId()),
              (HeldBack{QStringLiteral("no_space"), {{QStringLiteral("s9"), QStringLiteral("x")}}}));

    // Nothing of a phone's files is kept besides what it lacks; no session: nothing to cancel.
    ts.store->localSet(QStringLiteral("needs.") + other.deviceId(), QStringLiteral("[\"s1\"]"));
    xfer->_notePeer(other.deviceId(), {QStringLiteral("s1")});
    EXPECT_FALSE(ts.store->localGet(QStringLiteral("needs.") + other.deviceId()));
    EXPECT_FALSE(ts.store->localGet(QStringLiteral("hasAt.") + other.deviceId()));
    EXPECT_FALSE(xfer->cancelPeer(other.deviceId()));
}

// The clock tells one hold state from the next, so it must move when the reason changes and stay
// put when the same call is repeated. One count serves all peers: after first come first + 1 for
// the new reason, first + 2 for the stranger and first + 3 for the unpairing.
TEST_F(FileTransferTest, HoldClockMovesOnceForEachChangeOfReason) {
    const QString id = other.deviceId();
    EXPECT_EQ(xfer->_holdState(id).at, xfer->startMs());
    EXPECT_FALSE(xfer->_holdState(id).reason);
    xfer->holdPeer(id, QStringLiteral("paused"));
    const qint64 first = *xfer->holdClockOf(id);
    xfer->holdPeer(id, QStringLiteral("paused"));
    // Holding again for the same reason is no change, so the clock stays.
    EXPECT_EQ(*xfer->holdClockOf(id), first);
    xfer->holdPeer(id, QStringLiteral("awaiting_choice"));
    EXPECT_EQ(*xfer->holdClockOf(id), first + 1);
    EXPECT_EQ(xfer->_holdState(id).reason, QStringLiteral("awaiting_choice"));
    // Unknown peers keep no hold, but their clock moves once.
    xfer->holdPeer(QStringLiteral("stranger"), QStringLiteral("paused"));
    EXPECT_FALSE(xfer->isHeld(QStringLiteral("stranger")));
    // The value goes on from the other peer's first + 1, which shows that the count is shared.
    EXPECT_EQ(*xfer->holdClockOf(QStringLiteral("stranger")), first + 2);
    // Unpairing voids the hold.
    node->book().remove(id);
    EXPECT_FALSE(xfer->isHeld(id));
    EXPECT_EQ(*xfer->holdClockOf(id), first + 3);
    // The unpairing has already ended the hold, so there is nothing left to release and the clock
    // does not move again.
    xfer->releasePeer(id);
    EXPECT_EQ(*xfer->holdClockOf(id), first + 3);
}

// A step is reported at once for a new state, and after that when enough bytes or enough time has
// passed. The first final state ends the reporting.
TEST(TransferTicker, PacesBySizeAndTimeAndEndsOnce) {
    ManualClock clock;
    std::vector<std::pair<ServeState, qint64>> steps;
    TransferTicker t(clock, 0, [&](ServeState s, qint64 bytes, const std::optional<QString>&) {
        steps.push_back({s, bytes});
    });
    t.report(ServeState::active);
    // Fifteen pieces of 65,536 make 983,040 bytes. A step falls on every fourth piece, at 262,144,
    // 524,288 and 786,432, and the next would need a sixteenth. With the first report that makes
    // four steps.
    for (int i = 0; i < 15; ++i) t.add(65'536);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].second, 262'144);
    EXPECT_EQ(steps[2].second, 524'288);
    EXPECT_EQ(steps[3].second, 786'432);
    clock.advance(1000);
    // Only 196,618 bytes have come since the last step, too few for a step by size, so this one is
    // due to the second that has passed.
    t.add(10);
    EXPECT_EQ(steps.size(), 5u);
    t.report(ServeState::done);
    t.report(ServeState::failed, QStringLiteral("network"));
    // This amount would cross several size steps, so the silence shows that the ticker has ended
    // and is not just waiting.
    t.add(1'000'000);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps.back().first, ServeState::done);
}

TEST(TransferRecords, TextForms) {
    // The counts are printed even when they are all 0, and the text is compared in full, labels
    // included.
    EXPECT_EQ(TransferReport().toString(), QStringLiteral("TransferReport(受け取り 0・送り 0・失敗 0・消した 0・相手に無い 0)"));
    TransferEvent e;
    e.kind = TransferEventKind::interrupted;
    e.side = QStringLiteral("server");
    e.trackId = QStringLiteral("t");
    e.direction = QStringLiteral("up");
    e.bytes = 5;
    e.size = 9;
    e.reason = QStringLiteral("paused");
    EXPECT_EQ(e.toString(), QStringLiteral("TransferEvent(interrupted server - t up 5/9 paused)"));
    // The name function puts the type in front, while the event text above prints the bare word
    // interrupted. The two forms are not interchangeable.
    EXPECT_EQ(transferEventKindName(TransferEventKind::done), QStringLiteral("TransferEventKind.done"));
}

}  // namespace
}  // namespace orlun::test
