#pragma once
// LibraryHooks: services of other parts of the desktop that the library screens call, filled
// once by the composition root (process-wide). An empty hook answers "nothing happened":
// moving to the Trash answers false, questions answer none, the tag editor is not offered.
// Thread: main thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "library/track.h"

class QWidget;

namespace orlun {

// The answer of the question asked before songs held by chosen playlists leave a phone.
enum class PlaylistDropChoice { keepPlaylistSongs, remove };

struct LibraryHooks {
    // Moves the paths to the Trash in one call; true when all of them moved.
    std::function<QCoro::Task<bool>(QStringList paths)> recycle;
    // The tag editor: whether it accepts the songs, and opening it.
    std::function<bool(const QList<Track>&)> canEditTagsOf;
    std::function<void(QWidget* context, QList<Track>)> openTagEditor;
    // Whether the process-wide tag writer is installed.
    std::function<bool()> tagWriterInstalled;
    // The playlist-name question; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> askPlaylistName;
    // The playlist question before songs leave a phone; none when dismissed.
    std::function<QCoro::Task<std::optional<PlaylistDropChoice>>(
        QWidget* context, int songs, QStringList playlists, bool single)>
        confirmPlaylistDrop;
    // Shows the file in the file manager (tests replace it).
    std::function<QCoro::Task<>(QString path, bool folder)> reveal;

    static LibraryHooks& get();
};

}  // namespace orlun
