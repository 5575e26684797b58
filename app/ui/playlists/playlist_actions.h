#pragma once
// PlaylistActions: what the user does with a whole playlist from the playlist screens and
// the side menu: its context menu (play, shuffle, queue, rename, export, the sync choice,
// delete), the delete question, renaming, M3U8 export, a new empty playlist, the import of
// an M3U/M3U8 file picked by the user, and the playlist name dialog with its defaults.
//
// Built once by the composition root with every service it needs (checked at construction)
// and handed to the playlist screens. Messages after an asynchronous step are shown only
// while the calling widget still exists. Thread: main thread.

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "library/media_library.h"
#include "playlists/playlist.h"
#include "widgets/desk_menu_item.h"

class QWidget;

namespace orlun {

class PlaylistChangeSource;
class PlaylistStore;
class PrefStore;
class DesktopPrefs;

class PlaylistActions {
public:
    using PickFile = std::function<QCoro::Task<std::optional<PickedPlaylistFile>>()>;

    struct Options {
        PlaylistStore* playlists = nullptr;
        // Where exports remember their files ("win.m3u." keys).
        PrefStore* prefs = nullptr;
        // The window preferences (automatic export switch); may be null (off).
        DesktopPrefs* desktopPrefs = nullptr;
        // The export folder now.
        std::function<QString()> exportDir;
        // The user's pick of a playlist file; none when cancelled; throws when unreadable.
        PickFile pickFile;
        // The playlist changes of sync.
        PlaylistChangeSource* changes = nullptr;
    };

    // Throws std::invalid_argument when a service other than desktopPrefs is missing.
    explicit PlaylistActions(Options options);

    PlaylistStore& playlists() const noexcept { return *_o.playlists; }
    PlaylistChangeSource& changes() const noexcept { return *_o.changes; }
    PrefStore& prefs() const noexcept { return *_o.prefs; }
    DesktopPrefs* desktopPrefs() const noexcept { return _o.desktopPrefs; }
    QString exportDir() const { return _o.exportDir(); }

    // The context menu of a playlist, built from its songs now.
    QList<DeskMenuItem> menu(QWidget* context, const Playlist& playlist);
    // Plays the playlist's songs from the first (shuffled or not); nothing without songs.
    void play(QWidget* context, const Playlist& playlist, bool shuffled) const;

    QCoro::Task<> deletePlaylist(QWidget* context, QString id);
    QCoro::Task<> renamePlaylist(QWidget* context, QString id);
    // Writes the file and reports it; completes when done (also after a failure).
    QCoro::Task<> exportPlaylist(QWidget* context, QString id);
    // Name dialog, new playlist, its page.
    QCoro::Task<> newPlaylist(QWidget* context);
    // Import flow, then the new playlist's page.
    QCoro::Task<> importPlaylist(QWidget* context);
    // Pick, check, import, report; the new playlist or null.
    QCoro::Task<PlaylistPtr> importM3uFlow(QWidget* context);

    // The name dialog; empty texts take the defaults ("New playlist", "Playlist name",
    // "Create"). The trimmed name, or none when blank or cancelled.
    static QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title = {}, QString hint = {},
                                                       QString initial = {}, QString ok = {});

    // The label the shell shows for plays started from a playlist.
    static QString playLabel() { return QStringLiteral("プレイリストから再生"); }

private:
    Options _o;
};

}  // namespace orlun
