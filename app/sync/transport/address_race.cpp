/*
 * Opens a TCP connection to all distinct addresses at once and queues those that answer. next()
 * takes from that queue and sleeps on changed() while it is empty and attempts are open.
 */
#include "sync/transport/address_race.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <qcoro/qcorosignal.h>

namespace orlun {

AddressRace::AddressRace(const QStringList& addresses, int port, QObject* parent) : QObject(parent) {
    QStringList unique = addresses;
    unique.removeDuplicates();
    for (const QString& address : unique) {
        auto* socket = new QTcpSocket(this);
        ++_pending;
        auto finish = [this, socket, address](bool reached) {
            // One socket can raise both signals; the flag keeps _pending from dropping twice for
            // it.
            if (socket->property("done").toBool()) return;
            socket->setProperty("done", true);
            --_pending;
            if (reached) _ready.push_back(address);
            socket->abort();
            socket->deleteLater();
            emit changed();
        };
        connect(socket, &QTcpSocket::connected, this, [finish] { finish(true); });
        connect(socket, &QTcpSocket::errorOccurred, this, [finish] { finish(false); });
        socket->connectToHost(address, quint16(port));
    }
}

QCoro::Task<std::optional<QString>> AddressRace::next() {
    QPointer<AddressRace> self(this);
    // changed() also fires for failures, and the race may be deleted during the wait, so
    // everything is tested again after waking.
    while (self && _ready.empty() && _pending > 0) {
        auto wait = qCoro(this, &AddressRace::changed);
        co_await std::move(wait);
    }
    if (!self || _ready.empty()) co_return std::nullopt;
    QString address = _ready.front();
    _ready.pop_front();
    co_return address;
}

}  // namespace orlun
