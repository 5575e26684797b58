// Loopback transfers of a 1 GB file through the sync server, with curl as the peer and a
// client certificate:
//
// 1. GET: the file fetched through the server's own file route (the one a peer uses: the
//    server's song in the file records, the give filter, progress steps, 256 KiB reads)
//    against the same fetch from `openssl s_server -WWW` with the same certificate, key and
//    client-certificate request. Both sides read the same file from the page cache, curl
//    reads both the same way, and the negotiated protocol and cipher suite of each side is
//    printed so that a difference shows.
// 2. PUT: the file uploaded to the server's own upload route (the one a peer uses: declared
//    size, partial file, verification of the received file's hashes in a worker, placement
//    in the receive folder) against curl uploading the same file to a plain TLS sink plus
//    `openssl dgst -sha256` of the file (SHA-256 with the processor's SHA instructions, as
//    the server's verification computes it). The sink (in this process, on a thread of its own, OpenSSL
//    with blocking reads) asks for the client certificate, takes the request head, writes
//    the body to a file as the server must, and answers 200: the least any receiver that
//    keeps the file can do. Both sides read the source from the page cache and write 1 GB
//    into it; the files written are removed between runs, outside the timing.
//
// Every figure is printed as min/median/max of the timed runs, with the baseline's of the
// same runs. Argument 1: "get" or "put" runs only that part.

#include "bench_harness.h"

#include "fingerprint/audio_fingerprint.h"
#include "sync/transport/device_identity.h"
#include "sync/transport/http_request.h"
#include "sync/node/peer_book.h"
#include "sync/node/sync_node.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/file_transfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace orlun;

namespace {

constexpr qint64 kSize = 1LL << 30;

struct NoGate : SyncGate {
    GateDecision onBegin(const Peer&, const BeginRequest&) override { return {}; }
    void onExchangeDone(const Peer&, bool) override {}
};

void writeText(const QString& path, const QString& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toLatin1());
}

// Runs curl to the end while the event loop serves; answers whether it succeeded. Its
// standard error goes to `err` when one is given.
bool runCurl(const QStringList& args, QByteArray* err = nullptr) {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForStarted()) return false;
    loop.exec();
    const QByteArray text = curl.readAllStandardError();
    if (err) *err = text;
    if (curl.exitCode() != 0) std::fprintf(stderr, "curl: %s\n", text.constData());
    return curl.exitCode() == 0;
}

// The protocol and cipher suite curl reports in its verbose output.
QByteArray negotiated(const QByteArray& verbose) {
    const QByteArray mark = "SSL connection using ";
    const qsizetype at = verbose.indexOf(mark);
    if (at < 0) return "unknown";
    const qsizetype end = verbose.indexOf('\n', at);
    return verbose.mid(at + mark.size(), end < 0 ? -1 : end - at - mark.size()).trimmed();
}

// CPU seconds this process has used, all threads (curl runs in a child and is not counted).
double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds another process has used (its /proc record, in clock ticks).
double cpuSecondsOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = f.readAll();
    // The fields after the command name (which may hold spaces): the state first, user and
    // system time 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// "min/median/max" of seconds, in milliseconds.
QByteArray spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return "none";
    return QByteArray::number(v.front() * 1e3, 'f', 1) + '/' + QByteArray::number(bench::median(v) * 1e3, 'f', 1) +
           '/' + QByteArray::number(v.back() * 1e3, 'f', 1);
}

// The median line of the harness, then min/median/max of both sides and of the ratio of
// each run to the baseline run next to it.
void reportSpread(const char* name, const std::vector<double>& candidate, const std::vector<double>& baseline,
                  double goal) {
    bench::report(name, {bench::median(candidate), bench::median(baseline)}, goal);
    std::vector<double> ratios;
    for (size_t i = 0; i < candidate.size() && i < baseline.size(); ++i) ratios.push_back(candidate[i] / baseline[i]);
    std::sort(ratios.begin(), ratios.end());
    std::printf("  ms min/median/max: candidate %s, baseline %s; run ratio %.3f/%.3f/%.3f (%zu runs)\n",
                spread(candidate).constData(), spread(baseline).constData(), ratios.front(), bench::median(ratios),
                ratios.back(), ratios.size());
    std::fflush(stdout);
}

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Runs curl to the end while the event loop serves; answers its standard output, or
// nothing when it failed.
std::optional<QByteArray> curlOutput(const QStringList& args) {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForStarted()) return std::nullopt;
    loop.exec();
    if (curl.exitCode() != 0) {
        std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
        return std::nullopt;
    }
    return curl.readAllStandardOutput();
}

bool runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The baseline's receiver: TLS on loopback, one upload per connection, the body written to
// a file, 200 when it is all there.
class TlsSink {
public:
    TlsSink(const QString& cert, const QString& key, QString out) : _out(std::move(out)) {
        _ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(_ctx, QFile::encodeName(cert).constData());
        SSL_CTX_use_PrivateKey_file(_ctx, QFile::encodeName(key).constData(), SSL_FILETYPE_PEM);
        // Asks for the client's certificate and takes any, as `s_server -verify` does.
        SSL_CTX_set_verify(_ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(_listen, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(_listen, 4);
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~TlsSink() {
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        _thread.join();
        ::close(_listen);
        SSL_CTX_free(_ctx);
    }
    quint16 port = 0;
    std::atomic<qint64> lastBody{-1};

private:
    void serve() {
        std::vector<char> buf(256 * 1024);
        while (!_stop) {
            const int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(_ctx);
            SSL_set_fd(ssl, fd);
            qint64 body = -1;
            if (SSL_accept(ssl) == 1) body = receive(ssl, buf);
            lastBody = body;
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
    }
    qint64 receive(SSL* ssl, std::vector<char>& buf) {
        QByteArray head;
        qsizetype end = -1;
        while ((end = head.indexOf("\r\n\r\n")) < 0) {
            const int n = SSL_read(ssl, buf.data(), 4096);
            if (n <= 0) return -1;
            head.append(buf.data(), n);
        }
        qint64 length = 0;
        for (const QByteArray& line : head.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        }
        const int out = ::open(QFile::encodeName(_out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QByteArray first = head.mid(end + 4);
        qint64 got = first.size();
        if (!first.isEmpty() && ::write(out, first.constData(), size_t(first.size())) != first.size()) got = -1;
        while (got >= 0 && got < length) {
            const int n = SSL_read(ssl, buf.data(), int(std::min<qint64>(qint64(buf.size()), length - got)));
            if (n <= 0 || ::write(out, buf.data(), size_t(n)) != n) {
                got = -1;
                break;
            }
            got += n;
        }
        ::close(out);
        static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, kReply, int(sizeof kReply - 1));
        return got;
    }

    QString _out;
    SSL_CTX* _ctx = nullptr;
    int _listen = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// A 1 GB MP3: an ID3v2 tag and the fixture's audio frames over and over.
void writeBigMp3(const QString& path) {
    QFile src(QStringLiteral(ORLUN_FIXTURES_DIR "/audio/cbr-noheader.mp3"));
    src.open(QIODevice::ReadOnly);
    const QByteArray audio = src.readAll();
    QByteArray tag("ID3\x03\x00\x00\x00\x00\x00\x0f" "TIT2\x00\x00\x00\x05\x00\x00\x00" "big", 28);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(tag);
    QByteArray block;
    while (block.size() < (1 << 20)) block += audio;
    for (qint64 done = tag.size(); done < kSize; done += block.size()) f.write(block.left(qsizetype(std::min<qint64>(block.size(), kSize - done))));
}


struct Setup {
    QTemporaryDir& dir;
    const DeviceIdentity& server;
    const DeviceIdentity& client;
    SyncStore& store;
    SyncNode& node;
    FileLibrary& library;
    QString receive;  // the library's receive folder
    quint16 port;
};

QStringList curlTls(const QTemporaryDir& dir) {
    return {"-sS", "-k", "--http1.1", "--cert", dir.filePath("client.pem"), "--key", dir.filePath("client.key")};
}

int benchGet(Setup& s) {
    const QString data = s.dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(data);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator rng(42);
        for (qint64 done = 0; done < kSize; done += block.size()) {
            rng.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
    // One of this computer's own songs; the route only compares the hash with the record.
    const QString trackId = QStringLiteral("own-song");
    const QString fileHash = QStringLiteral("f1:own");
    s.library.registerOwned(trackId, data, fileHash, kSize);
    const QString route = QStringLiteral("/orlun/v1/files/%1/%2")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(trackId)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(fileHash)));

    const quint16 basePort = freePort();
    QProcess sServer;
    sServer.setWorkingDirectory(s.dir.path());
    sServer.start(QStringLiteral("openssl"),
                  {"s_server", "-accept", QString::number(basePort), "-cert", "server.pem", "-key",
                   "server.key", "-verify", "1", "-WWW", "-quiet"});
    sServer.waitForStarted();
    QThread::msleep(500);

    auto curlArgs = [&](quint16 p, const QString& path) {
        return curlTls(s.dir) + QStringList{"-f", "-o", "/dev/null", QStringLiteral("https://127.0.0.1:%1%2").arg(p).arg(path)};
    };
    bool ok = true;
    auto candidate = [&](QByteArray* verbose) {
        ok &= runCurl(curlArgs(s.port, route) + (verbose ? QStringList{"-v"} : QStringList()), verbose);
    };
    auto baseline = [&](QByteArray* verbose) {
        ok &= runCurl(curlArgs(basePort, "/big.bin") + (verbose ? QStringList{"-v"} : QStringList()), verbose);
    };
    // The warm-up round tells which protocol and cipher suite each side settled on.
    QByteArray candidateTls, baselineTls;
    candidate(&candidateTls);
    baseline(&baselineTls);
    // The servers' CPU time too: unlike the wall time, the load of the machine hardly moves it.
    std::vector<double> a, b, cpuA, cpuB;
    for (int run = 0; run < 5 && ok; ++run) {
        const double ownBefore = ownCpuSeconds();
        a.push_back(bench::secondsOf([&] { candidate(nullptr); }));
        cpuA.push_back(ownCpuSeconds() - ownBefore);
        const double baseBefore = cpuSecondsOf(sServer.processId());
        b.push_back(bench::secondsOf([&] { baseline(nullptr); }));
        cpuB.push_back(cpuSecondsOf(sServer.processId()) - baseBefore);
    }
    sServer.kill();
    sServer.waitForFinished();
    s.library.unregister(trackId);
    QFile::remove(data);
    if (!ok) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    reportSpread("sync server 1 GB GET vs openssl s_server (curl, client certificate)", a, b, 1.2);
    std::printf("  server CPU ms min/median/max: sync server %s, s_server %s\n", spread(cpuA).constData(),
                spread(cpuB).constData());
    std::printf("  TLS: sync server %s, baseline %s\n", negotiated(candidateTls).constData(),
                negotiated(baselineTls).constData());
    std::printf("  sync server %.0f MB/s, baseline %.0f MB/s\n", kSize / bench::median(a) / 1e6,
                kSize / bench::median(b) / 1e6);
    return 0;
}

int benchPut(Setup& s) {
    const QString source = s.dir.filePath(QStringLiteral("big.mp3"));
    writeBigMp3(source);
    const TrackHashes hashes = hashTrackFileSync(source);  // also brings the file into the page cache

    // The client (a phone) has the song; this computer wants it.
    qint64 seq = 0;
    qint64 wall = QDateTime::currentMSecsSinceEpoch() - 60'000;
    auto send = [&](const QString& kind, const QString& id, Json data) {
        Change c;
        c.origin = s.client.deviceId();
        c.seq = ++seq;
        c.hlc = Hlc(++wall, 0, s.client.deviceId());
        c.kind = kind;
        c.id = id;
        c.data = std::move(data);
        s.store.log().applyRemote({c});
    };
    send(QStringLiteral("device"), s.client.deviceId(), Json{{"role", "mobile"}});
    const QString trackId = QStringLiteral("big-song");
    send(QStringLiteral("track"), trackId,
         Json{{"audioHash", toStd(hashes.audioHash)}, {"fileHash", toStd(hashes.fileHash)}, {"deleted", false},
              {"title", "big"}, {"artist", "Artist"}, {"format", "mp3"}, {"size", hashes.size}});
    const QString& receive = s.receive;
    FileLibrary& library = s.library;

    const QString url = QStringLiteral("https://127.0.0.1:%1/orlun/v1/files/%2/%3?offset=0")
                            .arg(s.port)
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(trackId)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(hashes.fileHash)));
    const QStringList upload = {"-T", source, "-H", "Expect:", "-H",
                                QStringLiteral("x-orlun-size: %1").arg(hashes.size)};
    const QString sinkFile = s.dir.filePath(QStringLiteral("sink.bin"));
    TlsSink sink(s.dir.filePath("server.pem"), s.dir.filePath("server.key"), sinkFile);
    const QString sinkUrl = QStringLiteral("https://127.0.0.1:%1/big.mp3").arg(sink.port);

    bool ok = true;
    auto candidate = [&] {
        const auto out = curlOutput(curlTls(s.dir) + upload + QStringList{url});
        if (!out || !out->contains("\"done\":true")) {
            std::fprintf(stderr, "upload: %s\n", out ? out->constData() : "failed");
            ok = false;
        }
    };
    auto toSink = [&] {
        ok &= curlOutput(curlTls(s.dir) + upload + QStringList{"-o", "/dev/null", sinkUrl}).has_value();
        ok &= sink.lastBody == hashes.size;
    };
    auto sha256WithCpuInstructions = [&] { ok &= runTool(QStringLiteral("openssl"), {"dgst", "-sha256", source}); };
    // Outside the timing: the placed copy and the sink's file go, so that every upload is
    // taken anew into a fresh file.
    auto reset = [&] {
        for (const QString& id : library.unregisterAll(trackId)) (void)id;
        QDir(receive).removeRecursively();
        QFile::remove(sinkFile);
        ::sync();
    };
    std::vector<double> a, fair, up;
    for (int run = 0; run < 4 && ok; ++run) {
        reset();
        const double ta = bench::secondsOf(candidate);
        reset();
        const double tu = bench::secondsOf(toSink);
        const double tf = bench::secondsOf(sha256WithCpuInstructions);
        if (run > 0) {  // the first round warms up
            a.push_back(ta);
            fair.push_back(tu + tf);
            up.push_back(tu);
        }
    }
    reset();
    if (!ok) {
        std::fprintf(stderr, "an upload failed\n");
        return 1;
    }
    reportSpread("sync server 1 GB PUT with verification vs curl to a TLS sink + openssl dgst -sha256", a, fair, 1.3);
    std::printf("  sync server %.0f MB/s; upload to the sink alone %s ms\n", kSize / bench::median(a) / 1e6,
                spread(up).constData());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QTemporaryDir dir;
    IdGen ids;
    const DeviceIdentity server = DeviceIdentity::generate(ids.uuid());
    const DeviceIdentity client = DeviceIdentity::generate(ids.uuid());
    for (const auto& [name, text] : {std::pair{"server.pem", server.cert()}, {"server.key", server.key()},
                                     {"client.pem", client.cert()}, {"client.key", client.key()}}) {
        writeText(dir.filePath(QLatin1String(name)), text);
    }

    auto store = SyncStore::open(server.deviceId(), dir.filePath(QStringLiteral("sync.db")));
    NoGate gate;
    SyncNode node(gate, server, *store, SyncNodeOptions{nullptr, 0});
    Peer peer;
    peer.deviceId = client.deviceId();
    peer.cert = client.cert();
    // A phone: this computer serves it songs and takes its songs in.
    peer.role = QStringLiteral("mobile");
    peer.platform = QStringLiteral("android");
    peer.pairedAt = QDateTime::currentDateTimeUtc();
    peer.scanned = true;
    node.book().save(peer);
    PeerSyncLevel level;
    level.level = 3;
    level.minLevel = 3;
    level.given = true;
    node._noteLevel(client.deviceId(), level);
    quint16 port = 0;
    {
        QEventLoop loop;
        auto listen = [&]() -> QCoro::Task<> {
            port = co_await node.listen(QHostAddress::LocalHost);
            loop.quit();
        };
        auto t = listen();
        if (port == 0) loop.exec();
    }
    const QString receive = dir.filePath(QStringLiteral("Orlun"));
    FileLibrary library(*store, receive + QStringLiteral("/.partial"), receive);
    FileTransfer transfer(node, library);
    Setup setup{dir, server, client, *store, node, library, receive, port};
    int rc = 0;
    if (only.isEmpty() || only == "get") rc |= benchGet(setup);
    if (only.isEmpty() || only == "put") rc |= benchPut(setup);
    auto closing = transfer.close();
    QCoro::waitFor(std::move(closing));
    return rc;
}
