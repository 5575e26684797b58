/*
 * Collects this device's addresses afresh from the system's interfaces at each call, so a caller
 * that keeps the list will not see later network changes.
 */
#include "sync/node/mdns_discovery.h"

#include <QNetworkInterface>

namespace orlun {

QList<QHostAddress> MdnsDiscovery::usableAddresses(QAbstractSocket::NetworkLayerProtocol protocol) {
    QList<QHostAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            // Runs before the protocol filter, so AnyIPProtocol does not bring these addresses
            // back.
            if (a.isNull() || a.isLoopback() || a.isLinkLocal()) continue;
            if (protocol != QAbstractSocket::AnyIPProtocol && a.protocol() != protocol) continue;
            out.append(a);
        }
    }
    return out;
}

}  // namespace orlun
