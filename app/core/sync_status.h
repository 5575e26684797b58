#pragma once
// SyncStatus: what the window frame and the settings screen read of the desktop sync
// service and the few changes they ask of it, as an interface the composition root fills
// with an adapter over the running service. The object notifies (changed()) whenever the
// service changes. Thread: main thread. Nothing here throws; before the service has
// started the lists are empty.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/observable.h"

namespace orlun {

class SyncStatus : public Observable {
    Q_OBJECT
public:
    using Observable::Observable;

    // A paired device (phone or computer) as the status line shows it.
    struct Device {
        QString deviceId;
        // The name the sync screen gives the device.
        QString name;
        bool connected = false;
        // The end of the last round with the device, if any.
        std::optional<QDateTime> lastSync;
    };
    // A paired computer and whether this computer keeps its songs.
    struct Computer {
        QString deviceId;
        QString name;
        bool keepsFiles = false;
    };
    // The library index's progress over the files of one pass.
    struct Indexing {
        bool running = false;
        int done = 0;
        int total = 0;
    };

    virtual bool started() const = 0;
    // Why the last start failed; none while it has not failed.
    virtual std::optional<QString> startError() const = 0;
    // Whether the service accepts connections from peers.
    virtual bool listening() const = 0;
    // Whether the user turned sync off.
    virtual bool paused() const = 0;
    virtual Indexing indexing() const = 0;
    // Every paired device in the peer book's order; empty before the start.
    virtual QList<Device> pairedDevices() const = 0;
    // The number of received lyrics waiting for the user's answer.
    virtual int lyricsQuestions() const = 0;

    // The receive folder in use (known once the service has started).
    virtual QString receiveDir() const = 0;
    // This computer's name as its peers see it; empty when none is stored.
    virtual QString deviceName() const = 0;
    // Stores the name (a blank one clears it).
    virtual void setDeviceName(const QString& name) = 0;
    // The paired computers, in the service's order; empty before the start.
    virtual QList<Computer> pairedComputers() const = 0;
    // The number of songs this computer is to hold (of every computer together).
    virtual int wantedCount() const = 0;
    // Keeps, or stops keeping, the songs of the computer `deviceId` on this computer.
    virtual void keepFilesOf(const QString& deviceId, bool keep) = 0;
};

}  // namespace orlun
