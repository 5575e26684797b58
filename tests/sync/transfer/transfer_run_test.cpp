// Downloads of the transfer run against a scripted peer on loopback TLS: resuming from every
// kind of partial file, a peer that ignores the range, a peer that sends more than planned,
// and a received file that fails verification (it never adds or replaces a song).

#include "../node/client_test_support.h"
#include "../node/node_fixture.h"
#include "../node/scripted_tls_server.h"
#include "transfer_fixture.h"

#include "fingerprint/audio_fingerprint.h"
#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/transfer/file_transfer.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace orlun::test {
namespace {

using orlun::testing::mp3;
using orlun::testing::readAll;
using orlun::testing::writeBytes;

// Runs the transfer code against a ScriptedTlsServer whose replies come from the fields below. The
// reply function reads them at request time, so a test changes the peer's behaviour by setting a
// field between downloads.
struct TransferRun : NodeFixture {
    QTemporaryDir tmp;
    QString receive;
    std::unique_ptr<FileLibrary> lib;
    std::unique_ptr<FileTransfer> xfer;
    std::unique_ptr<ScriptedTlsServer> peer;
    std::unique_ptr<PeerHttp> client;
    std::vector<TransferEvent> events;
    qint64 seq = 0;
    qint64 wall = 1'600'000'000'000;
    QByteArray served;       // the file the peer serves
    bool ignoreRange = false;
    QByteArray trailing;     // sent after the file
    QByteArray planReply;    // the answer to a plan request, when set

    void SetUp() override {
        NodeFixture::SetUp();
        node->book().save(peerOf(other, QStringLiteral("mobile")).copyWith({.scanned = true}));
        receive = tmp.filePath(QStringLiteral("Orlun"));
        lib = std::make_unique<FileLibrary>(*ts.store, receive + QStringLiteral("/.partial"), receive, &clock);
        xfer = std::make_unique<FileTransfer>(*node, *lib);
        QObject::connect(xfer.get(), &FileTransfer::events, [this](const TransferEvent& e) { events.push_back(e); });
        // A plan request gets planReply when one is set; every other case falls through to serving
        // the file.
        peer = std::make_unique<ScriptedTlsServer>(other, [this](const QByteArray& request) {
            if (request.startsWith("POST /orlun/v1/sync/plan") && !planReply.isNull()) {
                return ScriptedTlsServer::reply(200, planReply);
            }
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("range: bytes=(\\d+)-"), QRegularExpression::CaseInsensitiveOption)
                    .match(QString::fromLatin1(request));
            // With "range: bytes=1000-" and a 4,000-byte file the peer answers 206 with the last
            // 3,000 bytes. Without a range, or with ignoreRange set, from is 0 and the whole file
            // goes out with 200.
            const qint64 from = m.hasMatch() && !ignoreRange ? m.captured(1).toLongLong() : 0;
            // trailing joins the body before its length is taken, so Content-Length announces the
            // surplus too.
            const QByteArray body = served.mid(from) + trailing;
            return "HTTP/1.1 " + QByteArray(from > 0 ? "206" : "200") +
                   " X\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        });
        client = std::make_unique<PeerHttp>(QStringLiteral("127.0.0.1"), self, other.fingerprint(), peer->port());
    }
    // close() is awaited while the library and the node still exist, and xfer is destroyed before
    // lib because it was built on it.
    void TearDown() override {
        client.reset();
        orlun::test::waitFor(xfer->close());
        NodeFixture::TearDown();
        xfer.reset();
        lib.reset();
    }
    // Announces a song as the other device would, without giving this device its file. The bytes
    // touch the disk only to be hashed, outside the receive folder, and the probe is removed
    // again.
    TrackHashes song(const QString& id, const QByteArray& bytes) {
        const QString p = tmp.filePath(QStringLiteral("probe-") + id + QStringLiteral(".mp3"));
        writeBytes(p, bytes);
        const TrackHashes h = hashTrackFileSync(p);
        QFile::remove(p);
        Change c;
        c.origin = other.deviceId();
        c.seq = ++seq;
        c.hlc = Hlc(++wall, 0, other.deviceId());
        c.kind = QStringLiteral("track");
        c.id = id;
        c.data = Json{{"audioHash", toStd(h.audioHash)}, {"fileHash", toStd(h.fileHash)}, {"deleted", false},
                      {"title", toStd(id)}, {"artist", "Artist"}, {"format", "mp3"}, {"size", h.size}};
        ts.store->log().applyRemote({c});
        return h;
    }
};

TEST_F(TransferRun, DownloadsResumeFromEveryKindOfPartialAndVerify) {
    // A positive partial divides the file: 2 leaves half of it, 1 the whole.
    struct Case {
        const char* what;
        int partial;        // bytes of the file already there; -1: none; -2: longer than the file
        bool ignoreRange;
        bool askedRange;    // a range was asked for
        int requests;
    } cases[] = {
        {"no partial", -1, false, false, 1},
        {"half a file", 2, false, true, 1},
        {"half a file, the peer ignores the range", 2, true, true, 1},
        {"a partial longer than planned", -2, false, false, 1},
        {"a complete partial", 1, false, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = QStringLiteral("s%1").arg(++n);
        // Each round cuts 417 * n bytes off the audio, so the songs get different audio hashes;
        // with equal ones they would merge into a single id.
        served = mp3(id.toUtf8(), n);
        const TrackHashes h = song(id, served);
        const QString partial = lib->partialPath(id, h.fileHash);
        QDir().mkpath(QFileInfo(partial).absolutePath());
        // Bytes that the download can build on. It stays 0 for the over-long partial, which has to
        // be dropped and fetched from the start.
        qint64 have = 0;
        if (c.partial == -2) writeBytes(partial, served + "tail");
        if (c.partial == 1) writeBytes(partial, served), have = served.size();
        if (c.partial == 2) writeBytes(partial, served.left(served.size() / 2)), have = served.size() / 2;
        ignoreRange = c.ignoreRange;
        const int before = peer->requests.size();
        events.clear();
        auto task = xfer->_download(*client, id, h.fileHash, h.size, other.deviceId());
        const qint64 fetched = orlun::test::waitFor(std::move(task));
        EXPECT_EQ(peer->requests.size() - before, c.requests);
        if (c.requests) {
            EXPECT_EQ(peer->requests.last().toLower().contains("range: bytes="), c.askedRange);
        }
        // For a file of 10,001 bytes half is 5,000: resuming fetches 5,001, while a peer that
        // ignores the range sends the full 10,001 again. A complete partial needs no request and
        // counts as 0 fetched.
        const qint64 expected = c.requests == 0 ? 0 : (c.ignoreRange ? h.size : h.size - have);
        EXPECT_EQ(fetched, expected);
        const std::optional<LocalFileRecord> rec = lib->record(id);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->fileHash, h.fileHash);
        EXPECT_EQ(readAll(rec->path), served);
        EXPECT_FALSE(QFile::exists(partial));
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, TransferEventKind::started);
        // Names what was there at the start, even when the peer then ignores the range and those
        // bytes are fetched again.
        EXPECT_EQ(events.front().bytes, c.partial == -2 ? 0 : have);
        EXPECT_TRUE(xfer->partialsInUse.empty());
    }
}

TEST_F(TransferRun, AFileThatFailsVerificationOrRunsLongNeverBecomesASong) {
    served = mp3("v", 7);
    const TrackHashes h = song(QStringLiteral("v"), served);
    const QString partial = lib->partialPath(QStringLiteral("v"), h.fileHash);
    // A corrupt partial: the rest fetched, the whole fails verification and is dropped.
    QDir().mkpath(QFileInfo(partial).absolutePath());
    QByteArray corrupt = served.left(served.size() / 2);
    // Byte 10 is the first after the ten-byte ID3 header. Resuming fetches only the second half,
    // so the damage survives until the whole file is hashed.
    corrupt[10] = char(corrupt[10] ^ 0x5a);
    writeBytes(partial, corrupt);
    auto first = launch(xfer->_download(*client, QStringLiteral("v"), h.fileHash, h.size, other.deviceId()));
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    const SyncException mismatch = failureOf(first->error);
    EXPECT_EQ(mismatch.reason(), "hash_mismatch");
    EXPECT_EQ(mismatch.message(), QStringLiteral("v"));
    // If the bad partial stayed, the next attempt would resume from it and fail in the same way.
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_FALSE(lib->record(QStringLiteral("v")));

    // A peer that sends more than the plan declared is cut off; the partial is discarded.
    trailing = QByteArray(300'000, 'x');
    auto second = launch(xfer->_download(*client, QStringLiteral("v"), h.fileHash, h.size, other.deviceId()));
    ASSERT_TRUE(spinUntil([&] { return second->done; }));
    EXPECT_EQ(failureOf(second->error).reason(), "protocol");
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_FALSE(lib->record(QStringLiteral("v")));
    EXPECT_TRUE(xfer->partialsInUse.empty());
}

TEST_F(TransferRun, APlanWithSizesOutOfRangeEndsTheRunCleanly) {
    served = mp3("n");
    const TrackHashes h = song(QStringLiteral("n"), served);
    // 9.3e18 lies just above the largest signed 64-bit value, about 9.22e18, and
    // 18446744073709551615 is 2^64 - 1, so neither fits a qint64. The last entry is a number
    // wrapped in a string, which must not be taken as a size either.
    const char* sizes[] = {"1e300", "-1e300", "9.3e18", "18446744073709551615", "-5", "\"12\""};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        // The id and the hash are right, so the size is the one thing that can be refused.
        planReply = "{\"serve\":[{\"t\":\"n\",\"f\":\"" + h.fileHash.toUtf8() + "\",\"s\":" + size + "}]}";
        SyncControl control;
        auto out = launch(xfer->run(*client, control));
        ASSERT_TRUE(spinUntil([&] { return out->done; }));
        EXPECT_EQ(failureOf(out->error).reason(), "protocol");
        EXPECT_FALSE(lib->record(QStringLiteral("n")));
    }
}

TEST_F(TransferRun, AStopWhileAReceivedFileIsCheckedWaitsForItAndKeepsIt) {
    served = mp3("kept", 3);
    const TrackHashes h = song(QStringLiteral("k"), served);
    planReply = "{\"serve\":[{\"t\":\"k\",\"f\":\"" + h.fileHash.toUtf8() + "\",\"s\":" +
                QByteArray::number(h.size) + "}]}";
    const QString partial = lib->partialPath(QStringLiteral("k"), h.fileHash);
    // The one worker is busy, so the received file's check waits in the queue.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    QSemaphore busy;
    QFuture<void> blocker = QtConcurrent::run([&gate, &busy] {
        busy.release();
        gate.acquire();
    });
    // Waits until the blocker really holds the worker; otherwise the file's check might get there
    // first and run at once.
    busy.acquire();

    SyncControl control;
    auto out = launch(xfer->run(*client, control));
    // Full length means the bytes have arrived, while the check still waits behind the blocker.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(partial).size() == h.size; }));
    control.cancel();  // the run's wait ends; the check goes on
    // Twenty rounds of the event loop give a run that did not wait the chance to finish, which the
    // next check would catch.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(out->done);
    EXPECT_TRUE(QFileInfo::exists(partial));
    gate.release();
    blocker.waitForFinished();
    ASSERT_TRUE(spinUntil([&] { return out->done; }));
    // The pool is shared by the whole process, so its size has to be restored for later tests.
    pool->setMaxThreadCount(threads);
    ASSERT_FALSE(out->error);
    const TransferReport& report = *out->value;
    EXPECT_EQ(report.stopped, QStringLiteral("cancelled"));
    // Cancelled, yet the song counts as received and not as interrupted, because its bytes were
    // complete and its check was allowed to end.
    EXPECT_EQ(report.received, std::vector<QString>{QStringLiteral("k")});
    EXPECT_TRUE(report.interrupted.empty());
    const std::optional<LocalFileRecord> rec = lib->record(QStringLiteral("k"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(readAll(rec->path), served);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, TransferEventKind::done);
}

}  // namespace
}  // namespace orlun::test
