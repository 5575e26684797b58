/*
 * Creates the updater before the bridge, whose constructor takes it, then reparents the updater to
 * the bridge, so deleting the bridge deletes both in one go.
 */
#include "host_channels.h"

#include <QDBusConnection>
#include <QMainWindow>

#include "core/channel_hub.h"
#include "host_bridge.h"
#include "updater.h"

namespace orlun {

HostBridge* installHostChannels(ChannelHub& hub, QMainWindow* window) {
    QObject* owner = window ? static_cast<QObject*>(window) : &hub;
    auto* updater = new Updater(window);
    auto* bridge = new HostBridge(hub, window, QDBusConnection::sessionBus(), updater, owner);
    updater->setParent(bridge);
    return bridge;
}

}  // namespace orlun
