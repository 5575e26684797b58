#include "sync/transport/tls_server.h"

#include "sync/transport/cert_pem.h"
#include "sync/transport/http_connection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <cstddef>
#include <linux/tcp.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orlun {

namespace {

// Whether the client has sent any byte on the connection (the kernel's count, since the
// TLS layer reads what arrives at once). Unknown counts as sent.
bool hasSentAnything(qintptr descriptor) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return true;
    if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return true;
    return info.tcpi_bytes_received > 0;
}

void decrement(QHash<QString, int>& counts, const QString& key) {
    const auto it = counts.find(key);
    if (it == counts.end()) return;
    if (--it.value() <= 0) counts.erase(it);
}

}  // namespace

TlsServer::TlsServer(Clock& clock, Hooks hooks, QObject* parent)
    : QTcpServer(parent), _clock(&clock), _hooks(std::move(hooks)) {}

void TlsServer::anonymousClosed(const QString& address) {
    if (_anonymous > 0) --_anonymous;
    decrement(_anonymousFrom, address);
}

void TlsServer::incomingConnection(qintptr descriptor) {
    const int n = ++_counter;
    const qint64 started = _clock->elapsedMs();
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        if (_hooks.rejected) _hooks.rejected(n, std::nullopt, 0, QStringLiteral("bad socket"));
        return;
    }
    const std::optional<QString> address = hostText(socket->peerAddress());
    if (_hooks.accepted) _hooks.accepted(n, address);
    const QString source = address.value_or(QString());
    if (_handshakes >= kMaxHandshakes || _handshakesFrom.value(source) >= kMaxHandshakesPerAddress) {
        socket->abort();
        socket->deleteLater();
        if (_hooks.rejected) _hooks.rejected(n, address, 0, QStringLiteral("too many connections"));
        return;
    }
    ++_handshakes;
    ++_handshakesFrom[source];

    QSslConfiguration conf = _hooks.configuration ? _hooks.configuration() : QSslConfiguration();
    conf.setPeerVerifyMode(QSslSocket::QueryPeer);
    conf.setHandshakeMustInterruptOnError(true);
    socket->setSslConfiguration(conf);
    // Every peer certificate has the same subject, and OpenSSL's store only tries the first
    // certificate of a subject when it verifies a self-signed one: verification errors about
    // a certificate of this connection's trust list are therefore judged by fingerprint.
    QSet<QString> trusted;
    for (const QSslCertificate& c : conf.caCertificates()) trusted.insert(derFingerprint(c.toDer()));
    auto isTrusted = [trusted](const QSslCertificate& c) {
        return !c.isNull() && trusted.contains(derFingerprint(c.toDer()));
    };

    // One outcome per connection: secured, or rejected with the first reason.
    struct State {
        bool done = false;
        QString verifyError;
        std::unique_ptr<ClockTimer> timer;
        std::unique_ptr<ClockTimer> silence;
    };
    auto state = std::make_shared<State>();
    state->timer = std::make_unique<ClockTimer>(*_clock);
    state->silence = std::make_unique<ClockTimer>(*_clock);
    std::weak_ptr<State> weak = state;
    QPointer<TlsServer> self(this);
    // Holds the state only weakly: the signal connections own it, and they go with the socket.
    auto finish = [this, self, socket, weak, n, address, source, started](std::optional<QString> failure) {
        const auto state = weak.lock();
        if (!state || state->done || !self) return;
        state->done = true;
        state->timer->stop();
        state->silence->stop();
        --_handshakes;
        decrement(_handshakesFrom, source);
        QObject::disconnect(socket, nullptr, this, nullptr);
        const qint64 elapsed = _clock->elapsedMs() - started;
        if (failure) {
            // Never abort inside the TLS library's callbacks: the socket goes on the next turn.
            socket->deleteLater();
            if (_hooks.rejected) _hooks.rejected(n, address, elapsed, *failure);
            return;
        }
        const bool anonymous = socket->peerCertificate().isNull();
        if (anonymous && (_anonymous >= kMaxAnonymous || _anonymousFrom.value(source) >= kMaxAnonymousPerAddress)) {
            socket->abort();
            socket->deleteLater();
            if (_hooks.rejected) _hooks.rejected(n, address, elapsed, QStringLiteral("too many connections"));
            return;
        }
        if (anonymous) {
            ++_anonymous;
            ++_anonymousFrom[source];
            connect(socket, &QObject::destroyed, this, [this, source] { anonymousClosed(source); });
        }
        if (_hooks.secured) {
            _hooks.secured(n, socket, elapsed);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    };

    // A certificate outside the trust list stops the handshake at once: not continuing it
    // makes it fail (reported through errorOccurred below).
    connect(socket, &QSslSocket::handshakeInterruptedOnError, this,
            [state, socket, isTrusted](const QSslError& error) {
                if (isTrusted(error.certificate())) {
                    socket->continueInterruptedHandshake();
                    return;
                }
                if (state->verifyError.isEmpty()) state->verifyError = error.errorString();
            },
            Qt::DirectConnection);
    connect(socket, &QSslSocket::encrypted, this, [finish, state, socket, isTrusted] {
        // With QueryPeer Qt reports verification errors without failing: refuse them here
        // unless they concern a trusted certificate.
        for (const QSslError& e : socket->sslHandshakeErrors()) {
            if (!isTrusted(e.certificate()) || !isTrusted(socket->peerCertificate())) {
                finish(e.errorString());
                return;
            }
        }
        finish(std::nullopt);
    });
    connect(socket, &QSslSocket::errorOccurred, this,
            [finish, state, socket](QAbstractSocket::SocketError) {
                finish(state->verifyError.isEmpty() ? socket->errorString() : state->verifyError);
            });
    connect(socket, &QSslSocket::disconnected, this,
            [finish, state] { finish(QStringLiteral("closed during the handshake")); });
    state->timer->start(kHandshakeMs, [finish] { finish(QStringLiteral("handshake timed out")); });
    const qintptr fd = socket->socketDescriptor();
    state->silence->start(kSilentMs, [finish, fd] {
        if (!hasSentAnything(fd)) finish(QStringLiteral("handshake timed out"));
    });
    socket->startServerEncryption();
}

}  // namespace orlun
