/*
 * Supplies the names, sort keys and formatted values behind the song table's columns. The column
 * functions read one text table by the SongCol value, where no column stands for the "#" column
 * and track order. The remaining functions are independent helpers for sorting, dates, lengths,
 * selections and row keys.
 */
#include "ui/library/song_col.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>

#include "widgets/desk_text.h"

namespace orlun {

namespace {

// The name is the plain ASCII identifier that songColFromName looks up, separate from the
// translated labels. The last three columns carry the artist's sort text.
struct ColText {
    const char* name;
    const char* enLabel;
    const char* jaLabel;
    const char* enSort;
    const char* jaSort;
};

// Indexed by SongCol.
const ColText colTexts[songColCount] = {
    {"title", "Title", "曲名", "Title", "曲名順"},
    {"artist", "Artist", "アーティスト", "Artist", "アーティスト順"},
    {"album", "Album", "アルバム", "Album", "アルバム順"},
    {"length", "Time", "長さ", "Time", "長さ順"},
    {"format", "Format", "形式", "Format", "形式順"},
    {"plays", "Plays", "再生回数", "Plays", "再生回数順"},
    {"added", "Added", "追加日", "Date added", "追加日順"},
    {"phone", "Sync", "同期", "Artist", "アーティスト順"},
    {"syncState", "Sync status", "同期状態", "Artist", "アーティスト順"},
    {"thisPc", "This PC", "このパソコン", "Artist", "アーティスト順"},
};

// There is no range check: the table's rows must stay in the order of SongCol.
const ColText& textOf(SongCol col) { return colTexts[static_cast<int>(col)]; }

}  // namespace

QString songColName(SongCol col) { return QString::fromLatin1(textOf(col).name); }

// The match is exact, including case; an unknown name gives no column.
std::optional<SongCol> songColFromName(const QString& name) {
    for (int i = 0; i < songColCount; ++i) {
        if (name == QLatin1String(colTexts[i].name)) return static_cast<SongCol>(i);
    }
    return std::nullopt;
}

QString colName(std::optional<SongCol> col) {
    if (!col) return QStringLiteral("#");
    const ColText& t = textOf(*col);
    return dt(QString::fromUtf8(t.jaLabel), QString::fromUtf8(t.enLabel));
}

QString sortName(std::optional<SongCol> col) {
    if (!col) return dt(QStringLiteral("曲順"), QStringLiteral("Track order"));
    const ColText& t = textOf(*col);
    return dt(QString::fromUtf8(t.jaSort), QString::fromUtf8(t.enSort));
}

// Folds case, katakana to hiragana and full-width ASCII to plain ASCII, so such spellings sort
// together: "ア" (30A2) becomes "あ" (3042), "１" (FF11) becomes "1". Each unit is replaced in place,
// so the length stays the same.
QString sortKey(const QString& text) {
    QString lower = text.toLower();
    // Katakana and full-width ASCII are single UTF-16 units; surrogate pairs pass through.
    char16_t* p = reinterpret_cast<char16_t*>(lower.data());
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x30A1 && c <= 0x30F6) {
            p[i] = static_cast<char16_t>(c - 0x60);
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            char16_t a = static_cast<char16_t>(c - 0xFEE0);
            if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
            p[i] = a;
        }
    }
    return lower;
}

QString fmtDate(qint64 seconds) {
    // Zero and negative times count as no date and give an empty text.
    if (seconds < 1) return {};
    const QDate d = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date();
    return QStringLiteral("%1/%2/%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString fmtDuration(std::chrono::milliseconds length) {
    // Part seconds are dropped and negative lengths become 0: 59,999 ms gives "0:59", 3,725,000 ms
    // gives "1:02:05".
    const qint64 total = std::max<qint64>(0, length.count() / 1000);
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) {
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(
            s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// The result follows the list's order, as the set has none; a song listed twice comes out twice.
QList<Track> inOrder(const QList<Track>& list, const QSet<qint64>& ids) {
    QList<Track> out;
    if (ids.isEmpty()) return out;
    for (const Track& t : list) {
        if (ids.contains(t.id)) out.append(t);
    }
    return out;
}

QStringList songRowKeys(const QList<Track>& songs) {
    QStringList keys;
    keys.reserve(songs.size());
    QHash<qint64, int> seen;
    for (const Track& t : songs) {
        // A new id starts at 0, so repeated songs still get distinct keys: ids 7, 9, 7 give "7#0",
        // "9#0", "7#1".
        int& n = seen[t.id];
        keys.append(QString::number(t.id) + QLatin1Char('#') + QString::number(n));
        ++n;
    }
    return keys;
}

}  // namespace orlun
