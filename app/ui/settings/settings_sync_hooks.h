#pragma once
// The settings screen's hooks over the sync service's status: what the screen reads of it
// (started, the receive folder, paired devices, this computer's name, the paired computers
// and whether this computer keeps their songs) and the changes it asks (the name, keeping a
// computer's songs). The composition root installs them once. Thread: main thread.

#include "ui/settings/settings_view.h"

namespace orlun {

class SyncStatus;

// Hooks reading `status` (may be null); they answer "not started" once it is gone.
SettingsView::SyncHooks settingsSyncHooks(SyncStatus* status);

}  // namespace orlun
