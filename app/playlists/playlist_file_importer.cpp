/*
 * Wraps the store's import in a callable that holds only a guarded pointer, so it may outlive the
 * store, and reduces the result to a name and a count.
 */
#include "playlists/playlist_file_importer.h"

#include <QPointer>

#include "core/errors.h"
#include "playlists/playlist_store.h"

namespace orlun {

namespace {

QCoro::Task<PlaylistFileOutcome> importInto(QPointer<PlaylistStore> store, QString path) {
    if (!store) throw StateError(QStringLiteral("The playlist store is gone"));
    auto importing = store->importM3uFile(std::move(path));
    const M3uImportResult imported = co_await std::move(importing);
    PlaylistFileOutcome outcome;
    // Without a match there is no playlist to ask, and the name keeps its default.
    if (imported.playlist) outcome.playlistName = imported.playlist->name;
    outcome.unmatched = int(imported.unmatched.size());
    co_return outcome;
}

}  // namespace

PlaylistFileImporter playlistFileImporter(PlaylistStore& store) {
    QPointer<PlaylistStore> guarded(&store);
    return [guarded](QString path) { return importInto(guarded, std::move(path)); };
}

}  // namespace orlun
