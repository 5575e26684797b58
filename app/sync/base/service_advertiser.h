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

class ServiceAdvertiser {
public:
    static constexpr const char* serviceType = "_orlun._tcp.";

    explicit ServiceAdvertiser(ChannelHub* hub);
    explicit ServiceAdvertiser(ChannelHub& hub) : ServiceAdvertiser(&hub) {}
    virtual ~ServiceAdvertiser() = default;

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
