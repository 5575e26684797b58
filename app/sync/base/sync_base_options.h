#pragma once
// SyncBaseOptions: what the program gives the sync base at construction, read by the base
// and the services it makes.
//
// Thread: the main loop.

#include "core/clock.h"
#include "sync/base/desktop_rounds.h"

#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace orlun {

struct SyncBaseOptions {
    Clock* clock = nullptr;  // the system clock when null
    // The sync folder; empty: "sync" inside the application data folder.
    QString dataDir;
    // Where the node listens (all IPv4 addresses by default) and its preferred port.
    QHostAddress bind = QHostAddress::AnyIPv4;
    quint16 port = 53530;

    // ---- what the program gives the service (all optional) ----
    // Sync starts paused (the user's saved choice).
    bool paused = false;
    // The answer for computers paired before the choice to keep their files was asked.
    bool mirrorPeerBases = false;
    // The receive folder the user chose; empty: chosen at start.
    QString configuredReceiveDir;
    // Keeps the receive folder chosen at start.
    std::function<void(const QString&)> setReceiveDirHook;
    // Puts a newer version of an own file in place, keeping the file's attributes.
    std::function<void(const QString& target, const QString& source)> replaceOwnedHook;
    // A song file sync placed or replaced (the library reloads).
    std::function<void(const QString& path)> onFileChanged;
    // App songs whose lyrics a peer changed (the lyrics service forgets them).
    std::function<void(const QSet<QString>& appTrackIds)> onLyricsDropped;
    // Moves files to the trash; answers the ones moved.
    std::function<QCoro::Task<QSet<QString>>(QStringList paths)> recycle;
    // Song files sync removed (the player drops them from its queue).
    std::function<void(const QStringList& paths)> onFilesRemoved;
    // Songs removed from the library (hidden from it, then a reload).
    std::function<QCoro::Task<>(QStringList paths)> onLibraryRemoved;
    // The after-exchange step of a round with another desktop; empty: this device's file
    // transfer run over the exchange's open client, under the round's control. Tests give one
    // to hold a round in its transfer step.
    DesktopRounds::TransferStep roundTransfer;
};

}  // namespace orlun
