#pragma once
// StoreLists: replicated playlists and their rows, ordered by fractional keys, and the
// merge of same-named playlists. The merge runs at the end of the outermost transaction in
// which a change touched a merged playlist, its rows or their songs; every device computes
// the same result (copies of rows get ids derived from the survivor and the source row).
//
// Part of SyncStore (reached through SyncStore::lists()). Thread: the store's loop only.

#include "sync/store/change.h"
#include "sync/store/generation_cache.h"
#include "sync/store/sync_model.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orlun {

class SyncStore;

class StoreLists {
public:
    explicit StoreLists(SyncStore& store) : _s(store) {}
    StoreLists(const StoreLists&) = delete;
    StoreLists& operator=(const StoreLists&) = delete;

    // ---- playlists, rows and order keys ----

    std::vector<sync::Playlist> playlists();
    std::optional<sync::Playlist> playlist(const QString& id);
    std::vector<sync::PlaylistRow> rows(const QString& playlistId, bool includeDeleted = false);
    std::vector<QString> playlistTrackIds(const QString& playlistId);
    QString createPlaylist(const QString& name);
    Change renamePlaylist(const QString& id, const QString& name);
    void deletePlaylist(const QString& id);
    // Null when the track is not live (nothing written). Throws ArgumentError for an
    // anchor that is not a live row of the playlist.
    std::optional<QString> insertRow(const QString& playlistId, const QString& trackId,
                                     const std::optional<QString>& afterRowId);
    // Throws ArgumentError "行が無い: " + id, or for a bad anchor.
    void moveRow(const QString& rowId, const std::optional<QString>& afterRowId);
    void removeRow(const QString& rowId);
    QString _posFor(const QString& playlistId, const std::optional<QString>& afterRowId,
                    const std::optional<QString>& skipRowId = std::nullopt);

    // ---- playlist merge ----

    void _mergePlaylists();
    // Runs a step inside the savepoint; a failing step is rolled back and skipped.
    void _plStep(const std::function<void()>& step);
    void _copyMergedRows(const QString& survivor, const std::vector<QString>& losers);
    void _carrySelections(const QString& survivor, const std::vector<QString>& losers);
    struct PlaylistMergeEntry {
        QString survivor;
        QString deletedAt;  // clock text of the merged playlist's "deleted"
    };
    const std::map<QString, PlaylistMergeEntry>& _playlistMergeMap();
    std::map<QString, std::vector<QString>> _playlistLosers();
    std::map<QString, QString> playlistMerges();
    std::optional<QString> playlistMergedInto(const QString& playlistId);
    bool _plTouches(const Change& change);
    struct PlaylistRefs {
        std::set<QString> playlists;
        std::set<QString> tracks;
    };
    const PlaylistRefs& _plRefs();

private:
    SyncStore& _s;
    GenerationCache<std::map<QString, PlaylistMergeEntry>> _plMergeMapCache;
    std::optional<PlaylistRefs> _plRefsCache;
    qint64 _plRefsPlaylistAt = -1;
    qint64 _plRefsRowAt = -1;
};

// The id of the copy of a source row in a surviving playlist: "pm-" + the first 32 hex digits
// of SHA-256 of survivor id, U+0000 and source row id (UTF-8).
QString playlistCopyId(const QString& survivor, const QString& sourceRow);
// A playlist name without leading and trailing Unicode white space and U+FEFF.
QString trimPlaylistName(const QString& name);

}  // namespace orlun
