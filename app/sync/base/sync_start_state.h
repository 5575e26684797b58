#pragma once
// SyncStartState: what the sync base's start found and left for the screens: how the device
// was renewed, the port and addresses it listens on, why the start failed, and whether a peer
// showed since that this device's data was reset (the next start renews it). Only the start's
// steps write it.
//
// Thread: the main loop.

#include "sync/node/sync_device.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace orlun {

struct SyncStartState {
    // How the device was renewed at start; none when it was opened as it was or made anew.
    std::optional<DeviceRenewal> renewal;
    // A peer showed that this device's data was reset: the next start renews it.
    bool restartNeeded = false;
    // Why the last start failed (its error's text); none before a start and after one that
    // succeeded.
    std::optional<QString> error;
    // Where the node listens, once it does.
    std::optional<quint16> port;
    // This device's IPv4 addresses as pairing invites list them, once the node listens.
    QStringList addresses;
};

}  // namespace orlun
