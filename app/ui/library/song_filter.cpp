#include "ui/library/song_filter.h"

#include "widgets/desk_text.h"

namespace orlun {

namespace {
bool same(const QList<Track>& a, const QList<Track>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

// The words of a lower-cased query: the runs between ASCII white space (tab, line feed,
// vertical tab, form feed, carriage return, space), as a "\s+" split would find them, without
// running a regular expression at every keystroke.
QStringList wordsOf(const QString& query) {
    const QString lower = query.toLower();
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const char16_t c = i < lower.size() ? lower[i].unicode() : u' ';
        const bool space = c == u' ' || (c >= u'\t' && c <= u'\r');
        if (!space && start < 0) start = i;
        if (space && start >= 0) {
            words.append(lower.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}
}  // namespace

QString countText(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString songsText(qint64 n) {
    return dt(countText(n) + QStringLiteral(" 曲"),
              n == 1 ? QStringLiteral("1 song") : countText(n) + QStringLiteral(" songs"));
}

QString minutesText(const QList<Track>& tracks) { return minutesText(TrackRows(tracks)); }

QString minutesText(const TrackRows& tracks) {
    qint64 total = 0;
    for (const Track& t : tracks) total += t.duration.count();
    // Nearest whole minute, halves away from zero.
    const qint64 m = total >= 0 ? (total + 30'000) / 60'000 : -((-total + 30'000) / 60'000);
    if (m < 60) {
        return dt(QString::number(m) + QStringLiteral(" 分"), QString::number(m) + QStringLiteral(" min"));
    }
    const QString h = QString::number(m / 60), r = QString::number(m % 60);
    return dt(h + QStringLiteral(" 時間 ") + r + QStringLiteral(" 分"),
              h + QStringLiteral(" h ") + r + QStringLiteral(" min"));
}

QList<Track> SongFilter::join(const QList<Track>& visible, const QList<Track>& missing) {
    if (missing.isEmpty()) return visible;
    if (_join && same(_join->visible, visible) && same(_join->missing, missing)) {
        return _join->result;
    }
    QList<Track> joined;
    joined.reserve(visible.size() + missing.size());
    joined.append(visible);
    joined.append(missing);
    _join = JoinMemo{visible, missing, joined};
    return joined;
}

SongFilter::Haystacks& SongFilter::haystacksOf(const QList<Track>& tracks) {
    if (!_haystacks || !same(_haystacks->input, tracks)) {
        Haystacks h{tracks, {}, {}};
        h.texts.reserve(static_cast<size_t>(tracks.size()));
        for (const Track& t : tracks) {
            h.texts.push_back((t.title + QLatin1Char('\n') + t.artist + QLatin1Char('\n') + t.album)
                                  .toLower());
        }
        _haystacks = std::move(h);
    }
    return *_haystacks;
}

TrackRows SongFilter::rows(const QList<Track>& tracks, const QString& query) {
    if (_filter && same(_filter->input, tracks) && _filter->query == query) return _filter->result;
    const QStringList words = wordsOf(query);
    FilterMemo memo{tracks, query, TrackRows(tracks), std::nullopt};
    if (!words.isEmpty()) {
        Haystacks& hay = haystacksOf(tracks);
        const QString key = words.join(QLatin1Char(' '));
        // Kept results: the same words again, or the longest earlier query this one extends.
        // Every word of an extended query holds a word of the earlier one (the last word may
        // have grown, new words follow), so it keeps only rows the earlier one kept.
        std::shared_ptr<const std::vector<int>> found, from;
        qsizetype fromLength = -1;
        for (const Kept& k : hay.kept) {
            if (k.words == key) {
                found = k.rows;
                break;
            }
            if (k.words.size() > fromLength && key.startsWith(k.words)) {
                from = k.rows;
                fromLength = k.words.size();
            }
        }
        if (!found) {
            // Words never hold a line break, so each one is found within one of the three texts.
            auto keep = [&](int row) {
                const QString& text = hay.texts[static_cast<size_t>(row)];
                for (const QString& w : words) {
                    if (!text.contains(w)) return false;
                }
                return true;
            };
            auto out = std::make_shared<std::vector<int>>();
            if (from) {
                out->reserve(from->size());
                for (int row : *from) {
                    if (keep(row)) out->push_back(row);
                }
            } else {
                for (int row = 0; row < tracks.size(); ++row) {
                    if (keep(row)) out->push_back(row);
                }
            }
            found = std::move(out);
            // A few recent queries are enough for typing and deleting back.
            constexpr size_t keptQueries = 16;
            if (hay.kept.size() == keptQueries) hay.kept.pop_front();
            hay.kept.push_back({key, found});
        }
        memo.result = TrackRows(tracks, std::move(found));
    }
    _filter = std::move(memo);
    return _filter->result;
}

QList<Track> SongFilter::filter(const QList<Track>& tracks, const QString& query) {
    const TrackRows result = rows(tracks, query);
    if (!_filter->list) _filter->list = result.toList();
    return *_filter->list;
}

}  // namespace orlun
