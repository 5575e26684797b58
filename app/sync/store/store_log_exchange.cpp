// StoreLog: version vectors, pages of changes, applying a peer's page, trust and replay.

#include "sync/store/sync_store.h"

#include "sync/store/store_keys.h"

#include <algorithm>

namespace orlun {

namespace {

// Expects the columns origin, seq, hlc, kind, id, data in that order, as both SELECTs that feed it
// list them.
Change changeFromCursor(SqlStatement::Cursor& c) {
    Change ch;
    ch.origin = c.qtext(0);
    ch.seq = c.integer(1);
    ch.hlc = Hlc::parse(c.qtext(2));
    ch.kind = c.qtext(3);
    ch.id = c.qtext(4);
    auto data = parseJsonText(c.text(5));
    // Data that does not parse to an object becomes an empty one. The change keeps its place in
    // the numbering but reflects no fields.
    ch.data = data && data->is_object() ? std::move(*data) : Json::object();
    return ch;
}

}  // namespace

// Maps each origin in the log to its highest sequence number. As applyRemote takes only the direct
// successor of what is held, one number per origin is enough to describe what a peer still lacks.
VersionVector StoreLog::knownVector() {
    VersionVector v;
    // One index probe per origin (a GROUP BY would visit every change of the log).
    auto c = _s._stmt(
                 "WITH RECURSIVE o(origin) AS (SELECT MIN(origin) FROM changes UNION ALL "
                 "SELECT (SELECT MIN(origin) FROM changes WHERE origin > o.origin) FROM o "
                 "WHERE o.origin IS NOT NULL) "
                 "SELECT origin, (SELECT MAX(seq) FROM changes WHERE changes.origin = o.origin) AS m "
                 "FROM o WHERE origin IS NOT NULL")
                 .open({});
    while (c.next()) v[c.qtext(0)] = c.integer(1);
    return v;
}

std::vector<Change> StoreLog::changesSince(const VersionVector& peer) {
    _s._db->syncLog();  // what leaves this device must survive a power loss here
    std::vector<Change> out;
    const VersionVector own = knownVector();  // std::map: origins in ascending order
    for (const auto& [origin, highest] : own) {
        auto it = peer.find(origin);
        // An origin the peer does not list counts as 0. If this log holds a up to 5 and b up to 2
        // and the peer reports a: 3, it gets a4, a5, b1 and b2.
        const qint64 k = it == peer.end() ? 0 : it->second;
        if (k >= highest) continue;
        auto c = _s._stmt(
                     "SELECT origin, seq, hlc, kind, id, data FROM changes "
                     "WHERE origin = ? AND seq > ? ORDER BY seq")
                     .open({origin, k});
        while (c.next()) {
            out.push_back(changeFromCursor(c));
            // A page may end in the middle of an origin. Numbers ascend, so the peer still
            // receives an unbroken run, and its next vector asks for the rest.
            if (int(out.size()) >= SyncStore::kPageSize) return out;
        }
    }
    return out;
}

ApplyResult StoreLog::applyRemote(const std::vector<Change>& changes) {
    // Group by origin, keeping the order in which each origin first occurs.
    std::vector<QString> order;
    // The groups hold pointers into the caller's vector, which stays unchanged until the
    // transaction ends.
    QHash<QString, std::vector<const Change*>> groups;
    for (const Change& ch : changes) {
        auto it = groups.find(ch.origin);
        if (it == groups.end()) {
            order.push_back(ch.origin);
            it = groups.insert(ch.origin, {});
        }
        it->push_back(&ch);
    }
    return _s._tx([&] {
        ApplyResult result;
        const VersionVector own = knownVector();
        for (const QString& origin : order) {
            auto& group = groups[origin];
            // Sorting lets a page list an origin's changes in any order. A repeated number is then
            // skipped, as k has already reached it.
            std::stable_sort(group.begin(), group.end(),
                             [](const Change* a, const Change* b) { return a->seq < b->seq; });
            auto known = own.find(origin);
            qint64 k = known == own.end() ? 0 : known->second;
            for (const Change* ch : group) {
                if (ch->seq <= k) continue;
                if (origin == _s._deviceId) {
                    // Only this device writes in its own name. A peer holding more of our
                    // changes than we do means our data was reset; never adopt them.
                    result.selfReset = true;
                    break;
                }
                // Only the next number is accepted. With 4 held and 4, 5 and 7 in the page, 4 is
                // skipped, 5 is stored and 7 is reported as a gap; other origins carry on.
                if (ch->seq != k + 1) {
                    result.gaps.insert(origin);
                    break;
                }
                if (_store(*ch)) ++result.applied;
                _s._clock.receive(ch->hlc);
                k = ch->seq;
            }
        }
        // Duplicates are merged once, after the whole page is in, and within the same transaction.
        if (result.applied > 0) _s.songs()._mergeDuplicates();
        _s._saveHlc();
        return result;
    });
}

std::optional<QString> StoreLog::changeHlc(const QString& origin, qint64 seq) {
    auto c = _s._stmt("SELECT hlc FROM changes WHERE origin = ? AND seq = ?").open({origin, seq});
    if (!c.next()) return std::nullopt;
    return c.qtext(0);
}

// Latest means the highest sequence number, not the greatest clock.
std::optional<QString> StoreLog::latestHlcFrom(const QString& origin) {
    auto c =
        _s._stmt("SELECT hlc FROM changes WHERE origin = ? ORDER BY seq DESC LIMIT 1").open({origin});
    if (!c.next()) return std::nullopt;
    return c.qtext(0);
}

// This device is judged by its own role; others by whether an entry under the trust prefix exists,
// whatever its value.
bool StoreLog::isTrustedBase(const QString& deviceId) {
    if (deviceId == _s._deviceId) return _s.devices()._isBase();
    if (!_trusted) {
        std::set<QString> set;
        for (const auto& [id, value] : _s.localList(QString::fromLatin1(store_keys::kTrustPrefix)))
            set.insert(id);
        _trusted = std::move(set);
    }
    return _trusted->count(deviceId) > 0;
}

void StoreLog::setTrustedBase(const QString& deviceId, bool trusted) {
    if (deviceId == _s._deviceId) {
        throw ArgumentError(QStringLiteral("自分は信頼の一覧に入れない（自分の役割で決まる）"));
    }
    if (isTrustedBase(deviceId) == trusted) return;
    _s._tx([&] {
        _s.localSet(QString::fromLatin1(store_keys::kTrustPrefix) + deviceId,
                 trusted ? std::optional<QString>(QStringLiteral("1")) : std::nullopt);
        // The cached set must go before the replay. _reflect asks isTrustedBase, and the old
        // answer would make it drop the same fields again.
        _trusted.reset();
        // Withdrawing trust replays nothing, so fields already reflected stay.
        if (trusted) _replayFrom(deviceId);
        // The replay calls _reflect directly and bypasses _store, which would otherwise raise this
        // flag.
        _s._playlistsChanged = true;
    });
}

// Reflects again those logged changes that _reflect may have dropped while the origin was
// untrusted: selections for other devices and song deletions. They keep their original clocks, so
// the usual rules decide whether they win.
void StoreLog::_replayFrom(const QString& origin) {
    auto c = _s._stmt(
                 "SELECT origin, seq, hlc, kind, id, data FROM changes WHERE origin = ? AND "
                 "(kind = 'sel' OR (kind = 'track' AND data LIKE '%\"deleted\":true%')) "
                 "ORDER BY seq")
                 .open({origin});
    std::vector<Change> replay;
    while (c.next()) replay.push_back(changeFromCursor(c));
    for (Change& ch : replay) {
        if (ch.kind == QLatin1String(kinds::kSel)) {
            _reflect(ch);
            continue;
        }
        // The LIKE above is a text match and may hit the same characters deeper in the data, so
        // the parsed field decides.
        if (!isTrue(fieldOf(ch.data, "deleted"))) continue;
        // Narrows the change to the fields that were held back; its other fields were reflected
        // when it was stored.
        Json data = Json::object();
        data["deleted"] = true;
        if (ch.data.contains("trashFiles")) data["trashFiles"] = ch.data["trashFiles"];
        ch.data = std::move(data);
        _reflect(ch);
    }
    // _reflect does not move the counter, yet the device view and the selection summaries use it
    // to notice that they are stale.
    ++_s._changeCounter;
}

}  // namespace orlun
