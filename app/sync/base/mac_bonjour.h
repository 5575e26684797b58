#pragma once
// The sync service's discovery on this desktop: the host publishes the device
// on the local network ("orlun/bonjour"); it never browses, peers are reached
// by their pairing data. Thread: main thread.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace orlun {

class ChannelHub;

class MacBonjour {
public:
    static constexpr const char* serviceType = "_orlun._tcp.";

    explicit MacBonjour(ChannelHub* hub);
    explicit MacBonjour(ChannelHub& hub) : MacBonjour(&hub) {}
    virtual ~MacBonjour() = default;

    // Publishes the device. Throws StateError("NetService で名乗れなかった")
    // unless the host answers true.
    virtual QCoro::Task<> advertise(QString deviceId, int port);
    // Stops publishing; failures are ignored.
    virtual QCoro::Task<> stop();
    // Always empty: the host does not browse.
    virtual QList<QVariantMap> browse() const { return {}; }

private:
    QPointer<ChannelHub> _hub;
};

}  // namespace orlun
