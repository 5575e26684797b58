// StoreSongs: duplicate songs — canonical ids, re-imports, aliases, creators and the pass
// that merges songs with the same audio fingerprint, and its indexes.

#include "sync/store/sync_store.h"

#include <algorithm>

namespace orlun {

namespace {

std::set<QString> spaceSeparated(const Json& value) {
    std::set<QString> out;
    if (!value.is_string()) return out;
    for (const QString& part : toQ(value.get<std::string>()).split(QLatin1Char(' '))) {
        if (!part.isEmpty()) out.insert(part);
    }
    return out;
}

// Makes a shared index private before it is changed (a graph in use keeps the
// snapshot it was built over).
template <class T>
T& mutableIndex(std::shared_ptr<T>& p) {
    if (p.use_count() > 1) p = std::make_shared<T>(*p);
    return *p;
}

}  // namespace

// The graph is rebuilt when _mergeGen has moved or _noteForIndexes has dropped it. Callers that
// hold on to it, as aliasesOf and _mergeDuplicates do, take the shared pointer so that a rebuild
// in between cannot free it under them.
std::shared_ptr<MergeGraph> StoreSongs::_mergeGraphShared() {
    if (_graph && _graphAt == _s._mergeGen) return _graph;
    _ensureIndexes();
    _graph = std::make_shared<MergeGraph>(_baseDeletions, _firstMerges, _currentMerges,
                                          [this](const QString& id) { return _audioHashOf(id); });
    _graphAt = _s._mergeGen;
    return _graph;
}

MergeGraph& StoreSongs::_mergeGraph() {
    return *_mergeGraphShared();
}

QString StoreSongs::canonicalTrackId(const QString& id) {
    return _mergeGraph().rootOf(id);
}

const std::map<QString, QString>& StoreSongs::_revivals() {
    if (_revivalsCache.fresh(_s._changeCounter)) return *_revivalsCache.value;
    std::map<QString, QString> map;
    auto c = _s._stmt("SELECT id, value FROM fields WHERE kind = 'track' AND field = 'reimportOf'")
                 .open({});
    while (c.next()) {
        const QString id = c.qtext(0);
        for (const QString& old : spaceSeparated(decodeValue(c.text(1)))) {
            auto it = map.find(old);
            // Several songs may name the same old id. The smallest claims it whatever the row
            // order: if k and m both name a, then a leads to k.
            if (it == map.end()) {
                map.emplace(old, id);
            } else if (id < it->second) {
                it->second = id;
            }
        }
    }
    return _revivalsCache.set(std::move(map), _s._changeCounter);
}

// A song that is not live is followed to its re-import until a live one turns up: with A deleted,
// B a deleted re-import of A and C a live re-import of B, A resolves to C. When the trail ends
// without a live song, the last id reached is returned, so callers may still get a deleted or
// unknown id.
QString StoreSongs::resolveTrackId(const QString& id) {
    QString c = canonicalTrackId(id);
    std::set<QString> visited;
    for (;;) {
        if (_trackPresence(canonicalTrackId(c)) == Presence::live) break;
        if (!visited.insert(c).second) break;  // a re-import cycle
        const auto& revivals = _revivals();
        auto it = revivals.find(c);
        if (it == revivals.end()) break;
        c = canonicalTrackId(it->second);
    }
    return c;
}

// Walks re-imports backwards, through chains: with C re-imported from B and B from A, C gives B
// and A. Old ids are returned as written, not made canonical, but the walk goes on from their
// canonical ids. Following an id only when it is newly added ends the walk on a cycle.
std::set<QString> StoreSongs::_revivedFrom(const QString& canonicalId) {
    if (!_revivedGroupsCache.fresh(_s._changeCounter)) {
        std::map<QString, std::set<QString>> groups;
        for (const auto& [old, fresh] : _revivals()) groups[canonicalTrackId(fresh)].insert(old);
        _revivedGroupsCache.set(std::move(groups), _s._changeCounter);
    }
    const auto& groups = *_revivedGroupsCache.value;
    std::set<QString> result;
    std::vector<QString> todo{canonicalId};
    while (!todo.empty()) {
        const QString cur = todo.back();
        todo.pop_back();
        auto it = groups.find(cur);
        if (it == groups.end()) continue;
        for (const QString& old : it->second) {
            if (result.insert(old).second) todo.push_back(canonicalTrackId(old));
        }
    }
    return result;
}

std::vector<QString> StoreSongs::aliasesOf(const QString& id) {
    const QString c = canonicalTrackId(id);
    std::vector<QString> out{c};
    std::set<QString> seen{c};
    // The graph is held for the whole walk, since the inverse map belongs to it.
    auto graph = _mergeGraphShared();
    const auto& inverse = graph->inverse();
    std::vector<QString> todo{c};
    while (!todo.empty()) {
        const QString cur = todo.back();
        todo.pop_back();
        auto it = inverse.find(cur);
        if (it == inverse.end()) continue;
        for (const QString& child : it->second) {
            if (seen.insert(child).second) {
                out.push_back(child);
                todo.push_back(child);
            }
        }
    }
    return out;
}

const std::map<QString, QString>& StoreSongs::trackCreators() {
    if (_creatorsCache.fresh(_s._changeCounter)) return *_creatorsCache.value;
    std::map<QString, QString> map;
    // SQLite takes a bare column beside MIN from the row that holds the minimum, so origin is the
    // device of the track's earliest change, not of an arbitrary row. Clock texts must therefore
    // sort in time order.
    auto c = _s._stmt(
                 "SELECT id, origin, MIN(hlc) AS h FROM changes WHERE kind = 'track' "
                 "GROUP BY id")
                 .open({});
    while (c.next()) map[c.qtext(0)] = c.qtext(1);
    return _creatorsCache.set(std::move(map), _s._changeCounter);
}

std::set<QString> StoreSongs::creatorsOf(const QString& id) {
    if (!_creatorsByCanonicalCache.fresh(_s._changeCounter)) {
        std::map<QString, std::set<QString>> byCanonical;
        for (const auto& [track, origin] : trackCreators()) {
            byCanonical[canonicalTrackId(track)].insert(origin);
        }
        _creatorsByCanonicalCache.set(std::move(byCanonical), _s._changeCounter);
    }
    const auto& map = *_creatorsByCanonicalCache.value;
    auto it = map.find(canonicalTrackId(id));
    return it == map.end() ? std::set<QString>{} : it->second;
}

void StoreSongs::_mergeDuplicates() {
    // Groups of ids with one fingerprint, by the same rule as the merge graph's edges: a
    // merge the graph would not count is never written (it would be written again on every
    // exchange). This pass runs after every page of an exchange: only the shared values are
    // visited, never every record.
    std::map<QString, std::vector<QString>> byHash;
    if (!_sharedAudio) {
        // Equal values lie side by side on the index: the shared ones are found there alone.
        std::set<std::string> shared;
        std::string previous;
        bool havePrevious = false;
        auto c = _s._stmt(
                     "SELECT value FROM fields WHERE kind = 'track' AND field = 'audioHash' "
                     "ORDER BY value")
                     .open({});
        while (c.next()) {
            const std::string_view value = c.view(0);
            // Sorted values a, a, b, c, c leave a and c in the set; b, held once, stays out. Each
            // new value is copied into previous because the view may not outlive its row.
            if (havePrevious && value == previous) {
                shared.insert(previous);
                continue;
            }
            previous.assign(value);
            havePrevious = true;
        }
        _sharedAudio = std::move(shared);
    } else {
        // Since the last pass only the values written may have become shared.
        _sharedAudio->insert(_audioWritten.begin(), _audioWritten.end());
    }
    _audioWritten.clear();
    for (auto it = _sharedAudio->begin(); it != _sharedAudio->end();) {
        const std::optional<QString> hash = textOf(decodeValue(*it));
        std::vector<QString> ids;
        if (MergeGraph::isFingerprint(hash)) {
            auto c = _s._stmt("SELECT id FROM fields WHERE kind = 'track' AND field = 'audioHash' AND value = ?")
                         .open({*it});
            while (c.next()) ids.push_back(c.qtext(0));
        }
        // A text that is not a fingerprint arrives here with no ids and is dropped too. A dropped
        // text returns through _audioWritten when it is written again.
        if (ids.size() < 2) {
            it = _sharedAudio->erase(it);
            continue;
        }
        auto& group = byHash[*hash];
        group.insert(group.end(), ids.begin(), ids.end());
        ++it;
    }
    std::vector<std::vector<QString>> groups;
    for (auto& [hash, ids] : byHash) {
        // The ascending order matters beyond removing repeats: the pass below merges a song into
        // one with a smaller id.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.size() > 1) groups.push_back(std::move(ids));
    }
    if (groups.empty()) return;

    // One snapshot of the graph for the whole pass; this pass's own merges are tracked apart.
    const std::shared_ptr<MergeGraph> graph = _mergeGraphShared();
    std::map<QString, QString> merged;
    const QString now = _s._clock.now().toString();

    auto passRoot = [&](const QString& id) {
        std::set<QString> seen;
        QString cur = id;
        for (;;) {
            if (!seen.insert(cur).second) break;
            // Merges made in this pass are looked up before the snapshot, which does not know
            // them. A repeated id ends the walk, so a loop cannot hang it.
            if (auto it = merged.find(cur); it != merged.end()) {
                cur = it->second;
                continue;
            }
            const auto parent = graph->parentOf(cur);
            if (!parent) break;
            cur = *parent;
        }
        return cur;
    };

    const QString kTrack = QString::fromLatin1(kinds::kTrack);
    for (const auto& ids : groups) {
        const SyncStore::Entities records = _s._entities(kTrack, ids);
        auto reimports = [&](const QString& id) {
            auto it = records.find(id);
            return it == records.end() ? std::set<QString>{}
                                       : spaceSeparated(fieldOf(it->second, "reimportOf"));
        };
        for (size_t xi = 0; xi < ids.size(); ++xi) {
            const QString& x = ids[xi];
            if (graph->parentOf(x) || merged.count(x)) continue;
            const std::set<QString> xReimports = reimports(x);
            const auto earliest = graph->earliestDeleted(x);
            // Smaller ids are tried as targets in ascending order and the first accepted wins. For
            // a, b, c with nothing in the way, b joins a and then c joins a; if a is ruled out for
            // c, b is tried next. The direction matches _ensureIndexes, which ignores a stored
            // merge into a larger id.
            for (size_t si = 0; si < xi; ++si) {
                const QString& s = ids[si];
                if (s == x) continue;
                // A re-import and the song it came from may share audio yet stay apart, whichever
                // record names the other; merging them would fold the two back into one song.
                if (xReimports.count(s) || reimports(s).count(x)) continue;
                const QString sRoot = passRoot(s);
                // An edge already in the log is judged by its earliest clock and a new one by the
                // time of this pass, so writing a merge again does not make it look newer in the
                // deletion test.
                const QString merge = graph->firstMerge(x, s).value_or(now);
                if (MergeGraph::cutMerge(merge, earliest, graph->latestDeleted(s, sRoot))) continue;
                // With s already leading to x, this merge would close a loop.
                if (sRoot == x) continue;
                Json f = Json::object();
                // The edge points at s itself, not at its root, so merges can form chains. Noting
                // it in merged lets passRoot see it for the songs that follow.
                f["mergedInto"] = s.toStdString();
                _s.log()._writeOwn(kTrack, x, f);
                merged[x] = s;
                break;
            }
        }
    }
}

// ---- merge indexes ----

void StoreSongs::_noteAudioWritten(std::string text) {
    // Before the first pass nothing needs noting, since that pass reads all the stored values.
    if (_sharedAudio) _audioWritten.push_back(std::move(text));
}

void StoreSongs::_ensureIndexes() {
    if (!_baseDeletions) {
        auto index = std::make_shared<MergeInputs::BaseDeletions>();
        QHash<QString, bool> isBase;
        // LIKE merely narrows the rows, as the text could also sit inside a nested value; the
        // parsed top-level field decides. Deletions by devices whose role is not base at this
        // moment are left out.
        auto c = _s._stmt(
                     "SELECT id, origin, hlc, data FROM changes WHERE kind = 'track' AND "
                     "data LIKE '%\"deleted\":true%'")
                     .open({});
        while (c.next()) {
            const QString origin = c.qtext(1);
            auto known = isBase.constFind(origin);
            if (known == isBase.constEnd()) {
                known = isBase.insert(origin, _s.devices().roleOf(origin) == QStringLiteral("base"));
            }
            if (!*known) continue;
            const auto data = parseJsonText(c.text(3));
            if (!data || !data->is_object() || !isTrue(fieldOf(*data, "deleted"))) continue;
            const QString id = c.qtext(0);
            const QString h = c.qtext(2);
            auto e = index->find(id);
            if (e == index->end()) {
                // An entry pairs the earliest and the latest deletion clock: deletions at 3, 9 and
                // 5 give 3 and 9.
                index->insert(id, {h, h});
            } else {
                if (h < e->first) e->first = h;
                if (e->second < h) e->second = h;
            }
        }
        _baseDeletions = std::move(index);
    }
    if (!_firstMerges) {
        auto index = std::make_shared<MergeInputs::FirstMerges>();
        auto c = _s._stmt(
                     "SELECT id, hlc, data FROM changes WHERE kind = 'track' AND "
                     "data LIKE '%\"mergedInto\"%'")
                     .open({});
        while (c.next()) {
            const auto data = parseJsonText(c.text(2));
            if (!data || !data->is_object()) continue;
            const auto target = textOf(fieldOf(*data, "mergedInto"));
            if (!target) continue;
            // The key joins song and target, and the earliest clock of that edge is kept, so a
            // merge written again later keeps its first date.
            const QString key = MergeInputs::edgeKey(c.qtext(0), *target);
            const QString h = c.qtext(1);
            auto e = index->find(key);
            if (e == index->end()) {
                index->insert(key, h);
            } else if (h < *e) {
                *e = h;
            }
        }
        _firstMerges = std::move(index);
    }
    if (!_currentMerges) {
        auto index = std::make_shared<MergeInputs::CurrentMerges>();
        auto c = _s._stmt("SELECT id, value FROM fields WHERE kind = 'track' AND field = 'mergedInto'")
                     .open({});
        while (c.next()) {
            const QString id = c.qtext(0);
            const auto target = textOf(decodeValue(c.text(1)));
            // A target must be smaller than its song, so a chain of merges descends strictly and
            // cannot loop: b into a counts, a into b or a into a does not.
            if (target && *target < id) index->emplace(id, *target);
        }
        _currentMerges = std::move(index);
    }
}

void StoreSongs::_noteForIndexes(const Change& change) {
    // Dropping the cached graph first releases its hold on the indexes, so mutableIndex copies one
    // only if someone else still keeps a graph.
    _graph.reset();
    if (change.kind == QLatin1String(kinds::kDevice)) {
        // Which deletions count depends on roles, so a device change may alter the standing of
        // past ones; the index is rebuilt from the log on next use.
        _baseDeletions.reset();
        return;
    }
    const QString h = change.hlc.toString();
    if (_baseDeletions && isTrue(fieldOf(change.data, "deleted")) &&
        _s.devices().roleOf(change.origin) == QStringLiteral("base")) {
        auto& index = mutableIndex(_baseDeletions);
        auto e = index.find(change.id);
        if (e == index.end()) {
            index.insert(change.id, {h, h});
        } else {
            if (h < e->first) e->first = h;
            if (e->second < h) e->second = h;
        }
    }
    // This index is reset, not patched, because an incoming change can lose to a newer stored
    // value and the field table holds the winner. A null "mergedInto" counts here too, as it may
    // clear a merge.
    if (change.data.is_object() && change.data.contains("mergedInto")) _currentMerges.reset();
    if (_firstMerges) {
        if (const auto target = textOf(fieldOf(change.data, "mergedInto"))) {
            auto& index = mutableIndex(_firstMerges);
            const QString key = MergeInputs::edgeKey(change.id, *target);
            auto e = index.find(key);
            if (e == index.end()) {
                index.insert(key, h);
            } else if (h < *e) {
                *e = h;
            }
        }
    }
}

}  // namespace orlun
