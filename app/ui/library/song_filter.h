#pragma once
// The songs screen's list work: joining the library's songs with the missing ones, the
// search filter (every word of the query in the title, artist or album), each remembered
// for identical inputs, and the song-count and playing-time texts. Thread: main thread.

#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "library/track.h"
#include "library/track_rows.h"

namespace orlun {

// "1,234": digits grouped in threes by commas.
QString countText(qint64 n);
// "1 song", "1,000 songs" / "1,000 曲".
QString songsText(qint64 n);
// The total playing time of songs in whole minutes (halves rounded up): "42 min",
// "1 h 5 min" / "42 分", "1 時間 5 分".
QString minutesText(const TrackRows& tracks);
QString minutesText(const QList<Track>& tracks);

class SongFilter {
public:
    // The visible songs followed by the missing ones (the visible list itself when there
    // are none); the same list object for the same inputs.
    QList<Track> join(const QList<Track>& visible, const QList<Track>& missing);
    // The songs holding every word of `query` (lower-cased, split at white space) in their
    // title, artist or album, as rows of `tracks` in its order; every row for no words. The
    // same rows for the same input and query. A query that extends an earlier one filters
    // that one's rows, and going back to an earlier query answers its kept rows.
    TrackRows rows(const QList<Track>& tracks, const QString& query);
    // The same songs as a list; the same list object for the same input and query.
    QList<Track> filter(const QList<Track>& tracks, const QString& query);

private:
    struct JoinMemo {
        QList<Track> visible, missing, result;
    };
    struct FilterMemo {
        QList<Track> input;
        QString query;
        TrackRows result;
        std::optional<QList<Track>> list;  // the result as songs, once asked for
    };
    // Results of earlier queries over one input, by their words joined with single spaces.
    struct Kept {
        QString words;
        std::shared_ptr<const std::vector<int>> rows;
    };
    // Lower-cased "title\nartist\nalbum" of each song of one input list, and the results of
    // the latest queries over it.
    struct Haystacks {
        QList<Track> input;
        std::vector<QString> texts;
        std::deque<Kept> kept;
    };
    Haystacks& haystacksOf(const QList<Track>& tracks);
    std::optional<Haystacks> _haystacks;
    std::optional<JoinMemo> _join;
    std::optional<FilterMemo> _filter;
};

}  // namespace orlun
