#pragma once
// The sync part of the status bar's left side, shown while no library work runs: indexing
// progress, sync off, no paired devices, or whom this computer is paired or connected with
// and when it last synced. Thread: main thread. Nothing here throws.

#include <QColor>
#include <QDateTime>

#include "shell/desk_status_bar.h"

namespace orlun {

class SyncStatus;

// `sync` may be null (no sync service). `warn` and `dim` are the palette's warning and dim
// text colours; `now` the local time the "last sync" text is measured against.
DeskStatusBar::SyncPart deskSyncStatus(const SyncStatus* sync, const QColor& warn, const QColor& dim,
                                       const QDateTime& now);

// The sync line of the tray menu: "" while sync is not running, else whether devices are
// paired, waiting or connected (and to whom).
QString traySyncText(const SyncStatus* sync);

// Whether sync runs and is connected to at least one paired device (the side menu's dot).
bool syncConnected(const SyncStatus* sync);

}  // namespace orlun
