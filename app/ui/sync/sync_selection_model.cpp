/*
 * Turns a device's playlist and song picks into the set of songs it should hold, and edits those
 * picks. wanted() is the base: chosen() narrows it to files that are here, and callers hand that
 * set back to the unticking methods. Removals go in two steps, first the question, then the change
 * with its answer.
 */
#include "ui/sync/sync_selection_model.h"

namespace orlun {

// playlistsOnly isn't stored but derived: selected mode without a single included song. Excluded
// songs don't count against it.
void SyncSelectionModel::load(const SyncSelectionChoice& stored) {
    mode = stored.mode;
    playlistPicks = stored.playlists;
    trackPicks = stored.tracks;
    bool anySongPicked = false;
    for (const auto& [id, on] : trackPicks) anySongPicked = anySongPicked || on;
    playlistsOnly = mode == SelectionMode::selected && !anySongPicked;
    loaded = true;
}

// A playlist without a pick follows the mode: chosen under all, not chosen under selected.
bool SyncSelectionModel::plChosen(const QString& playlistId) const {
    const auto it = playlistPicks.find(playlistId);
    if (mode == SelectionMode::all) return it == playlistPicks.end() || it->second;
    return it != playlistPicks.end() && it->second;
}

// Playlists are applied first and song picks last, so a song pick overrides any playlist. In all
// mode with songs a, b, c, an excluded playlist of a and b, a picked and c excluded: {a, b, c}
// becomes {c}, then {a, c}, then {a}.
QSet<QString> SyncSelectionModel::wanted(const SyncSelectionData& data) const {
    QSet<QString> out;
    if (mode == SelectionMode::all) {
        out = data.all;
        for (const auto& [id, on] : playlistPicks) {
            if (on) continue;
            // playlistTracks() also finds playlists that are no longer live, so their exclusions
            // still count. A song is removed even when another chosen playlist holds it;
            // playlistDrop() exists to ask about that.
            if (const auto* ids = data.playlistTracks(id)) {
                for (const QString& track : *ids) out.remove(track);
            }
        }
    } else {
        for (const auto& [id, on] : playlistPicks) {
            if (!on) continue;
            const auto* playlist = data.livePlaylist(id);
            if (!playlist) continue;
            for (const QString& track : playlist->trackIds) {
                if (data.all.contains(track)) out.insert(track);
            }
        }
    }
    for (const auto& [id, on] : trackPicks) {
        if (on && data.all.contains(id)) out.insert(id);
    }
    for (const auto& [id, on] : trackPicks) {
        if (!on) out.remove(id);
    }
    return out;
}

QSet<QString> SyncSelectionModel::chosen(const SyncSelectionData& data) const {
    QSet<QString> out = wanted(data);
    out.intersect(data.here);
    return out;
}

SyncSelectionModel::Chip SyncSelectionModel::chip() const {
    if (mode == SelectionMode::all) return Chip::wholeLibrary;
    return playlistsOnly ? Chip::playlistsOnly : Chip::onlyChosen;
}

// The picks stay as they are, so switching chips back and forth loses none of them.
void SyncSelectionModel::setChip(Chip chip) {
    mode = chip == Chip::wholeLibrary ? SelectionMode::all : SelectionMode::selected;
    playlistsOnly = chip == Chip::playlistsOnly;
}

// `chosen` is the state before the edit. A song already in the wanted state gets no pick of its
// own and goes on following its playlists and the mode.
void SyncSelectionModel::setIds(const QStringList& ids, bool on, const QSet<QString>& chosen) {
    for (const QString& id : ids) {
        const bool isChosen = chosen.contains(id);
        if (on && !isChosen) trackPicks[id] = true;
        if (!on && isChosen) trackPicks[id] = false;
    }
    if (on && mode == SelectionMode::selected) playlistsOnly = false;
}

QStringList SyncSelectionModel::distinct(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (const QString& id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        out.append(id);
    }
    return out;
}

// Counts only songs that are chosen now and held by a chosen playlist. For a, a, b, all chosen,
// with only a in "Mix", the count is 1 and the names are "Mix"; `single` is false because two
// distinct songs were asked about.
std::optional<SyncDropQuestion> SyncSelectionModel::unsetQuestion(
    const QStringList& ids, const QSet<QString>& chosen, const QHash<QString, QStringList>& namesBySong) const {
    const QStringList asked = distinct(ids);
    int held = 0;
    QStringList names;
    QSet<QString> named;
    for (const QString& id : asked) {
        if (!chosen.contains(id)) continue;
        const auto it = namesBySong.constFind(id);
        if (it == namesBySong.cend() || it->isEmpty()) continue;
        ++held;
        for (const QString& name : *it) {
            if (named.contains(name)) continue;
            named.insert(name);
            names.append(name);
        }
    }
    if (held == 0) return std::nullopt;
    return SyncDropQuestion{held, names, asked.size() == 1};
}

void SyncSelectionModel::unset(const QStringList& ids, std::optional<PlaylistDropChoice> answer,
                               const QSet<QString>& chosen, const QHash<QString, QStringList>& namesBySong) {
    QStringList asked = distinct(ids);
    // Keeping playlist songs narrows the request to songs no chosen playlist holds. Any other
    // answer, or none, unticks them all.
    if (answer == PlaylistDropChoice::keepPlaylistSongs) {
        QStringList free;
        for (const QString& id : asked) {
            const auto it = namesBySong.constFind(id);
            if (it == namesBySong.cend() || it->isEmpty()) free.append(id);
        }
        asked = free;
    }
    setIds(asked, false, chosen);
}

// Tries the removal on a copy and compares the chosen songs before and after. In all mode with P =
// {a, b}, Q = {b, c} and all files here, dropping P loses a and b; Q holds b, so the question
// counts 1 and names Q. In selected mode Q would keep b wanted, so there is nothing to ask.
SyncSelectionModel::PlaylistDrop SyncSelectionModel::playlistDrop(const QString& playlistId,
                                                                  const SyncSelectionData& data) const {
    const QSet<QString> before = chosen(data);
    SyncSelectionModel without = *this;
    without.playlistPicks[playlistId] = false;
    const QSet<QString> after = without.chosen(data);
    QSet<QString> lost = before;
    lost.subtract(after);

    PlaylistDrop out;
    if (lost.isEmpty()) return out;
    QStringList names;
    for (const auto& playlist : data.playlists) {
        if (playlist.id == playlistId || !plChosen(playlist.id)) continue;
        bool holds = false;
        for (const QString& id : playlist.trackIds) {
            if (!lost.contains(id)) continue;
            holds = true;
            out.affected.insert(id);
        }
        // Two playlists may share a name; it is listed once.
        if (holds && !names.contains(playlist.name)) names.append(playlist.name);
    }
    if (!out.affected.isEmpty()) {
        // `single` tells whether one song would be lost in all, not whether one is affected.
        out.question = SyncDropQuestion{int(out.affected.size()), names, lost.size() == 1};
    }
    return out;
}

// With keep, the affected songs get picks of their own, which wanted() applies after the
// playlist's exclusion, so they stay.
void SyncSelectionModel::dropPlaylist(const QString& playlistId, const QSet<QString>& affected, bool keep) {
    playlistPicks[playlistId] = false;
    if (!keep) return;
    for (const QString& id : affected) trackPicks[id] = true;
}

}  // namespace orlun
