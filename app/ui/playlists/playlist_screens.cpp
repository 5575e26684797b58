/*
 * Ties the playlist actions to the sync-backed change source and gives both to the views, menus
 * and drops that use them. The change source is made first and its pointer goes into the action
 * options, so each view built here sees the same changes. The view factories hold plain pointers
 * to the actions and the library and may run only while both live. Flows that ask the user run as
 * detached coroutines, so their callers get no outcome.
 */
#include "ui/playlists/playlist_screens.h"

#include <stdexcept>

#include "core/async.h"
#include "playlists/playlist_store.h"
#include "ui/library/library_hooks.h"
#include "ui/library/song_table.h"
#include "ui/library/track_menu.h"
#include "ui/playlists/playlist_drop_confirm.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/playlists/sync_playlist_changes.h"

namespace orlun {

PlaylistScreens::PlaylistScreens(Options options)
    : _library(options.library), _changes(std::make_unique<SyncPlaylistChanges>(options.sync)) {
    if (!_library) throw std::invalid_argument("PlaylistScreens needs the media library");
    // Must come before the options are moved into the actions. The actions keep a plain pointer;
    // _changes is declared ahead of _actions and so is destroyed after it.
    options.actions.changes = _changes.get();
    _actions = std::make_unique<PlaylistActions>(std::move(options.actions));
}

PlaylistScreens::~PlaylistScreens() = default;

DeskViewFactory PlaylistScreens::playlistsView() const {
    PlaylistActions* actions = _actions.get();
    MediaLibrary* library = _library;
    return [actions, library](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new PlaylistsView(*actions, library, args.mainWidth, parent);
    };
}

DeskViewFactory PlaylistScreens::playlistView() const {
    PlaylistActions* actions = _actions.get();
    MediaLibrary* library = _library;
    // A place without an id still gets a page; the page's own store lookup decides what it shows.
    return [actions, library](const DeskMainArgs& args, QWidget* parent) -> QWidget* {
        return new PlaylistView(*actions, library, args.place.id.value_or(QString()), args.mainWidth,
                                args.windowWidth, parent);
    };
}

void PlaylistScreens::newPlaylist(QWidget* context) { startDetached(_actions->newPlaylist(context)); }

void PlaylistScreens::importPlaylist(QWidget* context) { startDetached(_actions->importPlaylist(context)); }

// Returns 0 both for data that carries no song drag and for a drag with no songs.
int PlaylistScreens::draggedSongs(const QMimeData* data) const {
    const TrackDrag* songs = TrackDrag::from(data);
    return songs ? int(songs->tracks().size()) : 0;
}

void PlaylistScreens::dropSongs(QWidget* context, const QMimeData* data, const QString& playlistId) {
    const TrackDrag* songs = TrackDrag::from(data);
    if (!songs || songs->tracks().isEmpty()) return;
    startDetached(addToPlaylist(context, songs->tracks(), playlistId));
}

QList<DeskMenuItem> PlaylistScreens::rowMenu(QWidget* context, const QString& playlistId) {
    const PlaylistPtr playlist = _actions->playlists().byId(playlistId);
    if (!playlist) return {};
    return _actions->menu(context, *playlist);
}

void PlaylistScreens::install() {
    // Neither hook captures this object, so they stay callable after it is gone.
    LibraryHooks::get().askPlaylistName = [](QWidget* context) -> QCoro::Task<std::optional<QString>> {
        auto asking = PlaylistActions::askName(context);
        co_return co_await std::move(asking);
    };
    LibraryHooks::get().confirmPlaylistDrop = [](QWidget* context, int songs, QStringList names,
                                                 bool single) -> QCoro::Task<std::optional<PlaylistDropChoice>> {
        auto asking = confirmPlaylistDrop(context, songs, std::move(names), single);
        co_return co_await std::move(asking);
    };
}

}  // namespace orlun
