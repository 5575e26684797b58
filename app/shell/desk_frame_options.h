#pragma once
// What the window frame shows from the higher areas, filled by the composition root and
// handed to each frame it builds: the view of each section, the side menu's playlist
// entries and the sync status. Each frame keeps its own copy, so two programs in one
// process never see each other's screens. Thread: main thread.

#include <QPointer>
#include <functional>
#include <map>

#include "core/observable.h"
#include "shell/desk_status_bar.h"
#include "widgets/desk_main_args.h"
#include "widgets/or_palette.h"

namespace orlun {

struct DeskFrameOptions {
    // The main area's view of each section; a section without one shows a placeholder.
    std::map<DeskSection, DeskViewFactory> views;
    // The side menu's "new playlist" and "import playlist" entries: both or neither, and
    // both whenever the playlist screens are plugged in.
    std::function<void(QWidget* context)> newPlaylist;
    std::function<void(QWidget* context)> importPlaylist;
    // The sync status: the status bar's sync part, whether the Sync entry shows its
    // connection dot, and the object whose changes redraw both. All three or none.
    std::function<DeskStatusBar::SyncPart(const OrPalette&)> syncPart;
    std::function<bool()> syncDot;
    QPointer<Observable> syncNotifier;

    // Throws std::invalid_argument naming what is missing when a group is incomplete.
    void check() const;
};

}  // namespace orlun
