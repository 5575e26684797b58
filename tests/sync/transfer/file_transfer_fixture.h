#pragma once
// A file transfer service on a real sync node on loopback TLS, with a paired phone as the
// caller, songs of that phone, raw requests and a client that streams a body after its head.

#include "../node/node_fixture.h"
#include "transfer_fixture.h"

#include "sync/transfer/file_transfer.h"
#include "sync/transfer/transfer_paths.h"

#include <QUrl>

namespace orlun::test {

using orlun::testing::mp3;
using orlun::testing::writeBytes;

struct FileTransferFixture : NodeFixture {
    QTemporaryDir tmp;
    QString receive;
    QString partialDir;
    std::unique_ptr<FileLibrary> lib;
    std::unique_ptr<FileTransfer> xfer;
    std::vector<TransferEvent> events;
    int routed = 0;  // requests that reached the plug-in routes
    qint64 seq = 0;
    qint64 wall = 1'600'000'000'000;

    void SetUp() override {
        NodeFixture::SetUp();
        // The peer is a phone: no direction is blocked.
        node->book().save(peerOf(other, QStringLiteral("mobile")).copyWith({.scanned = true}));
        send(QStringLiteral("device"), other.deviceId(), Json{{"role", "mobile"}});
        node->_noteLevel(other.deviceId(), PeerSyncLevel::fromMap(levels()));
        receive = tmp.filePath(QStringLiteral("Orlun"));
        partialDir = receive + QStringLiteral("/.partial");
        lib = std::make_unique<FileLibrary>(*ts.store, partialDir, receive, &clock);
        xfer = std::make_unique<FileTransfer>(*node, *lib);
        QObject::connect(xfer.get(), &FileTransfer::events, [this](const TransferEvent& e) { events.push_back(e); });
        node->routes().prepend([this](HttpRequest&, const Peer&) -> QCoro::Task<bool> {
            ++routed;
            co_return false;
        });
    }
    void TearDown() override {
        orlun::test::waitFor(xfer->close());
        NodeFixture::TearDown();
        xfer.reset();
        lib.reset();
    }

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
    // A live song of the phone whose current version is `bytes`.
    TrackHashes song(const QString& id, const QByteArray& bytes) {
        const QString p = tmp.filePath(QStringLiteral("probe-") + id + QStringLiteral(".mp3"));
        writeBytes(p, bytes);
        const TrackHashes h = hashTrackFileSync(p);
        QFile::remove(p);
        send(QStringLiteral("track"), id,
             Json{{"audioHash", toStd(h.audioHash)}, {"fileHash", toStd(h.fileHash)}, {"deleted", false},
                  {"title", toStd(id)}, {"artist", "Artist"}, {"format", "mp3"}, {"size", h.size}});
        return h;
    }
    // A song with a file of the user's here.
    TrackHashes ownedSong(const QString& id, const QByteArray& bytes) {
        const TrackHashes h = song(id, bytes);
        const QString p = tmp.filePath(QStringLiteral("music/") + id + QStringLiteral(".mp3"));
        writeBytes(p, bytes);
        lib->registerOwned(id, p, h.fileHash, h.size);
        return h;
    }
    static QByteArray filesPath(const QString& id, const QString& hash) {
        return "/orlun/v1/files/" + QUrl::toPercentEncoding(id) + '/' + QUrl::toPercentEncoding(hash);
    }
    // One raw request over its own connection.
    RawReply raw(const QByteArray& head, const QByteArray& body = {}) {
        Client c(port, &other);
        c.send(head + "\r\n" + body);
        return c.reply();
    }
    // A client that writes the head, waits until the server is handling the request (its
    // routes saw it, so the handler already waits for the body), then writes the body.
    RawReply streamed(const QByteArray& head, const QByteArray& body) {
        Client c(port, &other);
        const int before = routed;
        c.send(head + "\r\n");
        EXPECT_TRUE(spinUntil([&] { return routed > before || c.closed; }));
        c.send(body);
        return c.reply();
    }
    static QByteArray put(const QByteArray& path, qint64 offset, std::optional<qint64> size, qint64 length) {
        QByteArray h = "PUT " + path + "?offset=" + QByteArray::number(offset) + " HTTP/1.1\r\nHost: x\r\n";
        if (size) h += "x-orlun-size: " + QByteArray::number(*size) + "\r\n";
        return h + "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    static QByteArray head(const QByteArray& method, const QByteArray& path, const QByteArray& extra = {}) {
        return method + ' ' + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra;
    }
    std::vector<TransferEventKind> kinds(const QString& direction) const {
        std::vector<TransferEventKind> out;
        for (const auto& e : events) {
            if (e.direction == direction) out.push_back(e.kind);
        }
        return out;
    }
};

}  // namespace orlun::test
