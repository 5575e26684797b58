#pragma once
// PlaylistScreens: the playlist screens as the program mounts them: the playlist actions and
// the sync changes they answer, the view factories of the Playlists screen and of a
// playlist's page, the side menu's new-playlist and import entries (the composition root
// hands these to the frame), and the name and playlist-drop questions of the library
// screens. Made once by the composition root.
// Thread: main thread.

#include <memory>

#include "ui/playlists/playlist_actions.h"
#include "widgets/desk_main_args.h"
#include "widgets/playlist_row_actions.h"

namespace orlun {

class MediaLibrary;
class SyncBase;

class PlaylistScreens : public PlaylistRowActions {
public:
    struct Options {
        PlaylistActions::Options actions;  // its `changes` is filled here
        MediaLibrary* library = nullptr;
        SyncBase* sync = nullptr;  // may be null (no sync service)
    };

    // Throws std::invalid_argument when a required service is missing.
    explicit PlaylistScreens(Options options);
    ~PlaylistScreens() override;

    // Sets the library screens' playlist questions (process-wide).
    void install();

    // The view factories of the Playlists screen and of a playlist's page, for the frame.
    DeskViewFactory playlistsView() const;
    DeskViewFactory playlistView() const;
    // The side menu's new-playlist and import entries: start the flow and return.
    void newPlaylist(QWidget* context);
    void importPlaylist(QWidget* context);

    // The side menu's playlist rows: song drags and the playlist's context menu.
    int draggedSongs(const QMimeData* data) const override;
    void dropSongs(QWidget* context, const QMimeData* data, const QString& playlistId) override;
    QList<DeskMenuItem> rowMenu(QWidget* context, const QString& playlistId) override;

    PlaylistActions& actions() noexcept { return *_actions; }
    PlaylistChangeSource& changes() noexcept { return *_changes; }

private:
    MediaLibrary* _library;
    std::unique_ptr<PlaylistChangeSource> _changes;
    std::unique_ptr<PlaylistActions> _actions;
};

}  // namespace orlun
