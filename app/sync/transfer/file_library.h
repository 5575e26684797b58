#pragma once
// FileLibrary: the device-local bookkeeping of song files for sync. For every sync track it
// records which file on this computer holds the song and whether that file is one of the
// user's own (owned) or a copy received from another device and placed in the receive
// folder. It answers what the transfer plan, the file routes and the transfer run ask
// (presence, need, give filters, withheld lists), places received files, follows tag edits
// of songs, reclaims missing songs, keeps replaced marks and lists files to trash.
//
// State: device-local keys of the sync store (transfer_keys.h) and the receive folder.
// A song may carry several sync ids (duplicates merged into one canonical id); its record
// may lie under any of them.
//
// Thread: the application's main loop only; every operation is synchronous (blocking file
// checks) except hashOwnedFile, which hashes in a background worker.
// Errors: FormatException for a stored value of the wrong shape; StateError and
// ArgumentError where an operation refuses; std::filesystem::filesystem_error for
// file-system failures; the store's own errors pass through.
// Members whose names begin with "_" are the library's building blocks, public for the
// rest of the transfer package and for tests.

#include "fingerprint/track_hashes.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/local_file_record.h"
#include "sync/transfer/lyrics_change_source.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

class Clock;

// The invalid-argument error of the constructor: names the argument and carries its value.
class FileLibraryArgumentError : public ArgumentError {
public:
    FileLibraryArgumentError(QString name, QString value, const QString& message)
        : ArgumentError(message), _name(std::move(name)), _value(std::move(value)) {}
    const QString& name() const noexcept { return _name; }
    const QString& value() const noexcept { return _value; }

private:
    QString _name;
    QString _value;
};

// One open question about received lyrics that would replace a lyrics file of the user's.
struct LyricsConfirmation {
    QString trackId;                // the track key
    QString hash;                   // fingerprint of the shared version that waits
    QString path;                   // the user's file it would replace
    std::optional<QString> writer;  // device that last wrote the track's lyrics reference
    bool operator==(const LyricsConfirmation&) const = default;
};

// One received copy whose tag edit was not finished.
struct PendingEditCopy {
    QString trackId;  // merge root of the mark's key
    QString path;     // the received copy
    QString base;     // fileHash of the copy when the edit began
    bool operator==(const PendingEditCopy&) const = default;
};

class FileLibrary {
public:
    // (target path, source path): on return the target holds the source's content and the
    // source is gone; throws on failure.
    using ReplaceFn = std::function<void(const QString& target, const QString& source)>;
    // The give predicate over canonical track ids.
    using GivePredicate = std::function<bool(const QString& canonicalId)>;

    // Throws FileLibraryArgumentError when the partial folder equals the receive folder
    // ("partialDir"), or the lyrics folder (the receive folder's ".lyrics") clashes with
    // the receive or partial folder ("lyricsDir"). Reconciles the edit marks (hashing the
    // marked copies). The clock gives the times of edit marks and partial ages.
    FileLibrary(SyncStore& store, QString partialDir, QString receiveDir,
                const Clock* clock = nullptr);
    ~FileLibrary();
    FileLibrary(const FileLibrary&) = delete;
    FileLibrary& operator=(const FileLibrary&) = delete;

    // ---- fields ----
    SyncStore& store;
    QString receiveDir;
    QString partialDir;
    QString lyricsDir;
    qint64 recordsVersion = 0;
    std::function<void(const QString& trackId, const QString& path)> onReclaimed;
    bool lastPlacementDiscarded = false;
    // path key -> (size, modification time in ns) of an owned file taken before it was hashed.
    std::map<QString, std::pair<qint64, qint64>> ownedHashStats;
    // A file found at the place of a song about to be received, hashed in a worker before
    // the placement: path key -> ((size, modification time) before hashing, fileHash). Used
    // only while the file is unchanged, and consumed by the placement that looks at it.
    std::map<QString, std::pair<std::pair<qint64, qint64>, QString>> targetHashes;
    ReplaceFn replaceOwnedFile;
    std::function<void(const QString& trackId, const QString& path, const QString& fileHash)>
        onOwnedReplaced;
    std::unique_ptr<LyricsChangeSource> lyricsChanges;
    ReplaceFn replaceOwnedLyricsFile;
    bool lastLyricsDiscarded = false;
    std::set<QString> ownedEditing;
    qint64 editsVersion = 0;

    // ---- records, keys and presence ----
    std::optional<LocalFileRecord> record(const QString& trackId);
    std::optional<LocalFileRecord> present(const QString& trackId);
    std::optional<LocalFileRecord> presentToServe(const QString& trackId);
    std::map<QString, LocalFileRecord> presentAll();
    std::vector<LocalFileRecord> filesOf(const QString& trackId);
    void registerOwned(const QString& trackId, const QString& path, const QString& fileHash,
                       qint64 size);
    bool unregister(const QString& trackId);
    std::vector<QString> unregisterAll(const QString& trackId);
    bool knowsPath(const QString& path);
    bool isInReceiveDir(const QString& path) const;
    bool isOwnedReplaceSkipped(const QString& trackId);

    // ---- give filters and withheld lists ----
    SelectionMode giveMode(const QString& deviceId);
    void setGiveMode(const QString& deviceId, SelectionMode mode);
    // "track" -> (canonical track id -> given), "playlist" -> (playlist id -> given).
    std::map<QString, std::map<QString, bool>> giveSelections(const QString& deviceId);
    GivePredicate giveFilter(const QString& deviceId);
    bool gives(const QString& deviceId, const QString& trackId);
    std::set<QString> withheldBy(const QString& deviceId);
    void noteWithheld(const QString& deviceId, const std::vector<QString>& trackIds);
    bool baseOwnMissing(const QString& trackId);
    bool needsFile(const QString& trackId, const QString& fileHash);

    // ---- placement of received files ----
    // The path that now holds the song here; "" when it is being edited and has no record.
    QString placeReceived(const sync::Track& track, const QString& source, const QString& fileHash,
                          const TrackHashes& received, const std::optional<TrackHashes>& owned,
                          qint64 size);
    // Hashes the owned file of a track in a background worker and notes its state first;
    // nullopt when there is none or on a file-system failure. Main loop.
    QCoro::Task<std::optional<TrackHashes>> hashOwnedFile(QString trackId);
    // Hashes in a background worker the file that lies where the track's received file of
    // `size` bytes would be placed, when one of that size lies there, so that the placement
    // need not hash it on the main loop. Never fails. Main loop.
    QCoro::Task<> hashTargetFile(sync::Track track, qint64 size);
    // The partial file of a transfer, in its one canonical form (normalised absolute), so
    // that every comparison of partial paths compares like with like.
    QString partialPath(const QString& trackId, const QString& fileHash) const;
    // A file of the partial folder by name, in the same canonical form.
    QString partialFile(const QString& name) const;
    static QString safeFileName(const QString& id);
    // Removes stale partial and lyrics temporary files; the paths of `inUse` (partial files
    // being written or checked) stay whatever their state.
    std::vector<QString> cleanPartials(const std::set<QString>& wanted, const std::set<QString>& inUse = {});
    static void defaultReplaceOwnedFile(const QString& target, const QString& source);

    // ---- edit copies ----
    void beginEditCopy(const QString& trackId, const QString& path);
    QString adoptEditedCopy(const QString& trackId, const QString& path, const sync::TrackInfo& info);
    void cancelEditCopy(const QString& trackId);
    void beginEditOwned(const QString& trackId);
    void endEditOwned(const QString& trackId);
    bool isEditing(const QString& trackId);
    std::set<QString> editingTrackIds();
    std::vector<PendingEditCopy> pendingEditCopies();
    void _reconcileEdits(bool dropMissing = true, bool dropUnwritten = true);

    // ---- reclaim, replaced records and trash lists ----
    void reclaim(const QString& trackId);
    std::set<QString> reclaimPending();
    bool _isReclaimPending(const QString& trackId);
    QString _placeReclaimed(const sync::Track& track, const QString& source,
                            const std::optional<LocalFileRecord>& rec, const QString& fileHash,
                            qint64 size);
    void markReplaced(const QString& oldTrackId, const QString& newTrackId);
    void clearReplaced(const QString& trackId);
    bool isReplaced(const QString& trackId);
    std::shared_ptr<const std::set<QString>> replacedIds();
    int remapRevived();
    void adoptPending();
    std::map<QString, LocalFileRecord> filesToTrash();
    void confirmTrashed(const QString& trackId);

    // ---- lyrics files ----
    // "l1:" + lower-case hexadecimal SHA-256 of the bytes.
    static QString lyricsHashOf(const QByteArray& bytes);
    std::optional<LocalFileRecord> presentLyrics(const QString& trackId);
    std::optional<QString> lyricsPathOf(const QString& trackId);
    std::optional<QString> lyricsNeeded(const QString& trackId);
    std::map<QString, QString> lyricsWanted(const std::set<QString>& wanted);
    std::map<QString, LocalFileRecord> lyricsToOffer();
    // Places a received, verified lyrics file; answers the path that holds the lyrics.
    // Throws std::filesystem::filesystem_error ("置き場所の外には置かない" for a destination
    // outside the allowed folders, or a failed install).
    QString placeLyrics(const QString& trackId, const QString& tmp, const QString& fingerprint,
                        qint64 size);
    std::vector<QString> tidyLyrics(const std::set<QString>& wanted);
    bool registerLyrics(const QString& trackId, const QString& path);
    void unregisterLyrics(const QString& trackId);
    std::optional<QString> lyricsSourcePath(const QString& trackId);
    std::vector<QString> lyricsFilesOf(const QString& trackId);
    std::vector<LyricsConfirmation> lyricsAwaitingAnswer(const std::set<QString>& wanted);
    void answerLyrics(const QString& trackId, const QString& fingerprint, bool overwrite);

    // ---- building blocks ----
    std::optional<QString> _keyFor(const QString& id);
    std::vector<QString> _keysOf(const QString& id);
    void _save(const QString& key, const std::optional<LocalFileRecord>& rec);
    void _markSeen(const QString& path);
    static QString _pathKey(const QString& path);
    bool _isBase();
    std::optional<LocalFileRecord> _decodeAt(const QString& key);
    static bool _existsWithSize(const LocalFileRecord& rec);
    static bool _fileExists(const QString& path);

    QString _createWorkFile(const QString& target);
    void _installFile(const QString& source, const QString& target);
    static void _renameOver(const QString& from, const QString& to);
    static void _moveFile(const QString& source, const QString& destination);
    static bool _tryDelete(const QString& file);
    static bool _removeOurFile(const QString& path);
    static QString _unique(const QString& path);
    QString _safeRelPath(const sync::Track& track);
    bool _isUntrackedSame(const QString& path, const QString& fileHash, qint64 size);
    // Fails with a file-system error when a received song placed at `path` would leave the
    // receive folder (through a link of an existing component) or land in a folder of the
    // program's own (the partial and lyrics folders).
    void _checkReceivedPlace(const QString& path) const;
    std::optional<bool> _mayReplaceOwned(const LocalFileRecord& rec, const QString& fileHash,
                                         const TrackHashes& received,
                                         const std::optional<TrackHashes>& owned);
    void _replaceOwned(const QString& canonicalId, const QString& ownedPath, const QString& source,
                       const QString& fileHash, qint64 size);
    QString _replaceReceivedCopy(const sync::Track& track, const LocalFileRecord& rec,
                                 const QString& source, const QString& fileHash, qint64 size);
    bool _ownedUnchangedSinceHash(const QString& path);

    struct EditableCopy {
        QString canonical;
        QString key;
        LocalFileRecord record;
        sync::Track track;
    };
    struct EditMark {
        QString base;
        std::optional<qint64> atMs;
        std::set<QString> cleared;
        std::optional<Json> tags;
    };
    EditableCopy _editableCopy(const QString& trackId, const QString& path);
    static QString _sameFileKey(const QString& path);
    const std::set<QString>& _editingIds();
    std::optional<EditMark> _editMark(const QString& id);
    static std::optional<EditMark> _decodeMark(const QString& text);
    void _clearEditing(const QString& id);
    QString _adoptEdit(const EditableCopy& copy, const sync::TrackInfo& info,
                       const std::optional<EditMark>& mark);
    QString _adoptAsNewSong(const EditableCopy& copy, const sync::TrackInfo& info);

    std::map<QString, QString> _replacedMap();
    static std::optional<QString> _newOf(const QString& value);
    bool _moveRecord(const QString& fromKey, const QString& toId, const LocalFileRecord& rec);
    bool _trashable(const QString& id);

    QString _lyricsKey(const QString& id);
    std::optional<LocalFileRecord> _lyricsRecord(const QString& key);
    std::optional<LocalFileRecord> _readLyrics(const QString& key);
    std::optional<bool> _lyricsAnswer(const QString& key, const QString& fingerprint);
    std::optional<QString> _lyricsConfirmTarget(const QString& key, const QString& fingerprint,
                                                const std::optional<LocalFileRecord>& rec);
    QString _lyricsDest(const QString& key);
    std::vector<QString> _lyricsDirsFor(const QString& key);
    static void _mustBeWithin(const QString& path, const std::vector<QString>& folders);
    bool _lyricsFileUnchanged(const LocalFileRecord& rec);
    bool _lyricsPathPlacedForOther(const QString& key, const QString& path);
    bool _lyricsPathUsedByOther(const QString& key, const QString& path);
    bool _besideOwnedSong(const QString& key, const QString& path);
    bool _inLyricsDir(const QString& path) const;
    bool _mergeLyrics(const QString& oldKey, const LocalFileRecord& rec, const QString& newKey);
    void _saveLyrics(const QString& key, const std::optional<LocalFileRecord>& rec);
    QString _sourceOf(const QString& key, const LocalFileRecord& rec);
    void _moveSource(const QString& fromKey, const QString& toKey);

private:
    qint64 _nowMs() const;
    std::optional<QString> _local(const QString& prefix, const QString& id);
    void _setLocal(const QString& prefix, const QString& id, const std::optional<QString>& value);

    const Clock* _clock;
    std::optional<std::pair<qint64, std::set<QString>>> _skippedCache;
    std::optional<std::pair<qint64, std::set<QString>>> _wantedCache;
    struct EditingCache {
        qint64 editsVersion = 0;
        qint64 changeCounter = 0;
        std::set<QString> ids;
    };
    std::optional<EditingCache> _editingCache;
    struct ReplacedCache {
        qint64 changeCounter = 0;
        qint64 recordsVersion = 0;
        std::shared_ptr<const std::set<QString>> ids;
    };
    std::optional<ReplacedCache> _replacedCache;
};

}  // namespace orlun
