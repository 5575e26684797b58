#include "ui/settings/settings_sync_hooks.h"

#include <QPointer>

#include "sync/base/sync_base.h"
#include "sync/net/peer_book.h"
#include "sync/net/sync_node.h"

namespace orlun {

SettingsView::SyncHooks settingsSyncHooks(SyncBase* syncBase) {
    QPointer<SyncBase> base = syncBase;
    SettingsView::SyncHooks hooks;
    hooks.started = [base] { return base && base->started(); };
    hooks.receiveDir = [base] { return base ? base->receiveDir() : QString(); };
    hooks.notifier = [base]() -> Observable* { return base.data(); };
    hooks.pairedCount = [base] {
        return base && base->started() ? int(base->node().book().all().size()) : 0;
    };
    hooks.deviceName = [base] { return base ? base->deviceName() : QString(); };
    hooks.setDeviceName = [base](QString name) {
        if (base) base->setDeviceName(name);
    };
    hooks.computers = [base] {
        QList<SettingsView::SyncComputer> out;
        if (!base || !base->started()) return out;
        for (const Peer& peer : base->pairedBases()) {
            out.push_back({peer.deviceId, base->peerNameFor(peer.deviceId), base->keepsFilesOf(peer.deviceId)});
        }
        return out;
    };
    hooks.wantedCount = [base] { return base ? base->baseWantedCount() : 0; };
    hooks.chooseFiles = [base](QString id, bool keep) {
        if (base) base->chooseBaseFiles(id, keep);
    };
    return hooks;
}

}  // namespace orlun
