/*
 * Builds the callbacks through which the settings screen reads and changes the sync status, so the
 * screen works with plain values and not with that class. Each callback keeps its own weak pointer
 * and tests it when called, so the hooks may outlive the status: reads then give false, zero, an
 * empty text or list, or a null notifier, and changes are dropped.
 */
#include "ui/settings/settings_sync_hooks.h"

#include <QPointer>

#include "core/sync_status.h"

namespace orlun {

SettingsView::SyncHooks settingsSyncHooks(SyncStatus* syncStatus) {
    QPointer<SyncStatus> status = syncStatus;
    SettingsView::SyncHooks hooks;
    hooks.started = [status] { return status && status->started(); };
    hooks.receiveDir = [status] { return status ? status->receiveDir() : QString(); };
    hooks.notifier = [status]() -> Observable* { return status.data(); };
    hooks.pairedCount = [status] { return status ? int(status->pairedDevices().size()) : 0; };
    hooks.deviceName = [status] { return status ? status->deviceName() : QString(); };
    hooks.setDeviceName = [status](QString name) {
        if (status) status->setDeviceName(name);
    };
    hooks.computers = [status] {
        QList<SettingsView::SyncComputer> out;
        if (!status) return out;
        for (const SyncStatus::Computer& computer : status->pairedComputers()) {
            // Filled by position, so the order here must match the fields of SyncComputer.
            out.push_back({computer.deviceId, computer.name, computer.keepsFiles});
        }
        return out;
    };
    hooks.wantedCount = [status] { return status ? status->wantedCount() : 0; };
    hooks.chooseFiles = [status](QString id, bool keep) {
        if (status) status->keepFilesOf(id, keep);
    };
    return hooks;
}

}  // namespace orlun
