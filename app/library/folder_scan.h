#pragma once
// The folder scan: lists the music folders, reads the tags of new or changed audio files and
// keeps the tag cache ("win_tags.json") so that a file is read again only when its size or
// modification time changed. Runs inside a background worker; shares nothing with the main
// loop but what it is given and what it returns.
//
// Thread: any (blocking file-system work); the callbacks run on the calling thread.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/scan_cache.h"
#include "library/track_map.h"
#include "tags/tag_info.h"

namespace orlun {

// Reads the tags of one file; never throws (an unreadable file gives the defaults).
using TagReadFn = std::function<TagInfo(const QString& path, bool withArt)>;

// Progress of a scan. `done` counts audio files met, `total` the audio files listed so far.
// `atOnce` is true for the report made right after a root was listed; the others come
// with every counted file and are meant to be thinned out by the receiver.
using ScanProgressFn = std::function<void(qint64 done, qint64 total, bool atOnce)>;

// Whether a folder with this name is never entered below a root: names beginning with "."
// (but ".partial" and ".lyrics") and the trash folders "$RECYCLE.BIN",
// "System Volume Information", ".Trashes", ".Trash"; compared without letter case.
bool isSkippedFolderName(const QString& name);

// Every regular file below a folder, depth first (the most recently found folder next),
// without entering skipped folders and without following symbolic links below the root
// (links are ignored). Folders that cannot be listed are passed over. Files and folders
// whose names are not valid UTF-8 cannot be named by a path here: they are left out, and
// their paths (with U+FFFD for the bad bytes) are added to `unusable` when given. Does not
// throw.
QStringList listFilesSkipping(const QString& folder, QStringList* unusable = nullptr);

// "mp3", "m4a", "aac", "mp4", "flac", "wav", "ogg", "opus", compared lower-cased.
bool isAudioExtension(const QString& ext);

// Tag-edit work copies (name beginning ".orlun-edit-") and file-library work files (name
// containing ".orlun-new-") never become songs.
bool isWorkFileName(const QString& fileName);

// What a warm rescan needs of the scan before it to tell that nothing changed: the stamp of
// the cache file that scan read or wrote and, for each song it handed over in order, the
// path key and the size and modification time it was recorded with. A few dozen bytes a song
// where the parsed cache costs kilobytes. Immutable; shared between workers.
class ScanSummary {
public:
    ScanSummary(FileStamp cacheStamp, const std::vector<ScanCache::Entry>& entries);

    const FileStamp& cacheStamp() const noexcept { return _cacheStamp; }
    size_t size() const noexcept { return _items.size(); }
    // Whether the i-th song of that scan has this key, size and modification time.
    bool matches(size_t i, const std::string& key, qint64 size, qint64 mtimeMs) const;

private:
    struct Item {
        size_t keyEnd;  // the key is _keys[previous item's keyEnd, keyEnd)
        qint64 size;
        qint64 mtimeMs;
    };
    FileStamp _cacheStamp;
    std::string _keys;
    std::vector<Item> _items;
};

struct ScanInput {
    QStringList dirs;
    // Where the cache file lives; none: nothing is read or stored.
    std::optional<QString> cachePath;
    // The summary of the previous scan of this process. While the cache file keeps its stamp
    // and the scan meets that scan's files in its order, unchanged, the file is not read and
    // the scan ends as "unchanged" without handing the songs over again.
    std::shared_ptr<const ScanSummary> previous;
    TagReadFn readTags;
    ScanProgressFn onProgress;
};

struct ScanOutput {
    // The songs found, in scan order; empty when `unchanged`.
    TrackMaps maps;
    // True when the scan found exactly the songs of the scan `previous` summarises, each with
    // the map that scan handed over: the caller keeps what it built from those.
    bool unchanged = false;
    // Audio files and folders left out because their names are not valid UTF-8 (shown with
    // U+FFFD for the bad bytes), for a notice to the user.
    QStringList unusableNames;
    // The summary of this scan for the next one; null when the cache file's stamp is unknown
    // (no cache path, or the file could not be written).
    std::shared_ptr<const ScanSummary> summary;
};

// The scan. Throws OrlunError ("Exists failed") when testing a root's existence fails with
// an error other than "no such file or folder"; everything else is passed over.
ScanOutput scanFolders(const ScanInput& input);

}  // namespace orlun
