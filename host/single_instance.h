#pragma once
// One running instance per data folder. At start the process takes the data folder's
// lock; when another process holds it, this one asks that instance over the session bus
// to show its window and then ends, having written nothing. The instance that holds the
// lock answers such requests under a bus name derived from its data folder, so instances
// with different homes never reach each other.
// Thread: main thread.

#include <QObject>
#include <QString>

#include "data_folder_lock.h"

namespace orlun {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orlun.Player")
public:
    enum class Outcome {
        first,       // this process holds the folder and answers activation requests
        handedOver,  // another instance holds it and was asked to show its window
        refused,     // another instance holds it and could not be reached, or locking failed
    };

    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over; see Outcome. `waitMs` bounds how long a second start
    // waits for the holder to appear on the bus (it registers right after locking).
    Outcome claim(int waitMs = 3000);
    // Gives the data folder up (the lock and the bus name) before the process ends, so a
    // new start is not refused meanwhile. Nothing when not held.
    void release();
    // The user text for `refused` (empty otherwise).
    QString message() const { return _message; }

    static QString serviceName(const QString& dataFolder);
    static QString objectPath() { return QStringLiteral("/org/orlun/Player"); }

public Q_SLOTS:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

Q_SIGNALS:
    // A second start asked to see the window.
    void activateRequested();

private:
    bool askRunningInstance(int waitMs);
    void listen();

    QString _dataFolder;
    QString _message;
    DataFolderLock _lock;
    bool _registered = false;
};

}  // namespace orlun
