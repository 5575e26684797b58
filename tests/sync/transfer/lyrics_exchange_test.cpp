// The lyrics exchange: the lyrics routes of a real node on loopback TLS (GET, PUT with the
// size limits, refusals), and the client half against a scripted peer (fetching, sending,
// the GET size limit, refusals recorded per track, a peer's pause ending the exchange).

#include "../node/client_test_support.h"
#include "../node/node_fixture.h"
#include "../node/scripted_tls_server.h"
#include "transfer_fixture.h"

#include "sync/transport/peer_http.h"
#include "sync/transport/sync_control.h"
#include "sync/transfer/file_transfer.h"

#include <QUrl>

namespace orlun::test {
namespace {

using orlun::testing::readAll;
using orlun::testing::writeBytes;

QString hashOf(const QByteArray& b) { return FileLibrary::lyricsHashOf(b); }
// Both parts are percent-encoded on their own, so a character such as a slash or colon inside an
// id or fingerprint cannot split the path. The two separating slashes are the only ones the route
// sees, which lets the "three parts" case add a third segment with a plain "/x".
QByteArray lyricsPath(const QString& t, const QString& h) {
    return "/orlun/v1/lyrics/" + QUrl::toPercentEncoding(t) + '/' + QUrl::toPercentEncoding(h);
}

struct LyricsExchange : NodeFixture {
    QTemporaryDir tmp;
    QString receive;
    std::unique_ptr<FileLibrary> lib;
    std::unique_ptr<FileTransfer> xfer;
    // Together with `wall` this orders the other device's changes. `send` raises both before use,
    // so the first change has seq 1 and wall time 1'600'000'000'001.
    qint64 seq = 0;
    qint64 wall = 1'600'000'000'000;
    const QByteArray shared = "[00:01]shared lyrics";

    // The base set-up comes first, since the lines after it use its node and store. The other
    // device is then saved as a peer with the role "mobile", and only after that does its song
    // arrive through `send`.
    void SetUp() override {
        NodeFixture::SetUp();
        node->book().save(peerOf(other, QStringLiteral("mobile")).copyWith({.scanned = true}));
        send(QStringLiteral("device"), other.deviceId(), Json{{"role", "mobile"}});
        node->_noteLevel(other.deviceId(), PeerSyncLevel::fromMap(levels()));
        receive = tmp.filePath(QStringLiteral("Orlun"));
        lib = std::make_unique<FileLibrary>(*ts.store, receive + QStringLiteral("/.partial"), receive, &clock);
        xfer = std::make_unique<FileTransfer>(*node, *lib);
        // Song "t" of the phone, whose lyrics reference names `shared`.
        song(QStringLiteral("t"), shared);
    }
    // Order matters here: the transfer holds references to the node and the library. It is closed
    // and waited for while both still exist, and the library is released last.
    void TearDown() override {
        orlun::test::waitFor(xfer->close());
        NodeFixture::TearDown();
        xfer.reset();
        lib.reset();
    }
    // Applies one change as if it had come from the other device: origin and clock both carry that
    // device's id. A later call for the same kind and id has the higher clock, so it counts as the
    // newer edit.
    void send(const QString& kind, const QString& id, Json data) {
        Change c;
        c.origin = other.deviceId();
        c.seq = ++seq;
        c.hlc = Hlc(++wall, 0, other.deviceId());
        c.kind = kind;
        c.id = id;
        c.data = std::move(data);
        ts.store->log().applyRemote({c});
    }
    // The lyrics reference is the fingerprint, an "@" and the length in bytes; for `shared`, which
    // is 20 bytes long, it ends in "@20". Only the record is made. No audio file exists for the
    // song, which is why its lyrics land in the lyrics folder and not beside a song.
    void song(const QString& id, const QByteArray& lyrics) {
        send(QStringLiteral("track"), id,
             Json{{"fileHash", "f1:" + toStd(id)}, {"audioHash", "a1:" + toStd(id)}, {"deleted", false},
                  {"title", toStd(id)}, {"artist", "Artist"}, {"format", "mp3"}, {"size", 10},
                  {"lyrics", toStd(hashOf(lyrics)) + "@" + std::to_string(lyrics.size())}});
    }
    // Sends the whole request before reading the reply, and states a Content-Length even for a
    // GET, where it is 0.
    RawReply raw(const QByteArray& method, const QByteArray& path, const QByteArray& body) {
        Client c(port, &other);
        c.send(method + ' ' + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return c.reply(15000);
    }
};

// The refusals run first and must leave no trace: song "t" still has to need its lyrics
// afterwards, or the accepted upload at the end would be turned away.
TEST_F(LyricsExchange, TheRoutesCheckSizeWantAndFingerprintThenServeWhatWasPlaced) {
    const QString h = hashOf(shared);
    const QByteArray other1 = "[00:01]not needed";
    // One byte over the limit, the smallest body that is refused for its size.
    const QByteArray big(FileTransfer::kLyricsLimit + 1, 'x');
    // The first case breaks two rules, size and want, and its 413 shows that size is checked
    // first. The fourth names the wanted fingerprint, so it gets past the want check and fails on
    // its content with 422.
    struct Case {
        const char* what;
        QByteArray method;
        QByteArray path;
        QByteArray body;
        int status;
        const char* reason;
    } cases[] = {
        {"oversized, even unwanted", "PUT", lyricsPath("nope", hashOf(big)), big, 413, "bad_request"},
        {"not needed here", "PUT", lyricsPath("t", hashOf(other1)), other1, 409, "not_found"},
        {"unwanted song", "PUT", lyricsPath("nope", hashOf(other1)), other1, 409, "not_found"},
        {"body of another fingerprint", "PUT", lyricsPath("t", h), other1, 422, "hash_mismatch"},
        {"nothing to serve yet", "GET", lyricsPath("t", h), {}, 404, "not_found"},
        {"three parts", "GET", lyricsPath("t", h) + "/x", {}, 404, "not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RawReply r = raw(c.method, c.path, c.body);
        EXPECT_EQ(r.status, c.status) << r.raw.left(300).toStdString();
        EXPECT_EQ(r.json()["reason"], c.reason);
    }
    EXPECT_EQ(raw("PUT", lyricsPath("nope", hashOf(big)), big).json()["detail"], "歌詞が大きすぎる");

    // Accepted: placed into the lyrics folder, then served back with the same bytes.
    const RawReply put = raw("PUT", lyricsPath("t", h), shared);
    ASSERT_EQ(put.status, 200) << put.raw.toStdString();
    EXPECT_EQ(put.json(), (Json{{"done", true}}));
    EXPECT_EQ(readAll(lib->lyricsDir + "/t.lrc"), shared);
    EXPECT_FALSE(lib->lyricsNeeded(QStringLiteral("t")));
    const RawReply get = raw("GET", lyricsPath("t", h), {});
    ASSERT_EQ(get.status, 200);
    // The raw reply still has its status line and headers in front, so only its end is compared.
    EXPECT_TRUE(get.raw.endsWith(shared));
    // No temporary file is left in the partial folder.
    EXPECT_TRUE(QDir(lib->partialDir).entryList(QDir::Files).isEmpty());
}

// The path names lyrics the node does want, so the announced length alone causes the refusal. The
// 413 has to reach a client that is still sending its body.
TEST_F(LyricsExchange, AnUploadPastTheDrainLimitIsRefusedWithoutReadingItAll) {
    Client c(port, &other);
    const qint64 length = FileTransfer::kLyricsDrainLimit * 3;
    c.send("PUT " + lyricsPath("t", hashOf(shared)) + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n\r\n");
    const QByteArray block(1 << 20, 'y');
    // Sends at most 10 blocks of 1 MiB and stops early once the node has closed the connection.
    for (int i = 0; i < 10 && !c.closed; ++i) c.send(block);
    const RawReply r = c.reply(15000);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.json()["reason"], "bad_request");
}

// The client half against a scripted peer.
struct LyricsClient : LyricsExchange {
    std::map<QByteArray, QByteArray> answers;  // request line -> raw reply
    std::unique_ptr<ScriptedTlsServer> peer;
    std::unique_ptr<PeerHttp> client;
    SyncControl control;
    // Kept across calls of `exchange`, as is `control`. A test that runs a second exchange must
    // clear the report itself, and a pause stays in force for later runs.
    TransferReport report;

    void SetUp() override {
        LyricsExchange::SetUp();
        // The whole request line is the key, including " HTTP/1.1", and a line without an entry
        // gets a 404. `answers` is looked up at each request, so a test can fill it after set-up.
        peer = std::make_unique<ScriptedTlsServer>(other, [this](const QByteArray& request) {
            const QByteArray line = request.left(request.indexOf("\r\n"));
            const auto it = answers.find(line);
            return it == answers.end() ? ScriptedTlsServer::reply(404, R"({"reason":"not_found"})") : it->second;
        });
        client = std::make_unique<PeerHttp>(QStringLiteral("127.0.0.1"), self, other.fingerprint(), peer->port());
    }
    static QByteArray octets(const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // Runs the exchange directly with a hand-written plan and waits for its end; the outcome is
    // read from `report`. The first callback picks out errors with the reason "update_required",
    // which none of the scripted replies gives.
    void exchange(const Json& plan) {
        auto run = xfer->_exchangeLyrics(
            *client, plan, report, [](const SyncException& e) { return e.reason() == "update_required"; }, control,
            [] { return false; });
        orlun::test::waitFor(std::move(run));
    }
};

// A failure belongs to its own track: "big" fails, yet "edge" after it is still fetched, and the
// uploads still follow.
TEST_F(LyricsClient, FetchesAndSendsByThePlanAndRecordsEachFailure) {
    // These two sit on either side of the limit: exactly `kLyricsLimit` bytes are accepted, one
    // more is refused.
    const QByteArray big(FileTransfer::kLyricsLimit + 1, 'z');
    const QByteArray edge(FileTransfer::kLyricsLimit, 'e');
    song(QStringLiteral("big"), big);
    song(QStringLiteral("edge"), edge);
    song(QStringLiteral("bad"), "[00:01]expected");
    // An owned lyrics file of an owned song to send.
    const QString mine = tmp.filePath(QStringLiteral("music/m.lrc"));
    writeBytes(mine, "[00:01]mine");
    ASSERT_TRUE(lib->registerLyrics(QStringLiteral("m"), mine));
    const QString hm = hashOf("[00:01]mine");

    answers["GET " + lyricsPath("t", hashOf(shared)) + " HTTP/1.1"] = octets(shared);
    answers["GET " + lyricsPath("big", hashOf(big)) + " HTTP/1.1"] = octets(big);
    answers["GET " + lyricsPath("edge", hashOf(edge)) + " HTTP/1.1"] = octets(edge);
    // The reply is well formed, but its body does not have the fingerprint that the plan and the
    // song's reference name.
    answers["GET " + lyricsPath("bad", hashOf("[00:01]expected")) + " HTTP/1.1"] = octets("[00:01]other");
    answers["PUT " + lyricsPath("m", hm) + " HTTP/1.1"] = ScriptedTlsServer::reply(200, R"({"done":true})");
    const auto entry = [](const char* t, const QString& h) { return Json{{"t", t}, {"h", toStd(h)}}; };
    // Two entries have no counterpart: "gone" has no scripted answer and so meets the 404, and
    // "m2" has no registered lyrics file here.
    exchange(Json{{"serveLyrics", Json::array({entry("t", hashOf(shared)), entry("big", hashOf(big)),
                                               entry("edge", hashOf(edge)), entry("gone", hashOf("x")),
                                               entry("bad", hashOf("[00:01]expected"))})},
                  {"takeLyrics", Json::array({entry("m", hm), entry("m2", hm)})}});

    EXPECT_EQ(report.lyricsReceived, (std::vector<QString>{"t", "edge"}));
    EXPECT_EQ(readAll(*lib->lyricsPathOf(QStringLiteral("t"))), shared);
    // "m2" is missing from this map and from the sent list, so an entry without a local file is
    // skipped silently. The 404 for "gone" is recorded by its bare reason, unlike the 409 in the
    // next test, which keeps the status and the reply body.
    EXPECT_EQ(report.lyricsFailed, (std::map<QString, QString>{
                                       {"big", "SyncException(protocol: 歌詞が大きすぎる)"},
                                       {"gone", "SyncException(not_found)"},
                                       {"bad", "SyncException(hash_mismatch: bad)"},
                                   }));
    EXPECT_EQ(report.lyricsSent, (std::vector<QString>{"m"}));
    EXPECT_FALSE(report.stopped);
    // The upload being the last request shows that fetches come before uploads and that nothing
    // was asked for "m2".
    const QByteArray sent = peer->requests.last();
    EXPECT_TRUE(sent.endsWith("[00:01]mine"));
    EXPECT_TRUE(sent.toLower().contains("content-type: application/octet-stream"));
}

// Contrasts two kinds of refusal: a 409 concerns one track and goes into `lyricsFailed`, while a
// 503 with the reason "paused" sets `stopped`, records no failure and drops the rest of the plan.
TEST_F(LyricsClient, APeersRefusalIsRecordedAndItsPauseEndsTheExchange) {
    song(QStringLiteral("u"), "[00:01]u");
    const QString mine = tmp.filePath(QStringLiteral("music/m.lrc"));
    writeBytes(mine, "[00:01]mine");
    ASSERT_TRUE(lib->registerLyrics(QStringLiteral("m"), mine));
    const QString hm = hashOf("[00:01]mine");
    const QByteArray refusal = R"({"reason":"not_found"})";
    answers["PUT " + lyricsPath("m", hm) + " HTTP/1.1"] = ScriptedTlsServer::reply(409, refusal);
    answers["GET " + lyricsPath("u", hashOf("[00:01]u")) + " HTTP/1.1"] =
        ScriptedTlsServer::reply(503, R"({"reason":"paused"})");
    exchange(Json{{"takeLyrics", Json::array({Json{{"t", "m"}, {"h", toStd(hm)}}})}});
    EXPECT_EQ(report.lyricsFailed.at(QStringLiteral("m")),
              QStringLiteral("SyncException(http_409: ") + QString::fromUtf8(refusal) + QStringLiteral(")"));

    report = {};
    // The same upload as before is planned again, behind a fetch that meets the pause. The count
    // of 2 below is made up of the first run's PUT and this GET.
    exchange(Json{{"serveLyrics", Json::array({Json{{"t", "u"}, {"h", toStd(hashOf("[00:01]u"))}}})},
                  {"takeLyrics", Json::array({Json{{"t", "m"}, {"h", toStd(hm)}}})}});
    EXPECT_EQ(report.stopped, QStringLiteral("paused"));
    EXPECT_TRUE(report.lyricsFailed.empty());
    EXPECT_EQ(peer->requests.size(), 2);  // the upload after the pause was never tried

    // A stop of the user before the exchange: nothing is asked.
    report = {};
    control.pause();
    exchange(Json{{"takeLyrics", Json::array({Json{{"t", "m"}, {"h", toStd(hm)}}})}});
    EXPECT_EQ(report.stopped, QStringLiteral("paused"));
    EXPECT_EQ(peer->requests.size(), 2);
}

}  // namespace
}  // namespace orlun::test
