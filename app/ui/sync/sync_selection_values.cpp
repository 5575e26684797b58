/*
 * Works out what the selection page displays from the current edits and one take of the data.
 * computeSelectionValues resolves the chosen songs and the library totals first, then the playlist
 * names by song, then the groups that pass the filter, and last, under folder grouping, the covers
 * and the tree made from those groups. A caller's cache can carry the grouping and the library
 * totals from one call to the next, each with its own generation stamp. Groups hold indices into
 * data.songs, so a result only makes sense together with the data it was computed from.
 */
#include "ui/sync/sync_selection_values.h"

#include <algorithm>

#include "core/path_key.h"

namespace orlun {

namespace {

// Folder grouping: the groups as (folder, canonical ids) for the folder tree.
FolderEntries folderEntries(const std::vector<SyncSelectionGroup>& groups, const SyncSelectionData& data) {
    FolderEntries out;
    out.reserve(groups.size());
    for (const auto& group : groups) {
        QStringList ids;
        ids.reserve(qsizetype(group.songs.size()));
        for (int song : group.songs) ids.append(data.songs[size_t(song)].id);
        out.emplace_back(group.key, std::move(ids));
    }
    return out;
}

// One pass over the songs: slot maps a key to its position in out.groups, so a song finds its
// group without a search. Keys A, B, A give the groups {0, 2} and {1}. Those positions hold only
// until the sort below, after which slot is no longer read.
SyncSelectionGroupCache groupSongs(const SyncSelectionData& data, SyncSelectionModel::GroupBy by) {
    SyncSelectionGroupCache out;
    out.generation = data.generation;
    out.by = by;
    QHash<QString, int> slot;
    for (size_t i = 0; i < data.songs.size(); ++i) {
        QString key = syncGroupKey(data.songs[i].track, by);
        auto it = slot.find(key);
        if (it == slot.end()) {
            it = slot.insert(key, int(out.groups.size()));
            out.groups.push_back({std::move(key), {}});
        }
        out.groups[size_t(it.value())].songs.push_back(int(i));
    }
    // Keys are unique by now, so the order is fully determined. The sort must come before
    // lowerKeys is filled, because the filter pairs lowerKeys with groups by index.
    std::sort(out.groups.begin(), out.groups.end(),
              [](const SyncSelectionGroup& a, const SyncSelectionGroup& b) { return a.key < b.key; });
    out.lowerKeys.reserve(qsizetype(out.groups.size()));
    out.allIds.reserve(qsizetype(data.songs.size()));
    for (const auto& group : out.groups) {
        out.lowerKeys.append(group.key.toLower());
        for (int song : group.songs) out.allIds.append(data.songs[size_t(song)].id);
    }
    return out;
}

}  // namespace

// An empty list is off, since zero is tested before the size. An id listed twice counts twice on
// both sides, so repeats don't turn on into mixed: 2 of 3 gives mixed, 3 of 3 gives on.
SyncTick SyncSelectionValues::stateOf(const QStringList& ids) const {
    const int n = chosenCount(ids);
    if (n == 0) return SyncTick::off;
    return n == ids.size() ? SyncTick::on : SyncTick::mixed;
}

int SyncSelectionValues::chosenCount(const QStringList& ids) const {
    return int(std::count_if(ids.cbegin(), ids.cend(), [this](const QString& id) { return chosen.contains(id); }));
}

QString syncGroupKey(const Track& track, SyncSelectionModel::GroupBy by) {
    switch (by) {
        // The separator keeps apart pairs that would otherwise join to the same text, such as
        // album "AB" by "C" and album "A" by "BC".
        case SyncSelectionModel::GroupBy::album: return track.album + QChar(0x0001) + track.artist;
        case SyncSelectionModel::GroupBy::artist: return track.artist;
        case SyncSelectionModel::GroupBy::folder: break;
    }
    const qsizetype cut = track.path.lastIndexOf(QLatin1Char('/'));
    // "/m/a.mp3" is cut at 2 and gives "/m". In "/a.mp3" the slash is at 0, so the whole path
    // becomes the key instead of an empty one.
    QString folder = cut > 0 ? track.path.left(cut) : track.path;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder;
}

QString syncCoverKey(const QString& groupKey, SyncSelectionModel::GroupBy by) {
    return by == SyncSelectionModel::GroupBy::folder ? pathKey(groupKey) : groupKey.toLower();
}

std::optional<int> syncFolderCover(const FolderNode& node, const QHash<QString, int>& covers) {
    if (const auto it = covers.constFind(pathKey(node.path)); it != covers.cend()) return it.value();
    for (const auto& child : node.children) {
        if (const auto found = syncFolderCover(*child, covers)) return found;
    }
    return std::nullopt;
}

SyncSelectionValues computeSelectionValues(const SyncSelectionModel& model, const SyncSelectionData& data,
                                           SyncSelectionGroupCache* cache) {
    SyncSelectionValues out;
    out.chosen = model.chosen(data);
    // Chosen songs are live songs with a file here.
    for (const QString& id : std::as_const(out.chosen)) out.chosenSize += data.sizes.value(id, 0);

    SyncSelectionGroupCache local;
    // Without a cache the results go into a local one, so the rest of the function reads and
    // writes the same fields either way.
    SyncSelectionGroupCache& groups = cache ? *cache : local;
    // The library's count and size follow the data and the songs here alone (a set taken
    // again unchanged compares equal at once).
    if (!cache || groups.countedGeneration == 0 || groups.countedGeneration != data.generation ||
        groups.countedHere != data.here) {
        groups.libraryCount = 0;
        groups.librarySize = 0;
        for (const QString& id : data.trackIds) {
            if (!data.here.contains(id)) continue;
            ++groups.libraryCount;
            // A song here with no known size still counts as one song but adds 0 bytes.
            groups.librarySize += data.sizes.value(id, 0);
        }
        groups.countedGeneration = data.generation;
        groups.countedHere = data.here;
    }
    out.libraryCount = groups.libraryCount;
    out.librarySize = groups.librarySize;

    for (const auto& playlist : data.playlists) {
        if (!model.plChosen(playlist.id)) continue;
        ++out.chosenPlaylists;
        for (const QString& id : playlist.trackIds) {
            QStringList& names = out.namesBySong[id];
            // Compares with the last name only, which is enough for a song that one playlist holds
            // twice: its name is added once.
            if (names.isEmpty() || names.constLast() != playlist.name) names.append(playlist.name);
        }
    }

    // Groups of the library's songs, then those whose key passes the filter.
    const auto by = model.groupBy;
    // A generation of 0 is never taken as a hit, so data stamped 0 is grouped again at every call.
    if (!cache || groups.generation == 0 || groups.generation != data.generation || groups.by != by) {
        SyncSelectionGroupCache grouped = groupSongs(data, by);
        // Moved field by field, because assigning the whole struct would wipe the library totals
        // kept in the same cache.
        groups.generation = grouped.generation;
        groups.by = grouped.by;
        groups.groups = std::move(grouped.groups);
        groups.lowerKeys = std::move(grouped.lowerKeys);
        groups.allIds = std::move(grouped.allIds);
    }
    const QString filter = model.filter.toLower();
    if (filter.isEmpty()) {
        out.visible = groups.groups;
        out.visibleIds = groups.allIds;
    } else {
        for (size_t i = 0; i < groups.groups.size(); ++i) {
            // The filter sees group keys, not song titles. Under album grouping the key includes
            // the artist, so typing an artist's name finds the albums too.
            if (groups.lowerKeys[qsizetype(i)].contains(filter)) out.visible.push_back(groups.groups[i]);
        }
        for (const auto& group : out.visible) {
            for (int song : group.songs) out.visibleIds.append(data.songs[size_t(song)].id);
        }
    }

    if (by == SyncSelectionModel::GroupBy::folder) {
        for (const auto& group : out.visible) {
            const QString key = syncCoverKey(group.key, by);
            // When several groups share a cover key, the first in key order supplies the cover.
            // front() relies on groupSongs creating a group only when it has a song to put in it.
            if (!out.covers.contains(key)) out.covers.insert(key, group.songs.front());
        }
        out.roots = buildFolderTree(folderEntries(out.visible, data));
        out.folderRows = visibleFolderRows(out.roots, model.collapsed);
    }
    return out;
}

}  // namespace orlun
