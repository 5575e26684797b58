#pragma once
// The sync base's start, step by step: the data folder and its backup, the device (renewed
// when a peer showed its data was reset) and its name, the receive folder, the file library,
// gate and node, the answers kept from older versions, the file transfer, listening and
// advertising, and following the node's events. Each step that waits stops the start when
// the base went meanwhile (the program quits).
//
// Only the sync base makes it.
//
// Thread: the main loop.

#include "sync/base/sync_base.h"

#include <QPointer>
#include <QString>

namespace orlun {

class SyncBase::Starter {
public:
    explicit Starter(SyncBase& base) : _base(&base) {}

    // The steps in order; throws when one fails.
    QCoro::Task<> run();

    // The file beside the data whose presence asks the next start to renew the device.
    static QString renewMarker(const QString& dataDir);

private:
    // Makes the sync folder; answers the folder that holds it.
    QString makeDataDir();
    QCoro::Task<> backupDatabase();
    void openDevice();
    QCoro::Task<> nameDevice();
    void chooseReceiveDir(const QString& supportDir);
    void buildFilesAndNode();
    // Answers kept from older versions about other computers' files, settled before the
    // transfer reads them.
    void markOldBasesChosen();
    void resolveOldAnswers();
    void buildTransfer();
    QCoro::Task<> listenAndAdvertise();
    void followNodeEvents();

    QPointer<SyncBase> _base;
};

}  // namespace orlun
