#pragma once
// Files dropped on the window while the song-information editor is open go to the editor
// first. Thread: main thread.

#include <QStringList>
#include <functional>

namespace orlun {

// Set by the song-information editor while it is open: it answers true when it took the
// dropped paths.
inline std::function<bool(const QStringList&)> tagEditDropHook;

}  // namespace orlun
