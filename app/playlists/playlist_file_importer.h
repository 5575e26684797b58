#pragma once
// The hook through which the dropped-file import of the library hands playlist files to
// the playlist store (the composition root installs it). Thread: main thread.

#include "library/file_import.h"

namespace orlun {

class PlaylistStore;

// Imports each file with PlaylistStore::importM3uFile (reading, parsing and matching on a
// worker). The importer throws StateError once the store is gone.
PlaylistFileImporter playlistFileImporter(PlaylistStore& store);

}  // namespace orlun
