#pragma once
// A TLS server on loopback that answers every request with a scripted raw reply, records
// the bytes each connection sent after its handshake, and can stay silent.

#include "sync/transport/device_identity.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <functional>

namespace orlun::test {

class ScriptedTlsServer : public QTcpServer {
public:
    // Request bytes -> raw reply bytes (written, then the connection is closed); a null
    // array holds the connection open without a reply.
    using Script = std::function<QByteArray(const QByteArray& request)>;

    ScriptedTlsServer(const DeviceIdentity& identity, Script script) : _identity(identity), _script(std::move(script)) {
        listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return serverPort(); }

    int connections = 0;
    QList<QByteArray> requests;  // complete requests, in order
    qint64 bytesReceived = 0;
    bool silent = false;  // accept TCP, never answer the handshake

    static QByteArray reply(int status, const QByteArray& body, const QByteArray& extra = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n" + extra +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        ++connections;
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        if (silent) return;
        QSslConfiguration conf;
        conf.setLocalCertificate(QSslCertificate(_identity.cert().toLatin1()));
        conf.setPrivateKey(QSslKey(_identity.key().toLatin1(), QSsl::Ec));
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(conf);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            const QByteArray got = socket->readAll();
            bytesReceived += got.size();
            *buffer += got;
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            qint64 length = 0;
            for (const QByteArray& line : buffer->left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length) return;
            requests.append(*buffer);
            const QByteArray answer = _script(*buffer);
            buffer->clear();
            if (answer.isNull()) return;  // hold the connection open without a reply
            // Written in pieces as the socket drains (one huge write makes OpenSSL's buffer
            // grow in small steps).
            auto sent = std::make_shared<qsizetype>(0);
            auto feed = [socket, answer, sent] {
                while (*sent < answer.size() && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 512 * 1024) {
                    const qsizetype n = qMin<qsizetype>(64 * 1024, answer.size() - *sent);
                    socket->write(answer.constData() + *sent, n);
                    *sent += n;
                }
                if (*sent == answer.size() && socket->bytesToWrite() == 0) socket->disconnectFromHost();
            };
            QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, feed);
            feed();
        });
        socket->startServerEncryption();
    }

private:
    DeviceIdentity _identity;
    Script _script;
};

}  // namespace orlun::test
