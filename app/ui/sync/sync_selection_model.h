#pragma once
// The edits of one device's selection page, kept apart from the page's widgets: the mode,
// the playlist and song picks, the grouping, the filter and the collapsed folders, what the
// present choices make wanted, and the questions the page asks before songs leave the
// device. Nothing here is stored; SyncSelectionStore loads and saves the picks.
//
// Thread: main thread (plain values; no signals). Nothing here throws.

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "ui/library/library_hooks.h"
#include "ui/sync/sync_selection_data.h"

namespace orlun {

// The question before songs leave chosen playlists' share (see confirmPlaylistDrop).
struct SyncDropQuestion {
    int count = 0;
    QStringList names;
    bool single = false;
};

class SyncSelectionModel {
public:
    enum class GroupBy { album, artist, folder };
    // The three song modes the chips offer.
    enum class Chip { wholeLibrary, onlyChosen, playlistsOnly };

    SelectionMode mode = SelectionMode::all;
    bool playlistsOnly = false;
    std::map<QString, bool> playlistPicks;
    std::map<QString, bool> trackPicks;
    bool loaded = false;
    GroupBy groupBy = GroupBy::album;
    QString filter;
    // Path keys of the folders whose subfolders are hidden.
    QSet<QString> collapsed;

    // Takes the stored choices as the starting edits.
    void load(const SyncSelectionChoice& stored);
    // The edits as choices to save.
    SyncSelectionChoice choice() const { return {mode, playlistPicks, trackPicks}; }

    // Whether the playlist is chosen under the present mode and picks.
    bool plChosen(const QString& playlistId) const;
    // The canonical ids the present choices make wanted (all kinds of songs, with or
    // without a file here).
    QSet<QString> wanted(const SyncSelectionData& data) const;
    // wanted ∩ here.
    QSet<QString> chosen(const SyncSelectionData& data) const;

    // The chip shown selected, and a chip's mode change.
    Chip chip() const;
    void setChip(Chip chip);

    // Ticks (on) or unticks the songs: a pick only for the songs whose state changes.
    void setIds(const QStringList& ids, bool on, const QSet<QString>& chosen);

    // Unticking songs. `namesBySong` holds the chosen playlists of each song. The question
    // to ask first, when chosen playlists hold some of the songs.
    static QStringList distinct(const QStringList& ids);
    std::optional<SyncDropQuestion> unsetQuestion(const QStringList& ids, const QSet<QString>& chosen,
                                                  const QHash<QString, QStringList>& namesBySong) const;
    // Applies the unticking; `answer` none when nothing was asked.
    void unset(const QStringList& ids, std::optional<PlaylistDropChoice> answer, const QSet<QString>& chosen,
               const QHash<QString, QStringList>& namesBySong);

    // Unticking a playlist: the songs it would take away from the device that other chosen
    // playlists hold, and the question about them (none when there are none).
    struct PlaylistDrop {
        QSet<QString> affected;
        std::optional<SyncDropQuestion> question;
    };
    PlaylistDrop playlistDrop(const QString& playlistId, const SyncSelectionData& data) const;
    // Takes the playlist out; with keep, picks the affected songs one by one.
    void dropPlaylist(const QString& playlistId, const QSet<QString>& affected, bool keep);
    // Ticking a playlist.
    void pickPlaylist(const QString& playlistId) { playlistPicks[playlistId] = true; }
};

}  // namespace orlun
