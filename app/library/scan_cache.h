#pragma once
// The scan's tag cache: one entry per audio file of a scan, in scan order, keyed by the
// file's path key. File form ("win_tags.json"): one JSON object, "_v": 3 first, then one
// member per file: {"size": bytes or -1, "mtime": ms since 1970 or -1, "m": track map}.
// A file whose "_v" is not 3 counts as empty. Built and read by one scan; the track maps it
// hands over share its entries, nothing else outlives the scan. Thread: any.

#include <QByteArray>
#include <QtGlobal>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace orlun {

// Identifies one state of a file on disk (size and modification time in nanoseconds).
struct FileStamp {
    qint64 size = -1;
    qint64 mtimeNs = -1;
    qint64 inode = -1;
    bool operator==(const FileStamp&) const = default;
    // The stamp of a file; nullopt when it cannot be read.
    static std::optional<FileStamp> of(const QString& path);
};

class ScanCache {
public:
    static constexpr int kVersion = 3;

    struct Entry {
        std::string key;   // path key, UTF-8
        std::optional<qint64> size;   // "size" when an integer
        std::optional<qint64> mtime;  // "mtime" when an integer
        std::shared_ptr<const Json> object;   // the member's value, kept as read
        std::shared_ptr<const Json> map;      // its "m" (shares the object) or null
    };

    // Parses the file form; nullopt for malformed text, a value that is not an object or a
    // "_v" other than 3 (the scan then starts from an empty cache). Does not throw.
    static std::optional<ScanCache> fromBytes(const QByteArray& bytes);
    // The file form: "_v" first, then the entries in order.
    QByteArray toBytes() const;

    // The entry for a key, or null.
    const Entry* find(const std::string& key) const;
    // Appends an entry; the caller makes sure the key is new.
    void append(Entry entry);
    // Builds an entry for a fresh object {"size", "mtime", "m"}.
    static Entry makeEntry(std::string key, qint64 size, qint64 mtime, Json map);

    const std::vector<Entry>& entries() const noexcept { return _entries; }
    size_t size() const noexcept { return _entries.size(); }

    // The stamp of the cache file this content was read from, if any.
    std::optional<FileStamp> fileStamp;

private:
    std::vector<Entry> _entries;
    std::unordered_map<std::string, size_t> _index;
};

}  // namespace orlun
