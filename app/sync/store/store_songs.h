#pragma once
// StoreSongs: the replicated songs ("track" records) — adding and revising files, direct
// updates and deletion, lyrics references, play counts, trash marks, and the duplicate
// merge that joins songs with one audio fingerprint (canonical ids, re-imports, aliases,
// creators).
//
// Part of SyncStore (reached through SyncStore::songs()). Derived indexes are remembered
// and keyed by the store's generation counters. Thread: the store's loop only.

#include "core/json.h"
#include "sync/store/change.h"
#include "sync/store/generation_cache.h"
#include "sync/store/hlc.h"
#include "sync/store/merge_graph.h"
#include "sync/store/store_types.h"
#include "sync/store/sync_model.h"
#include "sync/store/track_info.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orlun {

class SyncStore;

class StoreSongs {
public:
    explicit StoreSongs(SyncStore& store) : _s(store) {}
    StoreSongs(const StoreSongs&) = delete;
    StoreSongs& operator=(const StoreSongs&) = delete;

    // ---- songs ----

    std::optional<sync::Track> track(const QString& id);
    // Live canonical tracks, sorted by id.
    std::vector<sync::Track> tracks();
    bool isTrackLive(const QString& id);
    // Ids of the track records whose "deleted" is true (as stored, not made canonical).
    std::set<QString> deletedTrackIds();
    QString addTrack(const sync::TrackInfo& info,
                     const std::optional<QString>& previousFileHash = std::nullopt,
                     bool reviveDeleted = false);
    // Track records of many ids at once, for passes over many files: each id's record and
    // its canonical id's, and the ids of every track record sharing their audio hashes.
    struct TrackFacts {
        Json fields;                         // null when the record has no field
        std::optional<QString> fileHashHlc;  // clock text of its "fileHash"
    };
    struct TrackFactsBatch {
        std::unordered_map<QString, TrackFacts> records;
        // Stored (encoded) "audioHash" text -> ids of the records holding it.
        std::unordered_map<std::string, std::vector<QString>> idsByAudio;
    };
    // Two statements for any number of ids. Throws SqliteError.
    TrackFactsBatch trackFacts(const std::vector<QString>& ids);
    // Whether addTrack(info) (no previous file hash, deleted tracks not revived) would write
    // nothing and answer `canonical`, judged from the records in `batch` (which must hold
    // `canonical` and the ids sharing info.audioHash). False whenever in doubt.
    bool addTrackLeavesAsIs(const TrackFactsBatch& batch, const QString& canonical,
                            const sync::TrackInfo& info);
    // What was written to the songs' records since `mark` (a `mark` answered before; -1 for
    // none), for callers that keep verdicts drawn from track records: the log's mark now,
    // the track ids written since, the audio fingerprints that tracks new since then took,
    // the trusted bases (trust leaves no change in the log), and whether some change since
    // may have moved any song's merge or base state (merges, deletions, re-imports, an audio
    // change of an older track, a device role), more than `limit` track and device changes
    // were logged since, or `mark` is not one of this log's. Reads at most `limit` + 1 of the
    // changes logged since `mark`. Throws SqliteError.
    static constexpr int kTrackChangesLimit = 1024;
    struct TrackChanges {
        qint64 mark = 0;
        bool wide = false;
        std::set<QString> ids;
        std::set<QString> audio;
        QString trusted;
    };
    TrackChanges trackChangesSince(qint64 mark, int limit = kTrackChangesLimit);
    // The trusted bases as TrackChanges names them: their ids, joined by spaces.
    QString trustedBases();
    // Throws StateError when the track is missing or not live, or its audio differs.
    void reviseEditedTrack(const QString& id, const sync::TrackInfo& info,
                           const std::optional<QString>& previousFileHash);
    // Throws ArgumentError for a field outside the sixteen accepted ones.
    void updateTrack(const QString& id, const Json& fields);
    // Throws StateError unless this device is a base, and when this device excluded it.
    void deleteTrack(const QString& id, bool trashFiles = false);
    // The decoded value of one field of exactly this track record; null when it has none.
    Json _trackField(const QString& id, const QString& field);
    std::optional<QString> trackVersionWriter(const QString& id);
    std::optional<QString> _fieldWriter(const QString& id, const QString& field);
    static std::set<QString> clearedTagsOfFields(const Json& fields);
    static std::set<QString> _clearedTagsOf(const Json& value);

    // ---- lyrics references, play counts, trash marks ----

    std::optional<LyricsRef> trackLyrics(const QString& id);
    void setTrackLyrics(const QString& id, const std::optional<QString>& hash, qint64 size);
    std::set<QString> tracksWithLyrics();
    void recordPlay(const QString& id, qint64 times = 1);
    qint64 playCount(const QString& id);
    // playCount of each of `ids`, in their order, the counters read in one statement.
    std::vector<qint64> playCounts(const std::vector<QString>& ids);
    std::optional<QString> trashMark(const QString& id);
    std::optional<QString> trashRequestedBy(const QString& id);

    // ---- duplicate merge ----

    QString canonicalTrackId(const QString& id);
    std::function<QString(const QString&)> canonicalTrackIdFn() {
        return [this](const QString& id) { return canonicalTrackId(id); };
    }
    QString resolveTrackId(const QString& id);
    // The canonical id first, then every id merged into it (directly or by chains).
    std::vector<QString> aliasesOf(const QString& id);
    std::set<QString> creatorsOf(const QString& id);
    const std::map<QString, QString>& trackCreators();
    const std::map<QString, QString>& _revivals();
    std::set<QString> _revivedFrom(const QString& canonicalId);
    MergeGraph& _mergeGraph();
    void _mergeDuplicates();
    static bool _cutMerge(const QString& merge, const std::optional<QString>& earliest,
                          const std::optional<QString>& latest) {
        return MergeGraph::cutMerge(merge, earliest, latest);
    }
    void _ensureIndexes();
    // Brings the merge inputs up to date with a stored change that the merge may depend on.
    void _noteForIndexes(const Change& change);
    // Notes an "audioHash" value just written (stored text) for the next duplicate pass.
    void _noteAudioWritten(std::string text);

private:
    friend class SyncStore;

    std::shared_ptr<MergeGraph> _mergeGraphShared();
    // The ids whose counters make up playCount(id): every alias of the song and of the songs
    // it was re-imported from.
    std::set<QString> _countedIds(const QString& id);

    enum class Presence { missing, deleted, live };
    Presence _trackPresence(const QString& id);
    // One track record as the field table holds it, remembered until a track field is
    // written or a transaction rolls back.
    struct TrackRecord {
        QString id;
        Json fields;                         // null when the record has no field
        bool deleted = false;                // its "deleted" is stored as true
        std::optional<QString> fileHashHlc;  // clock text of its "fileHash"
        Presence presence() const {
            if (fields.is_null()) return Presence::missing;
            return deleted ? Presence::deleted : Presence::live;
        }
    };
    std::shared_ptr<const TrackRecord> _trackRecord(const QString& id);
    // The remembered record of `id`, or null.
    std::shared_ptr<const TrackRecord> _rememberedTrack(const QString& id) const;
    std::optional<QString> _audioHashOf(const QString& id);
    void _reviseLive(const TrackRecord& live, const sync::TrackInfo& info,
                     const std::optional<QString>& previousFileHash);
    // The field changes revising a live track's fields with `info` makes (empty: none).
    Json _liveRevision(const Json& fields, const std::optional<QString>& fileHashHlc,
                       const sync::TrackInfo& info, const std::optional<QString>& previousFileHash);

    // Lyrics index: resolved id -> (reference or nothing, clock of the field).
    struct LyricsEntry {
        std::optional<LyricsRef> ref;
        Hlc hlc;
    };
    const std::map<QString, LyricsEntry>& _lyricsIndex();

    SyncStore& _s;
    // The last track records read (see TrackRecord).
    std::vector<std::shared_ptr<const TrackRecord>> _trackRecords;
    // Merge inputs (copy-on-write: a graph in use keeps its own snapshot).
    std::shared_ptr<MergeInputs::BaseDeletions> _baseDeletions;
    std::shared_ptr<MergeInputs::FirstMerges> _firstMerges;
    std::shared_ptr<MergeInputs::CurrentMerges> _currentMerges;
    // The duplicate pass's groups: stored "audioHash" texts held by two or more tracks when
    // last looked (each is read again before use, so one that is no longer shared drops
    // out), plus the texts written since; none until the first pass reads the index.
    std::optional<std::set<std::string>> _sharedAudio;
    std::vector<std::string> _audioWritten;
    std::shared_ptr<MergeGraph> _graph;
    qint64 _graphAt = -1;
    GenerationCache<std::map<QString, QString>> _revivalsCache;
    GenerationCache<std::map<QString, std::set<QString>>> _revivedGroupsCache;
    GenerationCache<std::map<QString, QString>> _creatorsCache;
    GenerationCache<std::map<QString, std::set<QString>>> _creatorsByCanonicalCache;
    GenerationCache<std::map<QString, LyricsEntry>> _lyricsCache;
};

}  // namespace orlun
