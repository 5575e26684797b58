#pragma once
// MacBonjour: advertises this device on the local network through the host program's
// "orlun/bonjour" channel. The host publishes; it does not browse, so browse finds nothing
// and peers are reached by their pairing data.
//
// Thread: the main loop.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace orlun {

class ChannelHub;

class MacBonjour {
public:
    static constexpr char kChannel[] = "orlun/bonjour";
    static constexpr char kServiceType[] = "_orlun._tcp.";

    explicit MacBonjour(ChannelHub& hub) : _hub(&hub) {}
    virtual ~MacBonjour() = default;

    // Publishes the service named by the device id with TXT id, v "1", l "3", m "3". Throws
    // StateError "NetService で名乗れなかった" unless the host answers true.
    virtual QCoro::Task<> advertise(QString deviceId, int port);
    // Withdraws the service; failures are ignored.
    virtual QCoro::Task<> stop();
    // Device ids found nearby: always none on this platform.
    virtual QStringList browse() { return {}; }

private:
    ChannelHub* _hub;
};

}  // namespace orlun
