#pragma once
// Local network discovery. Here: the addresses this device can be reached at, which the
// desktop advertises and builds pairing invites from.
//
// Thread: any.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>

namespace orlun {

class MdnsDiscovery {
public:
    // Interface by interface, every address that is neither loopback nor link-local; only
    // IPv4 ones when `protocol` is IPv4Protocol, only IPv6 ones for IPv6Protocol.
    static QList<QHostAddress> usableAddresses(
        QAbstractSocket::NetworkLayerProtocol protocol = QAbstractSocket::AnyIPProtocol);
};

}  // namespace orlun
