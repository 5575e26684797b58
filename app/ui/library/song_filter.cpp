#include "ui/library/song_filter.h"

#include <QRegularExpression>

#include "widgets/desk_text.h"

namespace orlun {

namespace {
bool same(const QList<Track>& a, const QList<Track>& b) {
    return a.constData() == b.constData() && a.size() == b.size();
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

QString minutesText(const QList<Track>& tracks) {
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

const std::vector<QString>& SongFilter::haystacksOf(const QList<Track>& tracks) {
    if (!_haystacks || !same(_haystacks->input, tracks)) {
        Haystacks h{tracks, {}};
        h.texts.reserve(static_cast<size_t>(tracks.size()));
        for (const Track& t : tracks) {
            h.texts.push_back((t.title + QLatin1Char('\n') + t.artist + QLatin1Char('\n') + t.album)
                                  .toLower());
        }
        _haystacks = std::move(h);
    }
    return _haystacks->texts;
}

QList<Track> SongFilter::filter(const QList<Track>& tracks, const QString& query) {
    if (_filter && same(_filter->input, tracks) && _filter->query == query) return _filter->result;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QString lowered = query.toLower();
    const QStringList words = lowered.split(space, Qt::SkipEmptyParts);
    FilterMemo memo{tracks, query, lowered, {}, {}};
    if (words.isEmpty()) {
        memo.result = tracks;
        _filter = std::move(memo);
        return tracks;
    }
    // Words never hold a line break, so each one is found within one of the three texts.
    const std::vector<QString>& hay = haystacksOf(tracks);
    auto keep = [&](int row) {
        for (const QString& w : words) {
            if (!hay[static_cast<size_t>(row)].contains(w)) return false;
        }
        return true;
    };
    // A query that extends the last one can only narrow its result.
    const bool narrowing = _filter && same(_filter->input, tracks) &&
                           !_filter->lowered.trimmed().isEmpty() &&
                           lowered.startsWith(_filter->lowered);
    if (narrowing) {
        for (int row : _filter->rows) {
            if (keep(row)) memo.rows.push_back(row);
        }
    } else {
        for (int row = 0; row < tracks.size(); ++row) {
            if (keep(row)) memo.rows.push_back(row);
        }
    }
    memo.result.reserve(static_cast<qsizetype>(memo.rows.size()));
    for (int row : memo.rows) memo.result.append(tracks[row]);
    _filter = std::move(memo);
    return _filter->result;
}

}  // namespace orlun
