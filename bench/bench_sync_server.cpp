// Loopback GET of a 1 GB file through the sync server, fetched by curl with a client
// certificate, against the same fetch from `openssl s_server -WWW` with the same
// certificate, key and client-certificate request. Both sides read the same file from the
// page cache; curl is the client in both runs.

#include "bench_harness.h"

#include "sync/net/device_identity.h"
#include "sync/net/http_request.h"
#include "sync/net/peer_book.h"
#include "sync/net/sync_node.h"
#include "sync/store/sync_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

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

// Runs curl to the end while the event loop serves; answers whether it succeeded.
bool runCurl(const QStringList& args) {
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForStarted()) return false;
    loop.exec();
    if (curl.exitCode() != 0) std::fprintf(stderr, "curl: %s\n", curl.readAllStandardError().constData());
    return curl.exitCode() == 0;
}

quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("big.bin"));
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
    IdGen ids;
    const DeviceIdentity server = DeviceIdentity::generate(ids);
    const DeviceIdentity client = DeviceIdentity::generate(ids);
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
    peer.role = QStringLiteral("base");
    peer.platform = QStringLiteral("linux");
    peer.pairedAt = QDateTime::currentDateTimeUtc();
    peer.scanned = true;
    node.book().save(peer);
    PeerSyncLevel level;
    level.level = 3;
    level.minLevel = 3;
    level.given = true;
    node._noteLevel(client.deviceId(), level);
    node.routes().append([&](HttpRequest& r, const Peer&) -> QCoro::Task<bool> {
        if (r.path() != QLatin1String("/orlun/v1/files/big.bin")) co_return false;
        QFile f(data);
        f.open(QIODevice::ReadOnly);
        r.begin(200, {{"Content-Type", "application/octet-stream"}}, f.size());
        while (!f.atEnd()) {
            auto w = r.write(f.read(256 * 1024));
            if (!co_await std::move(w)) break;
        }
        r.end();
        co_return true;
    });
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

    const quint16 basePort = freePort();
    QProcess sServer;
    sServer.setWorkingDirectory(dir.path());
    sServer.start(QStringLiteral("openssl"),
                  {"s_server", "-accept", QString::number(basePort), "-cert", "server.pem", "-key",
                   "server.key", "-verify", "1", "-WWW", "-quiet"});
    sServer.waitForStarted();
    QThread::msleep(500);

    auto curlArgs = [&](quint16 p, const QString& path) {
        return QStringList{"-sS", "-k", "--http1.1", "--cert", dir.filePath("client.pem"), "--key",
                           dir.filePath("client.key"), "-o", "/dev/null",
                           QStringLiteral("https://127.0.0.1:%1%2").arg(p).arg(path)};
    };
    bool ok = true;
    const auto c = bench::compare(
        [&] { ok &= runCurl(curlArgs(port, "/orlun/v1/files/big.bin")); },
        [&] { ok &= runCurl(curlArgs(basePort, "/big.bin")); }, 3);
    sServer.kill();
    sServer.waitForFinished();
    if (!ok) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    bench::report("sync server 1 GB GET vs openssl s_server (curl, client certificate)", c, 1.2);
    std::printf("sync server %.0f MB/s, baseline %.0f MB/s\n", kSize / c.candidate / 1e6,
                kSize / c.baseline / 1e6);
    return 0;
}
