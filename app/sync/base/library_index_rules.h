#pragma once
// The pure rules of library indexing: what of an app song and of a file's tags goes into a
// sync track, the relative path of a file, the recheck of a cached track id, the one-time
// cleanup of display placeholders, the file status the scan cache compares, and the
// background read of a file's fingerprints and tags.
//
// Thread: any, except where said (the store functions run on the main loop).

#include "core/json.h"
#include "fingerprint/track_hashes.h"
#include "library/track.h"
#include "sync/store/sync_store.h"
#include "sync/store/track_info.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orlun {

namespace index_rules {

// The text under `key` of a JSON object; none when obj is not an object or the member is
// missing or not a text.
std::optional<QString> jsonText(const Json& obj, const char* key);
// The lower-cased text after the path's last "." (the whole lower-cased path without one).
QString extensionOf(const QString& path);

// The placeholders the media library shows for missing tags.
inline constexpr const char16_t* kUnknownArtists[] = {u"不明なアーティスト", u"Unknown artist"};
inline constexpr const char16_t* kUnknownAlbums[] = {u"不明なアルバム", u"Unknown album"};
bool isUnknownArtist(const QString& trimmed);
bool isUnknownAlbum(const QString& trimmed);

struct RawTags {
    std::optional<QString> album;
    std::optional<QString> artist;
    std::optional<qint64> durationMs;
    std::optional<QString> title;
};
// The song's own tags: blanks and the library's placeholders become none, a duration
// below 1 ms none.
RawTags rawTagsOf(const Track& track);

// The tag map of a file: "albumArtist", "composer", "genre" (text) and "year", "trackNo",
// "trackTotal", "discNo", "discTotal" (integers), as the tag reader gives them.
// A copy of info with those tags (texts trimmed and not blank, integers at least 1, else
// none), and the edit's cleared and edited tag sets (empty and none without an edit).
struct EditSets {
    std::set<QString> cleared;
    std::set<QString> edited;
};
sync::TrackInfo withFileTags(sync::TrackInfo info, const std::optional<Json>& tags,
                             const std::optional<EditSets>& edit = std::nullopt);

// The path relative to the first scan folder that holds it ("/" for "\", case of the path
// kept); the file name when none holds it.
QString relPath(const QStringList& scanDirs, const QString& path);

// Size and modification time (whole milliseconds since 1970, rounded down) of a file;
// none when it does not exist or is not a regular file.
struct FileStatus {
    qint64 size = 0;
    qint64 mtimeMs = 0;
};
std::optional<FileStatus> fileStatus(const QString& path);
// fileStatus of many files, one after the other: a file is looked up from its folder, kept
// open (the last kOpenFolders folders) instead of walking the whole path again. The folders
// stay open for the reader's life: keep it to one turn of the loop.
class FolderStatReader {
public:
    static constexpr size_t kOpenFolders = 8;
    FolderStatReader() = default;
    ~FolderStatReader();
    FolderStatReader(const FolderStatReader&) = delete;
    FolderStatReader& operator=(const FolderStatReader&) = delete;
    std::optional<FileStatus> status(const QString& path);

private:
    struct Folder {
        QString path;  // "/" at the end
        int fd = -1;   // -1: it did not open
    };
    std::vector<Folder> _folders;
    size_t _next = 0;  // the entry the next folder replaces once all are taken
};

// The cache entry of a file: {"size", "mtime", "trackId", "fileHash"} in this order.
QString scanEntry(const FileStatus& status, const QString& trackId, const QString& fileHash);
// What a stored cache entry says: each member none when the entry lacks it or it has
// another type (sizes and times are integers, the ids texts). None at all when the text is
// not a JSON object. An entry in the shape scanEntry writes is read without a JSON parse.
struct ScanEntry {
    std::optional<qint64> size;
    std::optional<qint64> mtimeMs;
    std::optional<QString> trackId;
    std::optional<QString> fileHash;
};
std::optional<ScanEntry> readScanEntry(const QString& text);

// Fingerprints and, for a file whose tags can be edited, its tag map (none when the tags do
// not read). Blocking; throws what the fingerprinting throws. Any thread.
std::pair<TrackHashes, std::optional<Json>> hashAndTagsSync(const QString& path);

// Re-adds the track behind a cached id with the file's present facts and answers the id
// that now holds the file (the cached id unless the song moved to another track).
QString recheckCachedTrackId(SyncStore& store, const QString& id, const RawTags& tags,
                             const QString& fileHash, const QString& extension,
                             const QString& relPath, qint64 size);

// Whether recheckCachedTrackId would write nothing and answer `id`, judged from `batch`
// (SyncStore::trackFacts of `id`) alone; false when only running it can tell. Main loop.
bool recheckLeavesAsIs(SyncStore& store, const StoreSongs::TrackFactsBatch& batch, const QString& id,
                       const RawTags& tags, const QString& fileHash, const QString& extension,
                       const QString& relPath, qint64 size);

// A song whose cache hit was found to change nothing in the store: `digest` of what the pass
// read of it (songDigest), marks of its cached track id and of that id's audio fingerprint
// (for the store's changes since, a false match only costs a check), and a digest of the
// canonical id it resolved to.
struct VerifiedSong {
    quint64 digest = 0;
    quint64 canonical = 0;
    quint32 id = 0;
    quint32 audio = 0;
};
// SHA-256 based digests of texts: the same in every run and on every machine.
class TextDigest {
public:
    TextDigest();
    ~TextDigest();
    TextDigest(const TextDigest&) = delete;
    TextDigest& operator=(const TextDigest&) = delete;
    // A text's digest, and the first half of it.
    quint64 of(QStringView text);
    quint32 shortOf(QStringView text) { return quint32(of(text) >> 32); }
    // The digest of everything a cache hit's verdict reads outside the store's songs: the
    // song's path, its cache entry and file record texts (none: absent), its tags and its
    // path relative to the scan folders.
    quint64 songDigest(const QString& path, const QString& entry, const std::optional<QString>& record,
                       const RawTags& tags, const QString& relPath);

private:
    void add(QStringView text);
    void add(const std::optional<QString>& text);
    quint64 finish();
    struct Impl;
    Impl* _impl;
};
// Verified songs as text (24 bytes a song, base64) and back; none when the text is not in
// that shape.
QString encodeVerified(const VerifiedSong* songs, size_t count);
std::optional<std::vector<VerifiedSong>> decodeVerified(const QString& text);

// Whether a stored tag value is only a display placeholder.
bool isDisplayTagValue(const QString& field, const QString& value,
                       const std::optional<QString>& folderName = std::nullopt);
// Track id -> field changes (null clears) for the tracks this device created whose artist
// or album is a display placeholder.
std::map<QString, Json> displayTagCleanup(
    SyncStore& store, const std::function<std::optional<QString>(const QString&)>& pathOf);

}  // namespace index_rules
}  // namespace orlun
