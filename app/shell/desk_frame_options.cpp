/*
 * Checks that the optional parts of a window frame come in complete groups, throwing at the first
 * group that does not.
 */
#include "shell/desk_frame_options.h"

#include <stdexcept>

namespace orlun {

void DeskFrameOptions::check() const {
    if (bool(newPlaylist) != bool(importPlaylist)) {
        throw std::invalid_argument("DeskFrameOptions: the playlist entries come as a pair");
    }
    const bool playlistScreens = views.count(DeskSection::playlists) || views.count(DeskSection::playlist);
    // The pair check has passed, so testing one entry covers both.
    if (playlistScreens && !newPlaylist) {
        throw std::invalid_argument("DeskFrameOptions: the playlist screens need the side menu's playlist entries");
    }
    // A part and a dot without a notifier count 2 and throw. A notifier already destroyed reads as
    // null and counts as absent.
    const int syncParts = int(bool(syncPart)) + int(bool(syncDot)) + int(!syncNotifier.isNull());
    if (syncParts != 0 && syncParts != 3) {
        throw std::invalid_argument("DeskFrameOptions: the sync status needs its part, its dot and its notifier");
    }
}

}  // namespace orlun
