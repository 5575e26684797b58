/*
 * Resolves track ids to canonical ids by following merge targets upward. rootOf does the work: it
 * walks _currentMerges to a settled or target-less id, then judges each edge on the way back by
 * audio equality and the cut rule, filling _roots and _parents. parentOf, forward and inverse
 * build on what it settled. The memos are never dropped, so changed inputs need a new graph.
 */
#include "sync/store/merge_graph.h"

#include <vector>

namespace orlun {

MergeGraph::MergeGraph(std::shared_ptr<const MergeInputs::BaseDeletions> baseDeletions,
                       std::shared_ptr<const MergeInputs::FirstMerges> firstMerges,
                       std::shared_ptr<const MergeInputs::CurrentMerges> currentMerges,
                       AudioLookup audioOf)
    : _baseDeletions(std::move(baseDeletions)),
      _firstMerges(std::move(firstMerges)),
      _currentMerges(std::move(currentMerges)),
      _audioLookup(std::move(audioOf)) {}

// Both comparisons are strict. With a merge at 5 and latest at 3, the edge is cut when earliest is
// absent or at 5 or later; an earliest of 2 keeps it. A latest of 5 or later keeps it too.
bool MergeGraph::cutMerge(const QString& merge, const std::optional<QString>& earliest,
                          const std::optional<QString>& latest) {
    if (!latest) return false;
    if (!(*latest < merge)) return false;
    return !earliest || !(*earliest < merge);
}

std::optional<QString> MergeGraph::targetOf(const QString& id) const {
    auto it = _currentMerges->find(id);
    if (it == _currentMerges->end()) return std::nullopt;
    return it->second;
}

std::optional<QString> MergeGraph::earliestDeleted(const QString& id) const {
    auto it = _baseDeletions->constFind(id);
    if (it == _baseDeletions->constEnd()) return std::nullopt;
    return it->first;
}

std::optional<QString> MergeGraph::latestDeleted(const QString& a, const QString& b) const {
    std::optional<QString> out;
    for (const QString* id : {&a, &b}) {
        auto it = _baseDeletions->constFind(*id);
        if (it != _baseDeletions->constEnd() && (!out || *out < it->second)) out = it->second;
    }
    return out;
}

std::optional<QString> MergeGraph::firstMerge(const QString& id, const QString& target) const {
    auto it = _firstMerges->constFind(MergeInputs::edgeKey(id, target));
    if (it == _firstMerges->constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> MergeGraph::audioOf(const QString& id) {
    auto it = _audio.constFind(id);
    if (it != _audio.constEnd()) return *it;
    auto v = _audioLookup ? _audioLookup(id) : std::nullopt;
    // An absent answer is stored as well, so the lookup runs once per id.
    _audio.insert(id, v);
    return v;
}

bool MergeGraph::sameAudio(const QString& a, const QString& b) {
    const auto x = audioOf(a);
    // Testing x is enough: a y equal to it is non-empty too.
    if (!isFingerprint(x)) return false;
    const auto y = audioOf(b);
    return y && *x == *y;
}

QString MergeGraph::rootOf(const QString& id) {
    // An id without a merge target is its own root (most ids: answered without the memo).
    if (!_currentMerges->contains(id)) return id;
    auto hit = _roots.constFind(id);
    if (hit != _roots.constEnd()) return *hit;
    // Walk up the raw targets to a known or target-less id, then settle the path from the
    // top down (targets are always smaller ids, so the walk ends; no recursion depth).
    std::vector<QString> path;
    QString cur = id;
    for (;;) {
        path.push_back(cur);
        const auto t = targetOf(cur);
        if (!t || _roots.contains(*t)) break;
        cur = *t;
    }
    // For C -> B -> A the order is A, B, C, so the root of *t is in _roots before x needs it. If B
    // -> A does not count, B is its own root, and C resolves to B when its own edge counts.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const QString& x = *it;
        const auto t = targetOf(x);
        bool counts = false;
        QString root = x;
        if (t) {
            const QString r = _roots.value(*t);
            // Without a recorded first merge the text is empty; no text sorts before it, so
            // cutMerge returns false.
            const QString merge = firstMerge(x, *t).value_or(QString());
            counts = sameAudio(x, *t) && !cutMerge(merge, earliestDeleted(x), latestDeleted(*t, r));
            if (counts) root = r;
        }
        _parents.insert(x, counts ? t : std::nullopt);
        _roots.insert(x, root);
    }
    return _roots.value(id);
}

std::optional<QString> MergeGraph::parentOf(const QString& id) {
    // Called for its side effect on _parents. An id without a target may have no entry there,
    // which reads as nullopt.
    rootOf(id);
    return _parents.value(id);
}

const std::map<QString, QString>& MergeGraph::forward() {
    if (!_forward) {
        std::map<QString, QString> f;
        for (const auto& [id, target] : *_currentMerges) {
            if (auto p = parentOf(id)) f.emplace(id, *p);
        }
        _forward = std::move(f);
    }
    return *_forward;
}

const std::map<QString, QStringList>& MergeGraph::inverse() {
    if (!_inverse) {
        std::map<QString, QStringList> inv;
        for (const auto& [id, parent] : forward()) inv[parent].append(id);
        _inverse = std::move(inv);
    }
    return *_inverse;
}

}  // namespace orlun
