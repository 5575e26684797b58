#pragma once
// The duplicate-merge graph: which track id each id resolves to (its canonical id), from
// one snapshot of the store's three merge inputs. A merge edge X -> T (T < X) counts only
// when both records carry the same audio fingerprint and the cut rule does not ignore it.
// Roots and parents are memoised; forward and inverse maps are built on first use.
//
// Thread: the store's loop only.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orlun {

struct MergeInputs {
    // Track id -> (earliest, latest) clock text of its deletions by base devices.
    using BaseDeletions = QHash<QString, std::pair<QString, QString>>;
    // id + U+0000 + target -> earliest clock text of a change that merged id into target.
    using FirstMerges = QHash<QString, QString>;
    // Track id -> its current "mergedInto" value, only where that value sorts before the id.
    using CurrentMerges = std::map<QString, QString>;

    static QString edgeKey(const QString& id, const QString& target) {
        return id + QChar(u'\0') + target;
    }
};

class MergeGraph {
public:
    // Answers the stored "audioHash" of a track, or nullopt.
    using AudioLookup = std::function<std::optional<QString>(const QString& id)>;

    MergeGraph(std::shared_ptr<const MergeInputs::BaseDeletions> baseDeletions,
               std::shared_ptr<const MergeInputs::FirstMerges> firstMerges,
               std::shared_ptr<const MergeInputs::CurrentMerges> currentMerges,
               AudioLookup audioOf);

    // The canonical id (memoised).
    QString rootOf(const QString& id);
    // The effective parent: the merge target when the edge counts, else nullopt.
    std::optional<QString> parentOf(const QString& id);
    // The raw merge target (sorting before the id), whether or not the edge counts.
    std::optional<QString> targetOf(const QString& id) const;

    std::optional<QString> earliestDeleted(const QString& id) const;
    // The later of the two ids' latest base deletions.
    std::optional<QString> latestDeleted(const QString& a, const QString& b) const;
    std::optional<QString> firstMerge(const QString& id, const QString& target) const;
    // Both tracks carry the same audio fingerprint (memoised per id).
    bool sameAudio(const QString& a, const QString& b);
    // The one rule for duplicates, kept by this graph and by the store's duplicate pass: a
    // stored "audioHash" marks a duplicate only as non-empty text (null, numbers and the
    // empty text never do).
    static bool isFingerprint(const std::optional<QString>& audioHash) noexcept {
        return audioHash && !audioHash->isEmpty();
    }

    // Every id whose edge counts -> its parent (sorted by id).
    const std::map<QString, QString>& forward();
    // Parent -> ids whose effective parent it is, in forward's order.
    const std::map<QString, QStringList>& inverse();

    // The cut rule: a merge made at `merge` onto a target side whose latest base deletion
    // came before it is ignored, unless the merged id itself had been deleted before it.
    static bool cutMerge(const QString& merge, const std::optional<QString>& earliest,
                         const std::optional<QString>& latest);

private:
    std::optional<QString> audioOf(const QString& id);

    std::shared_ptr<const MergeInputs::BaseDeletions> _baseDeletions;
    std::shared_ptr<const MergeInputs::FirstMerges> _firstMerges;
    std::shared_ptr<const MergeInputs::CurrentMerges> _currentMerges;
    AudioLookup _audioLookup;
    QHash<QString, QString> _roots;
    QHash<QString, std::optional<QString>> _parents;
    QHash<QString, std::optional<QString>> _audio;
    std::optional<std::map<QString, QString>> _forward;
    std::optional<std::map<QString, QStringList>> _inverse;
};

}  // namespace orlun
