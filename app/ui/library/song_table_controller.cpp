/*
 * Turns a song list into what one table shows: the songs in order, and the columns with their
 * widths. sortBy, setColumn and resetColumns change the state, save it as JSON and then notify; a
 * queued load puts stored values back through apply. Sorting goes from sorted, which remembers its
 * last result, to sortSongs, which turns texts into integer ranks through SortKeyCache and orders
 * indices instead of songs. Column fitting reads the choices and widths without changing the
 * controller.
 */
#include "ui/library/song_table_controller.h"

#include <QMetaObject>
#include <algorithm>
#include <numeric>
#include <vector>

#include "core/json.h"
#include "settings/desktop_prefs.h"
#include "ui/library/format_of.h"

namespace orlun {

SongTableController::SongTableController(DesktopPrefs* prefs, std::optional<QString> prefsKey,
                                         std::optional<SongCol> sort, QObject* parent)
    : Observable(parent), _prefs(prefs), _prefsKey(std::move(prefsKey)), _sort(sort) {
    // Queuing puts the load after the constructor and the caller's current code, so listeners
    // connected in the meantime hear its notification. With this as the context object, the call
    // is dropped if the controller is destroyed first.
    if (_prefsKey) {
        QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
    }
}

std::optional<bool> SongTableController::choiceOf(SongCol col) const {
    for (const auto& [c, shown] : _choices) {
        if (c == col) return shown;
    }
    return std::nullopt;
}

// A given direction wins, then the flip, then the default for a new column. From artist ascending,
// asking for plays gives descending, and asking for plays again gives ascending. None equals none,
// so repeated calls for track order also flip.
void SongTableController::sortBy(std::optional<SongCol> col, std::optional<bool> ascending) {
    if (ascending) {
        _ascending = *ascending;
    } else if (col == _sort) {
        _ascending = !_ascending;
    } else {
        _ascending = !(col == SongCol::plays || col == SongCol::added);
    }
    _sort = col;
    save();
    notifyChanged();
}

void SongTableController::setColumn(SongCol col, bool shown) {
    bool found = false;
    for (auto& [c, s] : _choices) {
        if (c == col) {
            s = shown;
            found = true;
        }
    }
    if (!found) _choices.append({col, shown});
    save();
    notifyChanged();
}

void SongTableController::resetColumns() {
    _choices.clear();
    save();
    notifyChanged();
}

// Answers from the choice and the window width alone, so a column marked here can still be absent
// from an album's table or a narrow one. The widths 1000, 1200 and 1600 also stand in tableColumns
// and have to change in both places.
bool SongTableController::isShown(SongCol col, double windowWidth) const {
    if (const auto choice = choiceOf(col)) return *choice;
    switch (col) {
    case SongCol::album: return windowWidth >= 1000;
    case SongCol::plays: return windowWidth >= 1200;
    case SongCol::added: return windowWidth >= 1600;
    case SongCol::phone:
    case SongCol::syncState:
    case SongCol::thisPc: return false;
    default: return true;
    }
}

// With no sort, ascending order and no choices this gives {"sort":null,"asc":true,"cols":{}}.
// Column names go in without escaping, so they must not contain quotes or backslashes.
QString SongTableController::encode() const {
    QString out = QStringLiteral("{\"sort\":");
    out += _sort ? QLatin1Char('"') + songColName(*_sort) + QLatin1Char('"')
                 : QStringLiteral("null");
    out += QStringLiteral(",\"asc\":") + (_ascending ? QStringLiteral("true")
                                                      : QStringLiteral("false"));
    out += QStringLiteral(",\"cols\":{");
    bool first = true;
    for (const auto& [c, shown] : _choices) {
        if (!first) out += QLatin1Char(',');
        first = false;
        out += QLatin1Char('"') + songColName(c) + QStringLiteral("\":") +
               (shown ? QStringLiteral("true") : QStringLiteral("false"));
    }
    out += QStringLiteral("}}");
    return out;
}

void SongTableController::save() {
    if (!_prefsKey || !_prefs) return;
    _prefs->setTableState(*_prefsKey, encode());
}

// Writes sort, asc and cols directly to the members in that order, without saving or notifying;
// load does the notifying.
bool SongTableController::apply(const QString& text) {
    const auto parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_object()) return false;
    const Json& obj = *parsed;
    const auto sortIt = obj.find("sort");
    // A missing sort counts like null and selects track order, while a missing asc or cols below
    // leaves the current value.
    if (sortIt == obj.end() || sortIt->is_null()) {
        _sort = std::nullopt;
    } else if (sortIt->is_string()) {
        if (const auto col = songColFromName(toQ(sortIt->get<std::string>()))) _sort = *col;
    } else {
        return false;
    }
    const auto ascIt = obj.find("asc");
    if (ascIt != obj.end() && !ascIt->is_null()) {
        if (!ascIt->is_boolean()) return false;
        _ascending = ascIt->get<bool>();
    }
    const auto colsIt = obj.find("cols");
    if (colsIt != obj.end() && !colsIt->is_null()) {
        if (!colsIt->is_object()) return false;
        for (auto it = colsIt->begin(); it != colsIt->end(); ++it) {
            const auto col = songColFromName(toQ(it.key()));
            // Unknown columns and values that aren't booleans are skipped one by one, so the other
            // choices still load.
            if (!col || !it.value().is_boolean()) continue;
            const bool shown = it.value().get<bool>();
            bool found = false;
            for (auto& [c, s] : _choices) {
                if (c == *col) {
                    s = shown;
                    found = true;
                }
            }
            if (!found) _choices.append({*col, shown});
        }
    }
    return true;
}

void SongTableController::load() {
    if (!_prefsKey || !_prefs) return;
    const auto text = _prefs->tableState(*_prefsKey);
    if (!text) return;
    if (apply(*text)) notifyChanged();
}

// ---- sorting ----

namespace {

// What the comparisons need from one song, without its strings. The text fields first hold ids
// from SortKeyCache and are later overwritten with ranks; only ranks may be compared, because ids
// follow the order in which texts were met.
struct Row {
    int title = 0;
    int artist = 0;
    int album = 0;
    int track = 0;
    qint64 value = 0;  // length, plays or added
    int format = 0;
};

bool artistLess(const Row& a, const Row& b) {
    if (a.artist != b.artist) return a.artist < b.artist;
    if (a.album != b.album) return a.album < b.album;
    if (a.track != b.track) return a.track < b.track;
    return a.title < b.title;
}

}  // namespace

// Looks a text up by buffer address, then by content. An equal text in another buffer gets the old
// id and adds only a buffer entry, so held can outgrow size. A new text gets the next index into
// _keys and marks the ranks as outdated.
int SortKeyCache::idOf(const QString& text) {
    // Songs of one library share their text buffers with every list made from it, so the
    // buffer's address finds a text met before without hashing its characters. The cache
    // holds each buffer it met, so no other text can take the same address meanwhile.
    const DataKey data{text.constData(), text.size()};
    const auto known = _byData.constFind(data);
    if (known != _byData.constEnd()) return *known;
    int id;
    const auto it = _ids.constFind(text);
    if (it != _ids.constEnd()) {
        id = *it;
    } else {
        id = static_cast<int>(_keys.size());
        _ids.insert(text, id);
        _keys.push_back(sortKey(text));
        _dirty = true;
    }
    _held.push_back(text);
    _byData.insert(data, id);
    return id;
}

// Ranks are dense and shared by equal keys: the keys b, a, b give the ranks 1, 0, 1. After idOf
// has met a new text, the returned vector is outdated until the next call.
const std::vector<int>& SortKeyCache::ranks() {
    if (!_dirty) return _rank;
    std::vector<int> order(_keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return _keys[a] < _keys[b]; });
    _rank.assign(_keys.size(), 0);
    int r = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || _keys[order[i]] != _keys[order[i - 1]]) ++r;
        _rank[order[i]] = r;
    }
    _dirty = false;
    return _rank;
}

// Everything goes together: the addresses in _byData hold only while _held keeps the buffers, and
// the ids index _keys. Ids handed out before are void afterwards.
void SortKeyCache::clear() {
    _byData.clear();
    _held.clear();
    _ids.clear();
    _keys.clear();
    _rank.clear();
    _dirty = false;
}

QList<Track> sortSongs(const QList<Track>& tracks, std::optional<SongCol> sort, bool ascending,
                       const SongTableController::PlaysOf& playsOf, SortKeyCache* cache) {
    const qsizetype n = tracks.size();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (!sort) {
        if (!ascending) std::reverse(order.begin(), order.end());
    } else {
        const SongCol col = *sort;
        std::vector<Row> rows(static_cast<size_t>(n));
        SortKeyCache local;
        // With 1000 songs the limits below are 8096 keys and 24288 buffers. Clearing has to come
        // before the first idOf of this pass, since it would void the ids already in rows.
        SortKeyCache& texts = cache != nullptr ? *cache : local;
        // Texts of earlier passes stay while they are few against this list.
        if (texts.size() > 4 * n + 4096 || texts.held() > 12 * n + 12288) texts.clear();
        for (qsizetype i = 0; i < n; ++i) {
            const Track& t = tracks[i];
            Row& r = rows[static_cast<size_t>(i)];
            r.title = texts.idOf(t.title);
            r.artist = texts.idOf(t.artist);
            r.album = texts.idOf(t.album);
            r.track = t.track;
            switch (col) {
            case SongCol::length: r.value = t.duration.count(); break;
            case SongCol::added: r.value = t.added; break;
            case SongCol::plays: r.value = playsOf ? playsOf(t).value_or(0) : 0; break;
            default: break;
            }
        }
        const std::vector<int>& rank = texts.ranks();
        // Format texts compare as plain code units (no sort key); once per song.
        std::vector<int> formatRank;
        // Distinct formats are numbered as met, the numbers are sorted by name, and that order is
        // inverted into a rank per number. MP3 met before FLAC gives idx 1, 0 and formatRank 1, 0,
        // so FLAC comes first.
        if (col == SongCol::format) {
            std::vector<QString> names;
            QHash<QString, int> seen;
            for (qsizetype i = 0; i < n; ++i) {
                const QString f = formatOf(tracks[i]);
                if (!seen.contains(f)) {
                    seen.insert(f, static_cast<int>(names.size()));
                    names.push_back(f);
                }
            }
            std::vector<int> idx(names.size());
            std::iota(idx.begin(), idx.end(), 0);
            std::sort(idx.begin(), idx.end(), [&](int a, int b) { return names[a] < names[b]; });
            formatRank.assign(names.size(), 0);
            for (size_t i = 0; i < idx.size(); ++i) formatRank[idx[i]] = static_cast<int>(i);
            for (qsizetype i = 0; i < n; ++i) {
                rows[static_cast<size_t>(i)].format = formatRank[seen.value(formatOf(tracks[i]))];
            }
        }
        for (Row& r : rows) {
            r.title = rank[r.title];
            r.artist = rank[r.artist];
            r.album = rank[r.album];
        }
        auto less = [col](const Row& a, const Row& b) -> bool {
            switch (col) {
            case SongCol::title:
                if (a.title != b.title) return a.title < b.title;
                return artistLess(a, b);
            case SongCol::album:
                if (a.album != b.album) return a.album < b.album;
                if (a.track != b.track) return a.track < b.track;
                return a.title < b.title;
            case SongCol::length:
                if (a.value != b.value) return a.value < b.value;
                return artistLess(a, b);
            case SongCol::format:
                if (a.format != b.format) return a.format < b.format;
                return artistLess(a, b);
            case SongCol::plays:
            case SongCol::added:
                if (a.value != b.value) return a.value < b.value;
                // The swapped tie-break serves descending order, where less gets its own arguments
                // swapped: songs with equal plays then still run from the first artist to the
                // last.
                return artistLess(b, a);
            default: return artistLess(a, b);
            }
        };
        // Stable, so songs that tie keep the list's order: sorting a list and then keeping
        // some of its songs gives the same order as sorting only those songs.
        if (ascending) {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return less(rows[a], rows[b]); });
        } else {
            // Swapping the arguments, unlike reversing an ascending result, keeps tied songs in
            // list order.
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return less(rows[b], rows[a]); });
        }
    }
    // Runs after the sort and in both directions, so missing songs stay last even when descending;
    // stable, so both groups keep their order.
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return !isMissingTrack(tracks[i]); });
    // A list already in this order is shared, not copied: a large library's songs table
    // would otherwise hold a second copy of every song.
    bool same = true;
    for (qsizetype i = 0; i < n && same; ++i) same = order[static_cast<size_t>(i)] == i;
    if (same) return tracks;
    QList<Track> out;
    out.reserve(n);
    for (int i : order) out.append(tracks[i]);
    return out;
}

// The memo compares buffer address and length, not songs. Since it shares the input, an edit to
// the caller's list moves that list to another buffer and misses the memo. playsOf isn't compared,
// so new counts need a new playsVersion.
QList<Track> SongTableController::sorted(const QList<Track>& tracks, const PlaysOf& playsOf,
                                         int playsVersion) {
    // Counts matter only when sorting by plays; with 0 otherwise, a new playsVersion doesn't cause
    // another sort.
    const int plays = _sort == SongCol::plays ? playsVersion : 0;
    if (_memo && _memo->data == tracks.constData() && _memo->size == tracks.size() &&
        _memo->sort == _sort && _memo->ascending == _ascending && _memo->plays == plays) {
        return _memo->result;
    }
    Memo memo;
    memo.input = tracks;
    memo.data = tracks.constData();
    memo.size = tracks.size();
    memo.sort = _sort;
    memo.ascending = _ascending;
    memo.plays = plays;
    memo.result = sortSongs(tracks, _sort, _ascending, playsOf, &_keys);
    _memo = std::move(memo);
    return _memo->result;
}

// ---- columns ----

QList<TableColumn> tableColumns(const SongTableController& c, bool showThisPc, bool inAlbum,
                                double available, double window) {
    QList<TableColumn> cols{{std::nullopt, 34}, {SongCol::title, 0},
                            {SongCol::artist, window >= 1100 ? 180 : 150}};
    auto chosenOr = [&](SongCol col, bool byDefault) {
        const auto choice = c.choiceOf(col);
        return choice ? *choice : byDefault;
    };
    if (!inAlbum && chosenOr(SongCol::album, window >= 1000)) cols.append({SongCol::album, 190});
    // The optional itself is compared: != false holds for no choice and for true, so length and
    // format are on unless switched off, while == true below needs an explicit choice.
    if (c.choiceOf(SongCol::length) != false) cols.append({SongCol::length, 62});
    if (c.choiceOf(SongCol::format) != false) cols.append({SongCol::format, 62});
    if (chosenOr(SongCol::plays, window >= 1200)) cols.append({SongCol::plays, 76});
    if (chosenOr(SongCol::added, window >= 1600)) cols.append({SongCol::added, 100});
    if (c.choiceOf(SongCol::phone) == true) cols.append({SongCol::phone, 64});
    if (c.choiceOf(SongCol::syncState) == true) cols.append({SongCol::syncState, 150});
    if (showThisPc && c.choiceOf(SongCol::thisPc) == true) cols.append({SongCol::thisPc, 170});

    const SongCol dropOrder[] = {SongCol::added, SongCol::syncState, SongCol::thisPc,
                                 SongCol::plays, SongCol::album,     SongCol::format,
                                 SongCol::phone};
    auto fixed = [&] {
        int sum = 0;
        for (const auto& tc : cols) sum += tc.width;
        return sum;
    };
    // The first pass drops columns shown by default, the second those chosen explicitly, until the
    // title has 220 left after 24 spare. With a window of 1200, available 800 and no choices, the
    // fixed widths are 604, leaving 172; dropping plays, 76 wide, leaves 248 and ends both passes.
    for (int pass = 0; pass < 2; ++pass) {
        for (SongCol col : dropOrder) {
            if (available - (fixed() + 24) >= 220) break;
            const bool chosen = c.choiceOf(col) == true;
            if (chosen != (pass == 1)) continue;
            cols.removeIf([col](const TableColumn& tc) { return tc.col == col; });
        }
    }
    return cols;
}

}  // namespace orlun
