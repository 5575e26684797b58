#pragma once
// The values a device's selection page shows, worked out anew at every build from the
// present edits and the data: what is chosen and its size, the library's count and size,
// the groups of songs by album, artist or folder that pass the filter, the chosen playlists
// that hold each song, the folder rows and the covers.
//
// Thread: main thread (plain values). Nothing here throws.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "library/track.h"
#include "ui/library/folder_tree.h"
#include "ui/sync/sync_selection_data.h"
#include "ui/sync/sync_selection_model.h"

namespace orlun {

// The rows of the song list: at most this many are built.
inline constexpr int kSyncSelectionRows = 300;

// A group of the song list: its key and the indices of its songs in SyncSelectionData::songs
// (shared between copies).
struct SyncSelectionGroup {
    QString key;
    QList<int> songs;
};

// The tick state of a group or folder box.
enum class SyncTick { off, mixed, on };

struct SyncSelectionValues {
    QSet<QString> chosen;
    int libraryCount = 0;
    qint64 librarySize = 0;
    qint64 chosenSize = 0;
    int chosenPlaylists = 0;
    // Groups whose key passes the filter, in plain text order of their keys.
    std::vector<SyncSelectionGroup> visible;
    // The canonical ids of every entry of every visible group, in order.
    QStringList visibleIds;
    // Canonical id -> names of the chosen live playlists that hold it.
    QHash<QString, QStringList> namesBySong;
    // Folder grouping only: the tree of the visible groups and its shown rows.
    std::vector<FolderNodeRef> roots;
    QList<FolderRowRef> folderRows;
    // Cover key -> index of the group's first song (see coverKey).
    QHash<QString, int> covers;

    // The box state over canonical ids.
    SyncTick stateOf(const QStringList& ids) const;
    // How many of the ids are chosen.
    int chosenCount(const QStringList& ids) const;
};

// The group key of a song: album + U+0001 + artist, the artist, or its folder (the path up
// to its last "/", the whole path when there is none after the first character, "\" read
// as "/").
QString syncGroupKey(const Track& track, SyncSelectionModel::GroupBy by);
// The key covers are looked up by: lower-cased for albums and artists, the path key for
// folders.
QString syncCoverKey(const QString& groupKey, SyncSelectionModel::GroupBy by);
// The song a folder row shows: that of its own path, else the first child's that has one,
// depth first; none without.
std::optional<int> syncFolderCover(const FolderNode& node, const QHash<QString, int>& covers);

// The groups of one take of the data under one grouping, sorted by key, with their
// lower-cased keys for the filter and the ids of all their songs in order: kept between
// builds while neither changes. Also the library's count and size of one take of the data
// and one set of songs here, kept while neither changes.
struct SyncSelectionGroupCache {
    qint64 generation = 0;
    SyncSelectionModel::GroupBy by = SyncSelectionModel::GroupBy::album;
    std::vector<SyncSelectionGroup> groups;
    QStringList lowerKeys;
    QStringList allIds;

    qint64 countedGeneration = 0;
    QSet<QString> countedHere;
    int libraryCount = 0;
    qint64 librarySize = 0;
};

// `cache` may be null (the groups are then made anew).
SyncSelectionValues computeSelectionValues(const SyncSelectionModel& model, const SyncSelectionData& data,
                                           SyncSelectionGroupCache* cache = nullptr);

}  // namespace orlun
