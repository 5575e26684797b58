// StoreSongs: lyrics references, play counts and trash marks of songs.

#include "sync/store/sync_store.h"

#include <algorithm>
#include <limits>

namespace orlun {

namespace {

// "hash@size": the text before the last "@" (non-empty) and a decimal size after it.
std::optional<LyricsRef> parseLyricsRef(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = toQ(value.get<std::string>());
    // Splitting at the last "@" lets the hash itself hold one: "ab@c@120" gives hash "ab@c" and
    // size 120. A position of -1 (no "@") or 0 (empty hash) gives no reference.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 1) return std::nullopt;
    const QString digits = text.mid(at + 1);
    // Eighteen digits always fit a qint64, so toLongLong below cannot overflow; the digit loop
    // also turns away signs and spaces.
    if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    return LyricsRef{text.left(at), digits.toLongLong()};
}

}  // namespace

// Lyrics written on an alias or on a deleted predecessor are folded under the id that
// resolveTrackId gives. The result rests on merges and re-imports as well as on the lyrics fields,
// so it is remembered by the general change counter.
const std::map<QString, StoreSongs::LyricsEntry>& StoreSongs::_lyricsIndex() {
    if (_lyricsCache.fresh(_s._changeCounter)) return *_lyricsCache.value;
    struct Row {
        QString id;
        std::string value;
        QString hlc;
    };
    // Rows are copied out and the cursor closed first, because resolveTrackId below may run
    // statements of its own.
    std::vector<Row> rows;
    {
        auto c = _s._stmt(
                     "SELECT id, value, hlc FROM fields WHERE kind = 'track' AND "
                     "field = 'lyrics'")
                     .open({});
        while (c.next()) rows.push_back({c.qtext(0), c.text(1), c.qtext(2)});
    }
    std::map<QString, LyricsEntry> index;
    for (const Row& row : rows) {
        const QString key = resolveTrackId(row.id);
        const Hlc h = Hlc::parse(row.hlc);
        auto it = index.find(key);
        // The newest value wins even when it holds no reference: if alias A has one at clock 5 and
        // alias B was cleared at clock 7, the song has no lyrics. Equal clocks keep the entry read
        // first.
        if (it != index.end() && !(h > it->second.hlc)) continue;
        index[key] = LyricsEntry{parseLyricsRef(decodeValue(row.value)), h};
    }
    return _lyricsCache.set(std::move(index), _s._changeCounter);
}

std::optional<LyricsRef> StoreSongs::trackLyrics(const QString& id) {
    const auto& index = _lyricsIndex();
    auto it = index.find(resolveTrackId(id));
    if (it == index.end()) return std::nullopt;
    return it->second.ref;
}

void StoreSongs::setTrackLyrics(const QString& id, const std::optional<QString>& hash, qint64 size) {
    _s._tx([&] {
        const QString c = canonicalTrackId(id);
        const auto current = trackLyrics(c);
        const std::optional<QString> currentHash =
            current ? std::optional<QString>(current->hash) : std::nullopt;
        if (currentHash == hash) {
            if (!hash) return;
            if (current->size == size) return;
        }
        Json f = Json::object();
        // Clearing writes a null under a new clock instead of removing the field, so that it
        // outranks an older reference still held by an alias.
        f["lyrics"] =
            hash ? Json(QStringLiteral("%1@%2").arg(*hash).arg(size).toStdString()) : Json(nullptr);
        _s.log()._edit(QString::fromLatin1(kinds::kTrack), c, f);
    });
}

std::set<QString> StoreSongs::tracksWithLyrics() {
    std::set<QString> out;
    for (const auto& [id, entry] : _lyricsIndex()) {
        if (entry.ref) out.insert(id);
    }
    return out;
}

void StoreSongs::recordPlay(const QString& id, qint64 times) {
    _s._tx([&] {
        const QString c = canonicalTrackId(id);
        qint64 own = 0;
        {
            auto cur =
                _s._stmt("SELECT n FROM counters WHERE id = ? AND device = ?").open({c, _s._deviceId});
            if (cur.next()) own = cur.integer(0);
        }
        // The clamp keeps the room left, kMaxPlayCount - own, between 0 and the maximum even when
        // the stored counter is out of range.
        own = std::clamp<qint64>(own, 0, SyncStore::kMaxPlayCount);
        Json f = Json::object();
        // Comparing with the room left avoids adding past the limit: with room for 2 plays, 5 more
        // stop at kMaxPlayCount. The value written is this device's new total, which playCount
        // adds to the totals of other devices.
        f["n"] = times > SyncStore::kMaxPlayCount - own ? SyncStore::kMaxPlayCount : own + times;
        _s.log()._edit(QString::fromLatin1(kinds::kCount), c, f);
    });
}

namespace {

// Sums of plays stop at the largest integer (both terms are never negative).
qint64 saturatingAdd(qint64 sum, qint64 n) {
    return n > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max() : sum + n;
}

// Adds a counter to a sum of plays: each device's counter counts as 0 to
// SyncStore::kMaxPlayCount, so no number of devices or aliases can overflow the sum.
qint64 addPlays(qint64 sum, qint64 counter) {
    return saturatingAdd(sum, std::clamp<qint64>(counter, 0, SyncStore::kMaxPlayCount));
}

}  // namespace

std::set<QString> StoreSongs::_countedIds(const QString& id) {
    const QString c = canonicalTrackId(id);
    // If N is a re-import of O and P was merged into O, the plays of N, O and P all count for N.
    // Collecting into a set keeps an alias reached from two roots from counting twice.
    std::set<QString> roots = _revivedFrom(c);
    roots.insert(c);
    std::set<QString> ids;
    for (const QString& root : roots) {
        for (const QString& alias : aliasesOf(root)) ids.insert(alias);
    }
    return ids;
}

qint64 StoreSongs::playCount(const QString& id) {
    qint64 sum = 0;
    for (const QString& alias : _countedIds(id)) {
        auto cur = _s._stmt("SELECT n FROM counters WHERE id = ?").open({alias});
        while (cur.next()) sum = addPlays(sum, cur.integer(0));
    }
    return sum;
}

std::vector<qint64> StoreSongs::playCounts(const std::vector<QString>& ids) {
    std::vector<std::set<QString>> counted;
    counted.reserve(ids.size());
    std::set<QString> all;
    for (const QString& id : ids) {
        counted.push_back(_countedIds(id));
        all.insert(counted.back().begin(), counted.back().end());
    }
    // Each alias's counters summed once; the list drives the join (one seek per alias).
    std::unordered_map<QString, qint64> byAlias;
    if (!all.empty()) {
        Json list = Json::array();
        for (const QString& alias : all) list.push_back(alias.toStdString());
        auto cur = _s._stmt(
                       "SELECT c.id, c.n FROM json_each(?) AS j CROSS JOIN counters AS c ON c.id = j.value")
                       .open({encodeValue(list)});
        while (cur.next()) {
            qint64& sum = byAlias[cur.qtext(0)];
            sum = addPlays(sum, cur.integer(1));
        }
    }
    std::vector<qint64> out;
    out.reserve(ids.size());
    for (const std::set<QString>& aliases : counted) {
        qint64 sum = 0;
        for (const QString& alias : aliases) {
            const auto it = byAlias.find(alias);
            // This term is already a sum over devices, so addPlays would be wrong here: clamping
            // it to one device's maximum would lose plays. An alias without counters has no entry
            // and adds nothing.
            if (it != byAlias.end()) sum = saturatingAdd(sum, it->second);
        }
        out.push_back(sum);
    }
    return out;
}

// Reads exactly this id's record, without going to the canonical song, and answers the clock text
// of the mark, from which trashRequestedBy takes the device that wrote it.
std::optional<QString> StoreSongs::trashMark(const QString& id) {
    auto c = _s._stmt(
                 "SELECT value, hlc FROM fields WHERE kind = 'track' AND id = ? AND "
                 "field = 'trashFiles'")
                 .open({id});
    if (!c.next() || c.text(0) != "true") return std::nullopt;
    return c.qtext(1);
}

std::optional<QString> StoreSongs::trashRequestedBy(const QString& id) {
    const auto mark = trashMark(id);
    if (!mark) return std::nullopt;
    return Hlc::deviceOf(*mark);
}

}  // namespace orlun
