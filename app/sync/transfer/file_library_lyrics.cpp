// FileLibrary: lyrics records and the registration of the user's lyrics files.

#include "sync/transfer/file_library.h"

#include "sync/transfer/transfer_keys.h"
#include "sync/transfer/transfer_paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace orlun {

namespace keys = transfer_keys;

namespace {

QString kp(const char* prefix) { return QString::fromLatin1(prefix); }

constexpr qint64 kMaxLyricsBytes = 1'048'576;

}  // namespace

QString FileLibrary::lyricsHashOf(const QByteArray& bytes) {
    return QStringLiteral("l1:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void FileLibrary::_saveLyrics(const QString& key, const std::optional<LocalFileRecord>& rec) {
    store.localSet(kp(keys::kLyrics) + key,
                   rec ? std::optional<QString>(rec->encode()) : std::nullopt);
    lyricsChanges->emitChange(key);
}

QString FileLibrary::_sourceOf(const QString& key, const LocalFileRecord& rec) {
    return store.localGet(kp(keys::kLyricsSource) + key).value_or(rec.path);
}

void FileLibrary::_moveSource(const QString& fromKey, const QString& toKey) {
    const QString prefix = kp(keys::kLyricsSource);
    const auto value = store.localGet(prefix + fromKey);
    store.localSet(prefix + fromKey, std::nullopt);
    store.localSet(prefix + toKey, value);
}

std::optional<LocalFileRecord> FileLibrary::_lyricsRecord(const QString& key) {
    const QString prefix = kp(keys::kLyrics);
    if (const auto value = store.localGet(prefix + key)) return LocalFileRecord::decode(*value);
    std::vector<QString> aliases;
    for (const QString& alias : store.aliasesOf(key)) {
        if (alias != key) aliases.push_back(alias);
    }
    std::sort(aliases.begin(), aliases.end());
    std::optional<std::pair<QString, LocalFileRecord>> chosen;
    for (const QString& alias : aliases) {
        const auto value = store.localGet(prefix + alias);
        if (!value) continue;
        LocalFileRecord rec = LocalFileRecord::decode(*value);
        if (!chosen || (rec.owned && !chosen->second.owned)) chosen.emplace(alias, std::move(rec));
        if (chosen->second.owned) break;
    }
    if (!chosen) return std::nullopt;
    _saveLyrics(chosen->first, std::nullopt);
    _saveLyrics(key, chosen->second);
    _moveSource(chosen->first, key);
    return chosen->second;
}

bool FileLibrary::registerLyrics(const QString& trackId, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > kMaxLyricsBytes) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.read(kMaxLyricsBytes + 1);
    if (bytes.size() > kMaxLyricsBytes) return false;
    file.close();

    const QString key = store.resolveTrackId(trackId);
    const auto r = _lyricsRecord(key);
    const QString pathKey = _pathKey(path);
    const QString f = lyricsHashOf(bytes);
    const qint64 length = bytes.size();
    if (r && !r->owned && _pathKey(r->path) == pathKey) {
        if (!_fileExists(r->path)) return false;
        if (QFileInfo(r->path).size() == r->size && f == r->fileHash) return false;
    }
    if (isStrictlyInside(path, lyricsDir)) return false;
    const auto shared = store.trackLyrics(key);
    if (r && r->owned) {
        const QString sourceKey = _pathKey(_sourceOf(key, *r));
        if (sourceKey != pathKey && _fileExists(r->path) && sourceKey < pathKey) {
            if (!shared) store.setTrackLyrics(key, r->fileHash, r->size);
            return true;
        }
        if (_pathKey(r->path) == pathKey && r->fileHash == f && r->size == length &&
            _fileExists(r->path) && shared) {
            return true;
        }
    }
    if (r && _pathKey(r->path) != pathKey) {
        if ((r->owned && isStrictlyInside(r->path, lyricsDir)) || !r->owned) _tryDelete(r->path);
    }
    _saveLyrics(key, LocalFileRecord{path, f, length, true});
    store.localSet(kp(keys::kLyricsSource) + key, std::nullopt);
    if ((!r || r->fileHash == f) && shared) return true;
    store.setTrackLyrics(key, f, length);
    return true;
}

}  // namespace orlun
