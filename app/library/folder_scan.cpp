#include "library/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/atomic_file.h"
#include "core/errors.h"
#include "core/path_key.h"
#include "library/track.h"
#include "tags/tag_work_copy.h"

namespace orlun {

namespace {

const QLatin1String kEditPrefix(".orlun-edit-");
const QLatin1String kNewMarker(".orlun-new-");

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The extension of a file name after its last "."; nullopt when it has none.
std::optional<QString> extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    return fileName.mid(dot + 1);
}

bool isSongCandidate(const QString& path) {
    const QString name = fileNameOf(path);
    const auto ext = extensionOf(name);
    return ext && isAudioExtension(*ext) && !isWorkFileName(name);
}

// Whether a root exists as a folder; throws when the test itself fails.
bool rootExists(const QString& root) {
    struct stat st {};
    if (::stat(QFile::encodeName(root).constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return false;
    throw OrlunError(QStringLiteral("Exists failed, path = '%1' (OS Error: %2, errno = %3)")
                         .arg(root, QString::fromLocal8Bit(std::strerror(err)))
                         .arg(err));
}

struct Stat {
    qint64 size = -1;
    qint64 mtimeMs = -1;
    bool ok = false;
};

Stat statFile(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return {};
    const qint64 sec = qint64(st.st_mtim.tv_sec);
    const qint64 ms = sec * 1000 + qint64(st.st_mtim.tv_nsec) / 1'000'000;
    return {qint64(st.st_size), ms, true};
}

std::shared_ptr<const ScanCache> readCache(const ScanInput& input) {
    if (!input.cachePath) return std::make_shared<const ScanCache>();
    const auto stamp = FileStamp::of(*input.cachePath);
    if (!stamp) return std::make_shared<const ScanCache>();
    QFile file(*input.cachePath);
    if (!file.open(QIODevice::ReadOnly)) return std::make_shared<const ScanCache>();
    auto parsed = ScanCache::fromBytes(file.readAll());
    if (!parsed) return std::make_shared<const ScanCache>();  // rewritten at the end
    auto cache = std::make_shared<ScanCache>(std::move(*parsed));
    cache->fileStamp = stamp;
    return cache;
}

}  // namespace

ScanSummary::ScanSummary(FileStamp cacheStamp, const std::vector<ScanCache::Entry>& entries)
    : _cacheStamp(cacheStamp) {
    size_t keyBytes = 0;
    for (const ScanCache::Entry& e : entries) keyBytes += e.key.size();
    _keys.reserve(keyBytes);
    _items.reserve(entries.size());
    for (const ScanCache::Entry& e : entries) {
        _keys += e.key;
        _items.push_back({_keys.size(), e.size.value_or(-1), e.mtime.value_or(-1)});
    }
}

bool ScanSummary::matches(size_t i, const std::string& key, qint64 size, qint64 mtimeMs) const {
    if (i >= _items.size()) return false;
    const Item& item = _items[i];
    const size_t begin = i == 0 ? 0 : _items[i - 1].keyEnd;
    return item.size == size && item.mtimeMs == mtimeMs &&
           std::string_view(_keys).substr(begin, item.keyEnd - begin) == key;
}

bool isSkippedFolderName(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String(".partial") || n == QLatin1String(".lyrics")) return false;
    if (n == QLatin1String("$recycle.bin") || n == QLatin1String("system volume information") ||
        n == QLatin1String(".trashes") || n == QLatin1String(".trash"))
        return true;
    return n.startsWith(QLatin1Char('.'));
}

bool isAudioExtension(const QString& ext) {
    static const QSet<QString> kAudio = {
        QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("aac"),
        QStringLiteral("mp4"), QStringLiteral("flac"), QStringLiteral("wav"),
        QStringLiteral("ogg"), QStringLiteral("opus")};
    return kAudio.contains(ext.toLower());
}

bool isWorkFileName(const QString& fileName) {
    return fileName.startsWith(kEditPrefix) || fileName.contains(kNewMarker);
}

QStringList listFilesSkipping(const QString& folder, QStringList* unusable) {
    QStringList files;
    std::vector<QByteArray> stack{QFile::encodeName(folder)};
    while (!stack.empty()) {
        QByteArray dir = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(dir.constData());
        if (d == nullptr) continue;  // cannot be listed: passed over with its subfolders
        const QByteArray prefix = dir.endsWith('/') ? dir : dir + '/';
        while (const dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            QByteArray child = prefix + name;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::lstat(child.constData(), &st) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type != DT_REG && type != DT_DIR) continue;  // links and special files
            if (type == DT_DIR && isSkippedFolderName(QFile::decodeName(name))) continue;
            const QString decoded = QFile::decodeName(child);
            if (QFile::encodeName(decoded) != child) {
                // Not valid UTF-8: no text path leads back to these bytes.
                if (unusable && (type == DT_DIR || isSongCandidate(decoded))) unusable->append(decoded);
                continue;
            }
            if (type == DT_REG) {
                files.append(decoded);
            } else {
                stack.push_back(std::move(child));
            }
        }
        ::closedir(d);
    }
    return files;
}

ScanOutput scanFolders(const ScanInput& input) {
    // While the cache file keeps the stamp the previous scan left it with, and this scan
    // meets that scan's files in the same order, unchanged, nothing is read: `pending` holds
    // those files. At the first difference the cache file is read and they are taken up as
    // any other file, with the stamps they were just compared with.
    const ScanSummary* summary = input.previous.get();
    if (summary && (!input.cachePath || FileStamp::of(*input.cachePath) != summary->cacheStamp())) {
        summary = nullptr;
    }
    struct Pending {
        QString path;
        std::string key;
        Stat st;
    };
    std::vector<Pending> pending;
    std::shared_ptr<const ScanCache> old;
    const std::vector<ScanCache::Entry>* oldEntries = nullptr;

    auto fresh = std::make_shared<ScanCache>();
    qint64 done = 0;
    qint64 total = 0;
    TrackMaps maps;
    QStringList unusable;
    // While the scan meets exactly the old cache's files in the old order, unchanged, the new
    // cache is the old one: its first `kept` entries stand for the new cache so far.
    bool same = true;
    size_t kept = 0;
    const auto diverge = [&] {
        if (!same) return;
        same = false;
        for (size_t i = 0; i < kept; ++i) fresh->append((*oldEntries)[i]);
    };

    // One audio file met by the scan, with its stamp.
    const auto take = [&](const QString& path, std::string key, const Stat& st) {
        const ScanCache::Entry* prior = old->find(key);
        const size_t priorPos = prior ? size_t(prior - oldEntries->data()) : 0;
        // The first file met wins; later roots that hold the same file add nothing.
        if (same ? (prior && priorPos < kept) : fresh->find(key) != nullptr) return;

        // A cached map that no song can be built from counts as a miss: the file is read
        // again and its entry replaced.
        if (st.ok && prior && prior->map && Track::isReadableMap(*prior->map) &&
            prior->size == st.size && prior->mtime == st.mtimeMs) {
            maps.push_back(prior->map);
            if (same && priorPos == kept) {
                ++kept;
            } else {
                diverge();
                fresh->append(*prior);
            }
            return;
        }
        diverge();
        qint64 added = 0;
        if (prior && prior->map) {
            auto a = prior->map->find("added");
            if (a != prior->map->end() && a->is_number_integer() && a->get<qint64>() >= 1)
                added = a->get<qint64>();
        }
        if (added == 0 && st.mtimeMs / 1000 >= 1) added = st.mtimeMs / 1000;
        const TagInfo tags = input.readTags ? input.readTags(path, false) : TagInfo{};
        ScanCache::Entry entry = ScanCache::makeEntry(std::move(key), st.size, st.mtimeMs,
                                                      buildTrackMap(path, tags, added));
        maps.push_back(entry.map);
        fresh->append(std::move(entry));
    };
    // Reads the cache file and takes up the files met so far unchanged.
    const auto readOld = [&] {
        if (old) return;
        summary = nullptr;
        old = readCache(input);
        oldEntries = &old->entries();
        for (Pending& p : pending) take(p.path, std::move(p.key), p.st);
        pending = {};
    };
    if (!summary) readOld();

    for (const QString& root : input.dirs) {
        if (!rootExists(root)) continue;
        const QStringList listed = listFilesSkipping(root, &unusable);
        std::vector<char> candidate(size_t(listed.size()));
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // Work copies of tag writes that were killed are removed when a scan meets them.
            if (fileNameOf(listed[i]).startsWith(kEditPrefix)) removeStaleTagWorkCopy(listed[i]);
            candidate[size_t(i)] = isSongCandidate(listed[i]);
            if (candidate[size_t(i)]) ++total;
        }
        if (input.onProgress) input.onProgress(done, total, true);

        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (!candidate[size_t(i)]) continue;
            const QString& path = listed[i];
            ++done;
            if (input.onProgress) input.onProgress(done, total, false);

            std::string key = pathKey(path).toStdString();
            const Stat st = statFile(QFile::encodeName(path));
            if (summary) {
                if (st.ok && summary->matches(pending.size(), key, st.size, st.mtimeMs)) {
                    pending.push_back({path, std::move(key), st});
                    continue;
                }
                readOld();
            }
            take(path, std::move(key), st);
        }
    }

    if (summary && pending.size() == summary->size()) {
        return {{}, true, std::move(unusable), input.previous};  // nothing changed
    }
    readOld();
    if (same && kept == oldEntries->size() && old->fileStamp) {
        // The file stays as it is.
        return {std::move(maps), false, std::move(unusable),
                std::make_shared<const ScanSummary>(*old->fileStamp, *oldEntries)};
    }
    diverge();
    std::shared_ptr<const ScanSummary> next;
    if (input.cachePath && writeFileAtomic(*input.cachePath, fresh->toBytes())) {
        if (const auto stamp = FileStamp::of(*input.cachePath)) {
            next = std::make_shared<const ScanSummary>(*stamp, fresh->entries());
        }
    }
    return {std::move(maps), false, std::move(unusable), std::move(next)};
}

}  // namespace orlun
