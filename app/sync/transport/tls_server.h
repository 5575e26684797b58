#pragma once
// The sync server's TCP listener: every accepted connection is wrapped in its own
// QSslSocket with a configuration built for it (own certificate and key, the trust list of
// that moment, client certificates asked for but not required), its handshake limited to
// 10 s. A client without a certificate passes with a null peer certificate; one whose
// certificate is outside the trust list fails the handshake.
//
// Connections that show no certificate can only reach the pairing routes; their number is
// bounded: handshakes in progress and secured connections without a certificate beyond
// the limits are refused at once. Each source address has its own smaller share of both
// limits, so that one address cannot keep paired peers or a pairing out, and a connection
// that has sent nothing when the short silence limit passes is dropped.
//
// Thread: the main loop.

#include "core/clock.h"

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace orlun {

class TlsServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr qint64 kHandshakeMs = 10'000;
    static constexpr int kMaxHandshakes = 64;
    static constexpr int kMaxAnonymous = 16;
    static constexpr int kMaxHandshakesPerAddress = 8;
    static constexpr int kMaxAnonymousPerAddress = 4;
    static constexpr qint64 kSilentMs = 2'000;

    struct Hooks {
        // Connection number, remote address: a TCP connection was accepted.
        std::function<void(int, std::optional<QString>)> accepted;
        // The configuration for one connection (certificate, key, trust list).
        std::function<QSslConfiguration()> configuration;
        // A finished handshake; the receiver owns the socket. Elapsed milliseconds.
        std::function<void(int, QSslSocket*, qint64)> secured;
        // A failed, timed-out or refused connection, with the reason.
        std::function<void(int, std::optional<QString>, qint64, QString)> rejected;
    };

    TlsServer(Clock& clock, Hooks hooks, QObject* parent = nullptr);

    // Called when a secured connection without a certificate ends.
    void anonymousClosed(const QString& address);
    int handshakesInProgress() const noexcept { return _handshakes; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Clock* _clock;
    Hooks _hooks;
    int _counter = 0;
    int _handshakes = 0;
    int _anonymous = 0;
    QHash<QString, int> _handshakesFrom;
    QHash<QString, int> _anonymousFrom;
};

}  // namespace orlun
