// FileLibrary: placement of received files, work files and partial files.

#include "sync/transfer/file_library.h"

#include "core/async.h"
#include "core/clock.h"
#include "fingerprint/audio_fingerprint.h"
#include "sync/store/change.h"
#include "sync/transfer/transfer_keys.h"
#include "sync/transfer/transfer_paths.h"
#include "tags/file_copy.h"
#include "tags/owned_file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orlun {

namespace keys = transfer_keys;

namespace {

// Puts received songs into the receive folder without exposing half-written files or overwriting
// the user's. hashTargetFile and hashOwnedFile may run beforehand to hash existing files in a
// worker; they leave notes in targetHashes and ownedHashStats that placeReceived consumes once.
// placeReceived then drops the download, replaces an owned song, rewrites a received copy, adopts
// an identical untracked file or installs under a free name, and saves the record after the file
// step. _createWorkFile, _installFile and _moveFile also serve the lyrics code, and cleanPartials
// clears out abandoned partial files.
constexpr int kWorkFileTries = 16;
// One hour in microseconds, the unit in which cleanPartials computes ages.
constexpr qint64 kLyricsTmpMaxAgeUs = 3'600'000'000LL;
// Seven days in microseconds; an unfinished song download of a wanted track may be resumed for
// that long.
constexpr qint64 kPartialMaxAgeUs = 604'800'000'000LL;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The error number is passed in because the caller must save errno before other calls can change
// it. The exception type matters: callers catch filesystem_error to clean up.
[[noreturn]] void throwFs(const QString& message, const QString& path, int err) {
    throw std::filesystem::filesystem_error(
        message.toStdString(), std::filesystem::path(native(path).toStdString()),
        std::error_code(err, std::generic_category()));
}

// (size, modification time in ns) of a file; nullopt when its status cannot be read.
std::optional<std::pair<qint64, qint64>> statOf(const QString& path) {
    // Follows links, so the values are those of the file pointed to. Size and time together serve
    // as a cheap test of whether a file changed since it was hashed.
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
    return std::make_pair(qint64(st.st_size),
                          qint64(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec);
}

void makeParents(const QString& file) {
    const QString dir = QFileInfo(file).absolutePath();
    std::filesystem::create_directories(std::filesystem::path(native(dir).toStdString()));
}

std::optional<QString> fieldText(const sync::Track& t, const char* name) {
    const auto it = t.fields.find(name);
    if (it == t.fields.end()) return std::nullopt;
    return textOf(*it);
}

}  // namespace

// ---- primitives ----

QString FileLibrary::safeFileName(const QString& id) { return orlun::safeFileName(id); }

// The name holds both the track and the content, so a partial download of one version is not
// continued with the bytes of another.
QString FileLibrary::partialPath(const QString& trackId, const QString& fileHash) const {
    return partialFile(orlun::safeFileName(trackId) + QLatin1Char('-') + fingerprintPart(fileHash) +
                       QStringLiteral(".part"));
}

// Normalised so that the same name gives the same text each time; cleanPartials looks this path up
// in its inUse set.
QString FileLibrary::partialFile(const QString& name) const {
    return normalisedAbsolute(QDir(partialDir).filePath(name));
}

// Creates an empty file beside the target and returns its name. The same folder lets the final
// rename stay within one file system, and the extension is kept: a.mp3 with the number 31 gives
// a.orlun-new-1f.mp3.
QString FileLibrary::_createWorkFile(const QString& target) {
    const QString ext = extensionOf(target);
    const QString stem = target.left(target.size() - ext.size());
    for (int attempt = 0; attempt < kWorkFileTries; ++attempt) {
        const quint32 number = QRandomGenerator::system()->generate();
        const QString name = stem + QStringLiteral(".orlun-new-") + QString::number(number, 16) + ext;
        // O_EXCL makes creation fail if the name exists, so no other file is taken over and the
        // name is reserved from this moment.
        const int fd = ::open(native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        const int err = errno;
        // Only a name that is already taken is worth another try. Other errors, such as a missing
        // folder, would repeat and are reported at once.
        if (err != EEXIST) throwFs(QStringLiteral("Cannot create work file"), name, err);
    }
    throwFs(QStringLiteral("作業用のファイルの名前を決められない"), target, EEXIST);
}

// rename swaps the target in one step: readers see either the old file or the new one. Both paths
// have to be on the same file system.
void FileLibrary::_renameOver(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        throwFileError("Cannot replace file", from, to, errno);
    }
}

// Brings the source to a work name beside the target first and renames that over the target. The
// slow or failing part thus happens before the target is touched, and an existing target survives
// an error.
void FileLibrary::_installFile(const QString& source, const QString& target) {
    const QString work = _createWorkFile(target);
    bool moved = false;
    try {
        // The rename fails, for instance, when the source is on another file system; the content
        // is then copied and the source stays until the end.
        if (::rename(native(source).constData(), native(work).constData()) == 0) {
            moved = true;
        } else {
            copyIntoFile(source, work);
        }
        _renameOver(work, target);
    } catch (...) {
        // If the source was moved but the last step failed, it is moved back, so the caller still
        // finds its file under the old name. The work file is deleted only if that fails too.
        if (moved && !_fileExists(source) && _fileExists(work)) {
            if (::rename(native(work).constData(), native(source).constData()) != 0) {
                tryDeleteFile(work);
            }
        } else {
            tryDeleteFile(work);
        }
        throw;
    }
    // After a copy the source is superfluous. The target is already complete, so a failed deletion
    // is not reported.
    if (!moved) _tryDelete(source);
}

// Moves a file to a name the caller has found free. The first rename would replace an existing
// file, whereas the copying path refuses one through O_EXCL.
void FileLibrary::_moveFile(const QString& source, const QString& destination) {
    if (::rename(native(source).constData(), native(destination).constData()) == 0) return;
    // Another file system: copy, then delete the source. The destination name is free.
    const int fd = ::open(native(destination).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwFs(QStringLiteral("Cannot create file"), destination, errno);
    try {
        copyFileContents(source, fd, destination);
    } catch (...) {
        ::close(fd);
        tryDeleteFile(destination);
        throw;
    }
    try {
        // Closing is checked because some file systems report a failed write only then; the source
        // must not be deleted before that is known.
        closeChecked(fd, destination);
    } catch (...) {
        tryDeleteFile(destination);
        throw;
    }
    // If the source cannot be deleted, the copy is withdrawn, so the caller is left with one file
    // at the old place. A source that has already vanished is fine.
    if (::unlink(native(source).constData()) != 0 && errno != ENOENT) {
        const int err = errno;
        tryDeleteFile(destination);
        throwFs(QStringLiteral("Cannot delete file"), source, err);
    }
}

// True means the name is gone, including when it did not exist. Other failures give false without
// an exception, which makes it usable in cleanup paths.
bool FileLibrary::_tryDelete(const QString& file) {
    if (::unlink(native(file).constData()) == 0) return true;
    return errno == ENOENT;
}

bool FileLibrary::_removeOurFile(const QString& path) { return _tryDelete(path); }

QString FileLibrary::_unique(const QString& path) {
    // Any entry takes a name: a folder cannot be replaced by a song file either.
    const auto taken = [](const QString& p) {
        struct stat st {};
        // lstat looks at the entry itself, so even a dangling link counts as taken.
        if (::lstat(native(p).constData(), &st) == 0) return true;
        const int err = errno;
        // A missing parent or a plain file in its place means the name is not in use. For other
        // errors this cannot be known, and guessing could lead to overwriting.
        if (err != ENOENT && err != ENOTDIR) throwFs(QStringLiteral("Cannot read file status"), p, err);
        return false;
    };
    if (!taken(path)) return path;
    const QString ext = extensionOf(path);
    const QString stem = path.left(path.size() - ext.size());
    // Counting starts at 2: if a.mp3 is taken, a (2).mp3 is tried, then a (3).mp3.
    for (qint64 n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (") + QString::number(n) +
                                  QLatin1Char(')') + ext;
        if (!taken(candidate)) return candidate;
    }
}

// Builds the path below the receive folder from the track's fields, which may come from another
// device. Each component passes through safeComponent, and the result has at least one component.
QString FileLibrary::_safeRelPath(const sync::Track& track) {
    QString ext;
    const auto format = fieldText(track, "format");
    if (format == QStringLiteral("mp3")) ext = QStringLiteral(".mp3");
    else if (format == QStringLiteral("flac")) ext = QStringLiteral(".flac");
    else if (format == QStringLiteral("m4a")) ext = QStringLiteral(".m4a");
    else if (format == QStringLiteral("aac")) ext = QStringLiteral(".aac");

    QStringList raw;
    const auto relPath = fieldText(track, "relPath");
    if (relPath && !relPath->trimmed().isEmpty()) {
        QString r = *relPath;
        // Backslashes are treated as separators too, so Artist\Album\x.mp3 becomes three
        // components instead of one odd file name.
        r.replace(QLatin1Char('\\'), QLatin1Char('/'));
        raw = r.split(QLatin1Char('/'));
    } else {
        const auto artistIt = track.fields.find("artist");
        const bool hasArtist = artistIt != track.fields.end() && !artistIt->is_null();
        // A missing or null artist becomes Unknown. An artist that is present but gives no text
        // becomes an empty component instead.
        raw << (hasArtist ? fieldText(track, "artist").value_or(QString()) : QStringLiteral("Unknown"));
        raw << fieldText(track, "title").value_or(track.id) + ext;
    }
    QStringList parts;
    for (const QString& c : raw) {
        const QString safe = safeComponent(c);
        if (!safe.isEmpty()) parts << safe;
    }
    // If nothing usable is left of the fields, the track id supplies the name.
    if (parts.isEmpty()) parts << orlun::safeFileName(track.id) + ext;
    // The extension follows the format field and is compared without regard to case: Song.MP3
    // stays for mp3, while song.wav with format flac becomes song.wav.flac.
    if (!ext.isEmpty() && !parts.last().toLower().endsWith(ext)) parts.last() += ext;
    return parts.join(QLatin1Char('/'));
}

void FileLibrary::_checkReceivedPlace(const QString& path) const {
    // Links are resolved on both sides before comparing; otherwise a linked subfolder could lead
    // outside although the text of the path looks right.
    const QString real = resolvedPath(path);
    const QString receive = resolvedPath(receiveDir);
    bool allowed = !real.isEmpty() && !receive.isEmpty() && isStrictlyInside(real, receive);
    for (const QString& own : {partialDir, lyricsDir}) {
        const QString ownReal = resolvedPath(own);
        if (!allowed || ownReal.isEmpty()) continue;
        // The partial and lyrics folders may lie inside the receive folder, so being inside it is
        // not enough.
        if (isSamePath(real, ownReal) || isStrictlyInside(real, ownReal)) allowed = false;
    }
    if (!allowed) {
        throw std::filesystem::filesystem_error("受け取るフォルダの外や作業用のフォルダには置けない",
                                                path.toStdString(),
                                                std::make_error_code(std::errc::operation_not_permitted));
    }
}

// True when the file at the target has the received content and no song record names it, meaning
// the user put it there. placeReceived then adopts it instead of storing a second copy.
bool FileLibrary::_isUntrackedSame(const QString& path, const QString& fileHash, qint64 size) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() != size) return false;
    for (const auto& [key, value] : store.localList(QString::fromLatin1(keys::kFile))) {
        if (isSamePath(LocalFileRecord::decode(value).path, path)) return false;
    }
    if (const auto it = targetHashes.find(_pathKey(path)); it != targetHashes.end()) {
        const auto noted = it->second;
        // A note from hashTargetFile is used once and removed even if it no longer fits. If size
        // or time have changed since, the file is hashed again below.
        targetHashes.erase(it);
        if (statOf(path) == noted.first) return noted.second == fileHash;
    }
    try {
        return hashTrackFileSync(path).fileHash == fileHash;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

// Hashes a possible match at the target ahead of time in a worker, so that placeReceived need not
// read a large file itself. The track is taken by value because the coroutine outlives the call
// that started it.
QCoro::Task<> FileLibrary::hashTargetFile(sync::Track track, qint64 size) {
    const QString target = QDir(receiveDir).filePath(_safeRelPath(track));
    try {
        _checkReceivedPlace(target);
    } catch (const std::filesystem::filesystem_error&) {
        co_return;  // the placement refuses it without looking at the file
    }
    const QFileInfo info(target);
    if (!info.isFile() || info.size() != size) co_return;
    // Taken before hashing: if the file changes in the meantime, the noted status no longer
    // matches and the hash is not used.
    const auto stat = statOf(target);
    if (!stat) co_return;
    try {
        auto task = runInWorker([target] { return hashTrackFileSync(target); });
        const TrackHashes hashes = co_await std::move(task);
        // Stored only on success. After a failure there is no note, and _isUntrackedSame hashes
        // the file directly.
        targetHashes[_pathKey(target)] = {*stat, hashes.fileHash};
    } catch (const std::exception&) {
    }
}

void FileLibrary::defaultReplaceOwnedFile(const QString& target, const QString& source) {
    orlun::defaultReplaceOwnedFile(target, source);
}

// ---- owned files ----

QCoro::Task<std::optional<TrackHashes>> FileLibrary::hashOwnedFile(QString trackId) {
    const auto rec = record(trackId);
    // Hashing is skipped where no replacement could follow: no owned record, replacement switched
    // off for the track, or the file gone.
    if (!rec || !rec->owned || isOwnedReplaceSkipped(trackId) || !_fileExists(rec->path)) {
        co_return std::nullopt;
    }
    const auto stat = statOf(rec->path);
    if (!stat) co_return std::nullopt;
    const QString path = rec->path;
    std::optional<TrackHashes> hashes;
    try {
        auto task = runInWorker([path] { return hashTrackFileSync(path); });
        hashes = co_await task;
    } catch (const std::filesystem::filesystem_error&) {
        co_return std::nullopt;
    }
    // The status from before the hashing is noted, so _ownedUnchangedSinceHash also detects a
    // change made while the file was being read.
    ownedHashStats[_pathKey(path)] = *stat;
    co_return hashes;
}

// Consumes the note from hashOwnedFile. Without a note the answer is true, because no earlier hash
// could be outdated. With one, a missing file or a different size or time gives false.
bool FileLibrary::_ownedUnchangedSinceHash(const QString& path) {
    const auto it = ownedHashStats.find(_pathKey(path));
    if (it == ownedHashStats.end()) return true;
    const auto noted = it->second;
    ownedHashStats.erase(it);
    const auto now = statOf(path);
    return now && *now == noted;
}

// Decides whether a received version may take the place of the user's own file: true or false, or
// nullopt when that file cannot be read. If no hashes are passed in, they are computed here.
std::optional<bool> FileLibrary::_mayReplaceOwned(const LocalFileRecord& rec,
                                                  const QString& fileHash,
                                                  const TrackHashes& received,
                                                  const std::optional<TrackHashes>& owned) {
    if (rec.fileHash == fileHash) return false;
    TrackHashes ownedHashes;
    if (owned) {
        ownedHashes = *owned;
    } else {
        try {
            ownedHashes = hashTrackFileSync(rec.path);
        } catch (const std::filesystem::filesystem_error&) {
            return std::nullopt;
        }
    }
    // The owned file must still match its record, so edits are not lost, and the download must be
    // what was announced. Then the audio hashes have to agree: a version with changed tags passes,
    // one with different audio does not.
    if (ownedHashes.fileHash == rec.fileHash && received.fileHash == fileHash) {
        return received.audioHash == ownedHashes.audioHash;
    }
    return false;
}

void FileLibrary::_replaceOwned(const QString& canonicalId, const QString& ownedPath,
                                const QString& source, const QString& fileHash, qint64 size) {
    // If the replacement throws, the record keeps describing the old file and the callback is not
    // run. Otherwise the record is saved first, so the callback finds the new state.
    replaceOwnedFile(ownedPath, source);
    if (_fileExists(source)) _tryDelete(source);
    _save(_keyFor(canonicalId).value_or(canonicalId), LocalFileRecord{ownedPath, fileHash, size, true});
    if (onOwnedReplaced) onOwnedReplaced(canonicalId, ownedPath, fileHash);
}

// Writes a newer version over the received copy at its recorded path, even if the track's fields
// would now give another name.
QString FileLibrary::_replaceReceivedCopy(const sync::Track& track, const LocalFileRecord& rec,
                                          const QString& source, const QString& fileHash,
                                          qint64 size) {
    try {
        _installFile(source, rec.path);
    } catch (const std::filesystem::filesystem_error&) {
        _tryDelete(source);
        throw;
    }
    const auto key = _keyFor(track.id);
    // A record found under an older key is removed, so that the track does not end up with two.
    if (key && *key != track.id) _save(*key, std::nullopt);
    _save(track.id, LocalFileRecord{rec.path, fileHash, size, false});
    lastPlacementDiscarded = false;
    return rec.path;
}

// ---- placement ----

QString FileLibrary::placeReceived(const sync::Track& track, const QString& source,
                                   const QString& fileHash, const TrackHashes& received,
                                   const std::optional<TrackHashes>& owned, qint64 size) {
    // Stays true unless one of the paths below puts the received file to use or adopts an
    // identical one.
    lastPlacementDiscarded = true;
    const QString& id = track.id;
    const auto rec = record(id);
    // Evaluated before the early returns, so the note from hashOwnedFile is used up by this
    // placement and cannot affect a later one.
    const bool ownedUnchanged = !rec || _ownedUnchangedSinceHash(rec->path);
    if (_isReclaimPending(id)) return _placeReclaimed(track, source, rec, fileHash, size);
    // While the track is being edited its file is not touched, and the download is dropped.
    if (isEditing(id)) {
        _tryDelete(source);
        return rec ? rec->path : QString();
    }
    const QString canonical = store.songs().canonicalTrackId(id);
    const auto current = store.songs().track(canonical);
    const std::optional<QString> currentHash = current ? fieldText(*current, "fileHash") : std::nullopt;
    const bool recFileExists = rec && _fileExists(rec->path);

    // The download is neither what is on disk nor the track's current version. With h1 on disk, h2
    // received and h3 current, h2 is outdated and dropped; an unknown current hash is treated the
    // same way.
    if (recFileExists && rec->fileHash != fileHash && currentHash != fileHash) {
        _tryDelete(source);
        return rec->path;
    }
    if (recFileExists && rec->owned) {
        const bool verEdited = current && current->versionEdited();
        // The user's file is replaced only if replacement is not switched off, the version was
        // edited, the file is unchanged since hashing and _mayReplaceOwned agrees. An unreadable
        // file counts as a no.
        if (!isOwnedReplaceSkipped(id) && verEdited && ownedUnchanged &&
            _mayReplaceOwned(*rec, fileHash, received, owned).value_or(false)) {
            try {
                _replaceOwned(canonical, rec->path, source, fileHash, size);
            } catch (...) {
                _tryDelete(source);
                throw;
            }
            lastPlacementDiscarded = false;
            return rec->path;
        }
        _tryDelete(source);
        return rec->path;
    }
    QString target = QDir(receiveDir).filePath(_safeRelPath(track));
    // A received song stays inside the receive folder and out of the program's own folders,
    // whatever links the folder holds and whatever the peer's relative path says.
    // (A received copy left in an earlier receive folder is rewritten where it is.)
    try {
        if (!recFileExists) {
            _checkReceivedPlace(target);
        } else if (isStrictlyInside(rec->path, receiveDir)) {
            _checkReceivedPlace(rec->path);
        }
    } catch (const std::filesystem::filesystem_error&) {
        _tryDelete(source);
        throw;
    }
    if (recFileExists) return _replaceReceivedCopy(track, *rec, source, fileHash, size);
    // The user already has this exact file at the target. It is recorded as owned, so later
    // placements treat it as the user's and not as a received copy.
    if (_isUntrackedSame(target, fileHash, size)) {
        _tryDelete(source);
        const auto key = _keyFor(id);
        if (key && *key != id) _save(*key, std::nullopt);
        _save(id, LocalFileRecord{target, fileHash, size, true});
        lastPlacementDiscarded = false;
        return target;
    }
    const QString dest = _unique(target);
    try {
        // Checked again because _unique may have chosen a different name from the one tested
        // above.
        _checkReceivedPlace(dest);
    } catch (const std::filesystem::filesystem_error&) {
        _tryDelete(source);
        throw;
    }
    makeParents(dest);
    // The record follows only after the file is in place, so it does not name a file that failed
    // to arrive.
    _installFile(source, dest);
    const auto key = _keyFor(id);
    if (key && *key != id) _save(*key, std::nullopt);
    _save(id, LocalFileRecord{dest, fileHash, size, false});
    lastPlacementDiscarded = false;
    return dest;
}

// ---- partial files ----

std::vector<QString> FileLibrary::cleanPartials(const std::set<QString>& wanted, const std::set<QString>& inUse) {
    std::vector<QString> deleted;
    const QDir dir(partialDir);
    if (!dir.exists()) return deleted;
    const qint64 nowUs = _nowMs() * 1000;
    // Links are left out, so a link in the folder is neither followed nor removed. Hidden files
    // are included.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        const QString path = info.absoluteFilePath();
        const auto ageUs = [&]() -> std::optional<qint64> {
            const auto st = statOf(path);
            if (!st) return std::nullopt;
            // Nanoseconds are brought to microseconds here. A modification time in the future
            // gives a negative age, which stays below both limits.
            return nowUs - st->second / 1000;
        };
        // Temporary lyrics files are judged by age alone: one older than an hour is taken as
        // abandoned.
        if (name.contains(QStringLiteral("-lyrics-")) && name.endsWith(QStringLiteral(".tmp"))) {
            const auto age = ageUs();
            if (age && *age > kLyricsTmpMaxAgeUs && ::unlink(native(path).constData()) == 0) {
                deleted.push_back(path);
            }
            continue;
        }
        if (!name.endsWith(QStringLiteral(".part"))) continue;
        // A file that a running transfer is writing to is left alone, whatever its age or track.
        if (inUse.count(partialFile(name))) continue;
        const QString id = partialTrackId(name);
        const auto age = ageUs();
        if (!age) continue;
        bool keep = false;
        // A partial file is kept if its name yields a canonical id that is wanted, it is at most
        // seven days old and the track is not deleted. Failing any of these, it is removed.
        if (!id.isEmpty() && store.songs().canonicalTrackId(id) == id && wanted.count(id) &&
            *age <= kPartialMaxAgeUs) {
            const auto t = store.songs().track(id);
            keep = t && !t->deleted();
        }
        // Only files actually deleted are reported; one that cannot be removed is met again in the
        // next run.
        if (!keep && ::unlink(native(path).constData()) == 0) deleted.push_back(path);
    }
    return deleted;
}

}  // namespace orlun
