#pragma once
// The sync base's start, step by step: the data folder and its backup, the device (renewed
// when a peer showed its data was reset) and its name, the receive folder, the file library,
// gate and node, the answers kept from older versions, the file transfer, listening and
// advertising, and following the node's events. It keeps what only these steps use (the
// advertiser, the device name source) and what they found (SyncStartState); stop withdraws
// the advertisement through it.
//
// The sync base makes one at construction and owns it. The base, and the starter with it,
// may go while a step waits (the program quits): each step that waits then ends the start
// without touching either.
//
// Thread: the main loop.

#include "sync/base/sync_base.h"
#include "sync/base/sync_start_state.h"

namespace orlun {

class SyncBase::Starter {
public:
    // Throws ArgumentError when deviceName is empty.
    Starter(SyncBase& base, ServiceAdvertiser& bonjour, DeviceNameSource deviceName);

    // The steps in order; throws when one fails, and the state keeps the failure's text.
    QCoro::Task<> run();
    // Stop: the device is no longer advertised; a failure is dropped.
    QCoro::Task<> withdraw();
    const SyncStartState& state() const noexcept { return _state; }

private:
    QCoro::Task<> runSteps();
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
    // A peer showed that this device's data was reset: the next start renews it.
    void onSelfReset();

    SyncBase& _base;
    ServiceAdvertiser& _bonjour;
    DeviceNameSource _deviceName;
    SyncStartState _state;
};

}  // namespace orlun
