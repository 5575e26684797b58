#pragma once
// The columns of the song table, their labels and sort names, the text sort key of every
// library list, the date text of the "Added" column and the test for songs that are known
// from sync but whose file is not on this computer. Thread: main thread (texts follow the
// English switch at each call).

#include "sync/base/missing_tracks.h"
#include <QList>
#include <QString>
#include <optional>

#include "library/track.h"

namespace orlun {

// Order is significant: it is the order of the columns on screen.
enum class SongCol { title, artist, album, length, format, plays, added, phone, syncState, thisPc };

inline constexpr int songColCount = 10;

// The value's name as stored in the preferences ("title", "syncState", ...).
QString songColName(SongCol col);
std::optional<SongCol> songColFromName(const QString& name);

// Header label of a column; none is the number column ("#").
QString colName(std::optional<SongCol> col);
// Sort name; none is track order. The sync columns read as the artist's.
QString sortName(std::optional<SongCol> col);

// The text key every library list sorts by: lower case, katakana folded to hiragana and
// full-width ASCII to plain ASCII.
QString sortKey(const QString& text);

// The prefix of the paths of songs known from sync whose file is not on this computer.
inline const QString missingPrefix = QStringLiteral("orlun-missing:");
// isMissingTrack and missingSyncId come with the sync service's missing songs.

// "2024/03/07" in local time; empty below 1.
QString fmtDate(qint64 seconds);
// "3:07", "1:02:03" (hours only when there are any).
QString fmtDuration(std::chrono::milliseconds length);

// The songs of `list` whose id is in `ids`, in the list's order.
QList<Track> inOrder(const QList<Track>& list, const QSet<qint64>& ids);

// Row keys: the track id, "#" and the number of earlier rows with the same id.
QStringList songRowKeys(const QList<Track>& songs);

}  // namespace orlun
