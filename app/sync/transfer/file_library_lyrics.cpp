// FileLibrary: lyrics records and the registration of the user's lyrics files.

#include "sync/transfer/file_library.h"

#include "sync/transfer/transfer_keys.h"
#include "sync/transfer/transfer_paths.h"
#include "tags/file_copy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orlun {

namespace keys = transfer_keys;

namespace {

// Keeps lyrics records, which name a file by path, fingerprint, length and an owned flag, and
// takes that file through registration, receipt, confirmation, relocation and removal. Track ids
// are resolved to a key, and _lyricsRecord also pulls in a record left under an alias. For
// received lyrics, _lyricsConfirmTarget decides whether a user's file stands in the way;
// lyricsAwaitingAnswer lists such cases, answerLyrics stores the reply, and lyricsNeeded and
// placeLyrics act on it. tidyLyrics merges, removes or relocates afterwards. The shared state is
// the store's record, source and answer entries, and record changes are announced through
// lyricsChanges.
QString kp(const char* prefix) { return QString::fromLatin1(prefix); }

// Inclusive limit: a lyrics file of exactly 1,048,576 bytes can be registered, one byte more is
// refused.
constexpr qint64 kMaxLyricsBytes = 1'048'576;

// The lyrics fingerprint of a file's content, read in blocks. Throws
// std::filesystem::filesystem_error when the file cannot be read.
QString hashOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::filesystem::filesystem_error(
            "Cannot open file", std::filesystem::path(QFile::encodeName(path).toStdString()),
            std::make_error_code(std::errc::no_such_file_or_directory));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        throw std::filesystem::filesystem_error(
            "Cannot read file", std::filesystem::path(QFile::encodeName(path).toStdString()),
            std::make_error_code(std::errc::io_error));
    }
    // The prefix and lower-case hex form must stay identical to lyricsHashOf, because fingerprints
    // from both are compared as plain text.
    return QStringLiteral("l1:") + QString::fromLatin1(hash.result().toHex());
}

// Length of a plain file, or -1 when there is none.
qint64 lengthOf(const QString& path) {
    // QFileInfo follows links, so a link to a plain file gives the length of the file it points
    // to, while a folder or a dangling link gives -1.
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -1;
}

// True when the file has exactly this length and content. The length is compared first, so a file
// of another size is rejected without being read, and a file that cannot be read counts as not
// matching.
bool holds(const QString& path, qint64 size, const QString& fingerprint) {
    if (lengthOf(path) != size) return false;
    try {
        return hashOfFile(path) == fingerprint;
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

// Creates all missing folders above the file and accepts those that exist already. A failure is
// thrown as filesystem_error, which the callers here catch around the whole placement step.
void makeFolderOf(const QString& file) {
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(QFileInfo(file).absolutePath()).toStdString()));
}

}  // namespace

// Fingerprint of bytes already in memory. It must give the same text as hashOfFile for the same
// content, since registerLyrics stores this one and later checks recompute it from disk.
QString FileLibrary::lyricsHashOf(const QByteArray& bytes) {
    return QStringLiteral("l1:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Writes the record, or clears it for nullopt, and announces the key afterwards so that a listener
// reading the store sees the new state. The source entry is separate and is left to the caller.
void FileLibrary::_saveLyrics(const QString& key, const std::optional<LocalFileRecord>& rec) {
    store.localSet(kp(keys::kLyrics) + key,
                   rec ? std::optional<QString>(rec->encode()) : std::nullopt);
    lyricsChanges->emitChange(key);
}

// The user's original file for an owned record. A source entry exists when the recorded path is a
// copy of a file kept elsewhere; without one, the recorded path is itself the original.
QString FileLibrary::_sourceOf(const QString& key, const LocalFileRecord& rec) {
    return store.localGet(kp(keys::kLyricsSource) + key).value_or(rec.path);
}

// The value is read before the old entry is cleared. If there was none, the entry under toKey is
// cleared as well, so a source belonging to an earlier record there cannot be paired with the
// moved one.
void FileLibrary::_moveSource(const QString& fromKey, const QString& toKey) {
    const QString prefix = kp(keys::kLyricsSource);
    const auto value = store.localGet(prefix + fromKey);
    store.localSet(prefix + fromKey, std::nullopt);
    store.localSet(prefix + toKey, value);
}

// Looks up the record of a resolved key, and is not a pure read: when the key has none, a record
// found under an alias is moved to the key, which writes to the store and emits changes.
std::optional<LocalFileRecord> FileLibrary::_lyricsRecord(const QString& key) {
    const QString prefix = kp(keys::kLyrics);
    if (const auto value = store.localGet(prefix + key)) return LocalFileRecord::decode(*value);
    std::vector<QString> aliases;
    for (const QString& alias : store.songs().aliasesOf(key)) {
        if (alias != key) aliases.push_back(alias);
    }
    // Sorting makes the choice independent of the order in which the aliases are delivered.
    std::sort(aliases.begin(), aliases.end());
    std::optional<std::pair<QString, LocalFileRecord>> chosen;
    for (const QString& alias : aliases) {
        const auto value = store.localGet(prefix + alias);
        if (!value) continue;
        LocalFileRecord rec = LocalFileRecord::decode(*value);
        // The first alias with a record is taken, but an owned record displaces one that is not.
        // With a1 not owned, b2 owned and c3 owned, b2 is chosen and c3 is not looked at.
        if (!chosen || (rec.owned && !chosen->second.owned)) chosen.emplace(alias, std::move(rec));
        if (chosen->second.owned) break;
    }
    if (!chosen) return std::nullopt;
    // The record and its source entry must move together; otherwise _sourceOf would fall back to
    // the recorded path and lose the user's original file.
    _saveLyrics(chosen->first, std::nullopt);
    _saveLyrics(key, chosen->second);
    _moveSource(chosen->first, key);
    return chosen->second;
}

// Makes a file of the user's the track's owned lyrics. False means the file was refused or is just
// the received copy; true means the track has owned lyrics afterwards, though possibly an earlier
// file rather than this one.
bool FileLibrary::registerLyrics(const QString& trackId, const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > kMaxLyricsBytes) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // One byte more than the limit is requested, so a file that grew after the size check is
    // noticed: reading 1,048,577 bytes means it is too large.
    const QByteArray bytes = file.read(kMaxLyricsBytes + 1);
    if (bytes.size() > kMaxLyricsBytes) return false;
    file.close();

    const QString key = _lyricsKey(trackId);
    const auto r = _lyricsRecord(key);
    const QString pathKey = _pathKey(path);
    const QString f = lyricsHashOf(bytes);
    const qint64 length = bytes.size();
    // The path is that of the received copy. Unchanged, it is not the user's own work and stays a
    // received copy; once edited, it goes on and becomes owned.
    if (r && !r->owned && _pathKey(r->path) == pathKey) {
        if (!_fileExists(r->path)) return false;
        if (QFileInfo(r->path).size() == r->size && f == r->fileHash) return false;
    }
    // Files inside lyricsDir are managed by the program, so they cannot be registered as the
    // user's originals.
    if (isStrictlyInside(path, lyricsDir)) return false;
    const auto shared = store.songs().trackLyrics(key);
    if (r && r->owned) {
        const QString sourceKey = _pathKey(_sourceOf(key, *r));
        // When two existing files compete for one track, the smaller source path key wins,
        // whatever the order of registration. With a.lrc recorded and b.lrc offered from the same
        // folder, a.lrc stays; offered the other way round, a.lrc takes over.
        if (sourceKey != pathKey && _fileExists(r->path) && sourceKey < pathKey) {
            // The kept file is published again if the track has lost its lyrics reference.
            if (!shared) store.songs().setTrackLyrics(key, r->fileHash, r->size);
            return true;
        }
        // Path, content and length are as recorded and the reference exists, so nothing is written
        // and no change is emitted.
        if (_pathKey(r->path) == pathKey && r->fileHash == f && r->size == length &&
            _fileExists(r->path) && shared) {
            return true;
        }
    }
    if (r && _pathKey(r->path) != pathKey) {
        // The replaced record's file is deleted only if it is a received copy or a copy inside
        // lyricsDir. An owned file anywhere else belongs to the user and stays on disk.
        if ((r->owned && isStrictlyInside(r->path, lyricsDir)) || !r->owned) _tryDelete(r->path);
    }
    _saveLyrics(key, LocalFileRecord{path, f, length, true});
    // The registered path is now the original itself, so an older source entry would point to the
    // wrong file.
    store.localSet(kp(keys::kLyricsSource) + key, std::nullopt);
    // An existing reference is kept if the content did not change or there was no record before.
    // In the second case it may name other lyrics, and _lyricsConfirmTarget then turns the
    // difference into a question instead of it being overwritten here.
    if ((!r || r->fileHash == f) && shared) return true;
    store.songs().setTrackLyrics(key, f, length);
    return true;
}

}  // namespace orlun

namespace orlun {

namespace {
QString lkp(const char* prefix) { return QString::fromLatin1(prefix); }
}  // namespace

// ---- small tests ----

QString FileLibrary::_lyricsKey(const QString& id) { return store.songs().resolveTrackId(id); }

// Reads exactly this key, without the alias search and move done by _lyricsRecord. Merging and
// listing need to see each alias record where it lies.
std::optional<LocalFileRecord> FileLibrary::_readLyrics(const QString& key) {
    const auto value = store.localGet(lkp(transfer_keys::kLyrics) + key);
    if (!value) return std::nullopt;
    return LocalFileRecord::decode(*value);
}

// True when removing or overwriting the file would lose no edit by the user. A missing file counts
// as unchanged; one that exists but cannot be read counts as changed.
bool FileLibrary::_lyricsFileUnchanged(const LocalFileRecord& rec) {
    if (!QFileInfo::exists(rec.path)) return true;
    return holds(rec.path, rec.size, rec.fileHash);
}

// True when another key's received copy sits at this path unedited. Such a file came from a
// transfer, so it may be overwritten without asking.
bool FileLibrary::_lyricsPathPlacedForOther(const QString& key, const QString& path) {
    const QString pk = _pathKey(path);
    for (const auto& [k, value] : store.localList(lkp(transfer_keys::kLyrics))) {
        if (k == key) continue;
        const LocalFileRecord r = LocalFileRecord::decode(value);
        if (!r.owned && _pathKey(r.path) == pk && _lyricsFileUnchanged(r)) return true;
    }
    return false;
}

// True when another key's record, owned or not, names this path and its track still exists. A
// deleted or unknown track does not protect the file.
bool FileLibrary::_lyricsPathUsedByOther(const QString& key, const QString& path) {
    const QString pk = _pathKey(path);
    for (const auto& [k, value] : store.localList(lkp(transfer_keys::kLyrics))) {
        if (k == key) continue;
        if (_pathKey(LocalFileRecord::decode(value).path) != pk) continue;
        const auto t = store.songs().track(store.songs().canonicalTrackId(k));
        if (t && !t->deleted()) return true;
    }
    return false;
}

// For an owned song at music/a.mp3, this is true only for music/a.lrc, compared by path key.
bool FileLibrary::_besideOwnedSong(const QString& key, const QString& path) {
    const auto songRec = present(key);
    return songRec && songRec->owned &&
           _pathKey(path) == _pathKey(withoutExtension(songRec->path) + QStringLiteral(".lrc"));
}

bool FileLibrary::_inLyricsDir(const QString& path) const { return isStrictlyInside(path, lyricsDir); }

// Accepts a path strictly inside at least one of the folders; the folder itself does not count,
// and an empty list refuses everything.
void FileLibrary::_mustBeWithin(const QString& path, const std::vector<QString>& folders) {
    for (const QString& folder : folders) {
        if (isStrictlyInside(path, folder)) return;
    }
    throw std::filesystem::filesystem_error(
        "置き場所の外には置かない", std::filesystem::path(QFile::encodeName(path).toStdString()),
        std::make_error_code(std::errc::operation_not_permitted));
}

// The stored reply for exactly these lyrics: true to overwrite, false to keep, nullopt when none
// applies. Text that does not parse or lacks a field of the right type is treated as unanswered.
std::optional<bool> FileLibrary::_lyricsAnswer(const QString& key, const QString& fingerprint) {
    const auto value = store.localGet(lkp(transfer_keys::kLyricsAsk) + key);
    if (!value) return std::nullopt;
    const auto j = jsonParse(value->toUtf8());
    if (!j || !j->is_object()) return std::nullopt;
    const auto hash = j->find("hash");
    const auto overwrite = j->find("overwrite");
    if (hash == j->end() || !hash->is_string() || overwrite == j->end() || !overwrite->is_boolean()) {
        return std::nullopt;
    }
    // A reply given for earlier lyrics does not carry over, so a new fingerprint raises the
    // question again.
    if (toQ(hash->get<std::string>()) != fingerprint) return std::nullopt;
    return overwrite->get<bool>();
}

// Lyrics go beside the song under the same base name when the song is present, otherwise into
// lyricsDir under a file name made from the key. tidyLyrics moves them over once the song has
// arrived.
QString FileLibrary::_lyricsDest(const QString& key) {
    if (const auto songRec = present(key)) return withoutExtension(songRec->path) + QStringLiteral(".lrc");
    return QDir(lyricsDir).filePath(orlun::safeFileName(key) + QStringLiteral(".lrc"));
}

// The song's own folder is added because an owned song may lie outside the receive folder.
std::vector<QString> FileLibrary::_lyricsDirsFor(const QString& key) {
    std::vector<QString> dirs{receiveDir, lyricsDir};
    if (const auto songRec = present(key)) dirs.push_back(QFileInfo(songRec->path).absolutePath());
    return dirs;
}

// Finds the user's file that lyrics f would overwrite, or nullopt when no question is needed.
// lyricsNeeded, placeLyrics and lyricsAwaitingAnswer all rely on it, so a change here alters what
// is fetched, replaced and asked together.
std::optional<QString> FileLibrary::_lyricsConfirmTarget(const QString& key, const QString& f,
                                                         const std::optional<LocalFileRecord>& r) {
    // Owned lyrics with other content: the question names the user's original, not the managed
    // copy.
    if (r && r->owned && r->fileHash != f && _fileExists(r->path)) return _sourceOf(key, *r);
    const auto songRec = present(key);
    // From here on only a lyrics file lying beside an owned song can raise a question.
    if (!songRec || !songRec->owned) return std::nullopt;
    const QString s = withoutExtension(songRec->path) + QStringLiteral(".lrc");
    if (!_fileExists(s)) return std::nullopt;
    const bool rAtS = r && _pathKey(r->path) == _pathKey(s);
    if (rAtS && r->fileHash == f) return std::nullopt;
    // An unedited received copy at that place may be replaced silently; an edited one falls
    // through and is asked about.
    if (rAtS && !r->owned && _lyricsFileUnchanged(*r)) return std::nullopt;
    if (_lyricsPathPlacedForOther(key, s)) return std::nullopt;
    // A file that already holds the wanted content needs no question. If it cannot be read, its
    // content is unknown and the user is asked.
    try {
        if (hashOfFile(s) == f) return std::nullopt;
    } catch (const std::filesystem::filesystem_error&) {
    }
    return s;
}

// ---- presence and need ----

std::optional<LocalFileRecord> FileLibrary::presentLyrics(const QString& trackId) {
    // Checks the length on disk, not the content, which keeps this cheap enough for repeated
    // calls. A missing file gives -1 and so does not match a recorded size.
    auto r = _lyricsRecord(_lyricsKey(trackId));
    if (!r || lengthOf(r->path) != r->size) return std::nullopt;
    return r;
}

std::optional<QString> FileLibrary::lyricsPathOf(const QString& trackId) {
    const auto r = presentLyrics(trackId);
    if (!r) return std::nullopt;
    return r->path;
}

// Returns the fingerprint to fetch, or nullopt when nothing should be fetched now. Lyrics blocked
// by a user's file are not fetched until the user has agreed, so no transfer is spent on a file
// that would be dropped.
std::optional<QString> FileLibrary::lyricsNeeded(const QString& id) {
    const QString key = _lyricsKey(id);
    const auto ref = store.songs().trackLyrics(key);
    if (!ref) return std::nullopt;
    const auto r = _lyricsRecord(key);
    const auto target = _lyricsConfirmTarget(key, ref->hash, r);
    if (!target) {
        // Owned lyrics without an open question either have the wanted content already or have
        // lost their file; neither leads to a fetch.
        if (r && r->owned) return std::nullopt;
        const auto here = presentLyrics(key);
        if (here && here->fileHash == ref->hash) return std::nullopt;
        return ref->hash;
    }
    // An empty optional does not equal true, so an unanswered question and a refusal both end
    // without a fetch.
    if (_lyricsAnswer(key, ref->hash) == true) return ref->hash;
    return std::nullopt;
}

std::map<QString, QString> FileLibrary::lyricsWanted(const std::set<QString>& wanted) {
    std::map<QString, QString> out;
    for (const QString& id : store.songs().tracksWithLyrics()) {
        if (!wanted.count(id)) continue;
        if (const auto need = lyricsNeeded(id)) out[id] = *need;
    }
    return out;
}

std::map<QString, LocalFileRecord> FileLibrary::lyricsToOffer() {
    std::map<QString, LocalFileRecord> out;
    for (const auto& [key, value] : store.localList(lkp(transfer_keys::kLyrics))) {
        const QString id = store.songs().resolveTrackId(key);
        // Several stored keys can resolve to one id; once that id is in the result, further keys
        // are skipped.
        if (out.count(id)) continue;
        const auto t = store.songs().track(store.songs().canonicalTrackId(id));
        if (!t || t->deleted()) continue;
        const auto r = presentLyrics(id);
        const auto ref = store.songs().trackLyrics(id);
        // Only a file whose recorded fingerprint is the one the track refers to is offered, so an
        // outdated copy or an unconfirmed local version is not handed out.
        if (r && ref && r->fileHash == ref->hash) out.emplace(id, *r);
    }
    return out;
}

// ---- placement ----

QString FileLibrary::placeLyrics(const QString& id, const QString& tmp, const QString& f, qint64 size) {
    // Assumed discarded until a record has been saved; early returns and exceptions thus leave the
    // flag true.
    lastLyricsDiscarded = true;
    const QString key = _lyricsKey(id);
    const auto r = _lyricsRecord(key);
    const auto target = _lyricsConfirmTarget(key, f, r);
    const auto discard = [&](const QString& answer) {
        _tryDelete(tmp);
        return answer;
    };
    if (target || (r && r->owned && _fileExists(r->path))) {
        // Without a target here, the owned file already has fingerprint f and the download is
        // superfluous. With one, anything but a stored yes leaves the user's file alone.
        if (!target || _lyricsAnswer(key, f) != true) return discard(target ? *target : r->path);
        QString dest;
        std::optional<QString> src;
        if (r && r->owned && _fileExists(r->path)) {
            dest = r->path;
            // Read straight from the store, because no entry must stay distinguishable: it means
            // dest is the original and there is just one file to replace.
            src = store.localGet(lkp(transfer_keys::kLyricsSource) + key);
        } else {
            dest = *target;
        }
        QString work;
        try {
            if (!src) {
                replaceOwnedLyricsFile(dest, tmp);
            } else {
                // The copy is prepared beside dest before the original is touched, so running out
                // of space at this point leaves both files as they were.
                work = _createWorkFile(dest);
                copyIntoFile(tmp, work);
                replaceOwnedLyricsFile(*src, tmp);
                try {
                    defaultReplaceOwnedFile(dest, work);
                } catch (const std::filesystem::filesystem_error&) {
                    // The original already has the new lyrics, so the old copy no longer matches
                    // it and is removed before the error is passed on.
                    _tryDelete(dest);
                    throw;
                }
            }
        } catch (...) {
            if (_fileExists(tmp)) _tryDelete(tmp);
            if (!work.isEmpty()) _tryDelete(work);
            throw;
        }
        _tryDelete(tmp);
        if (!work.isEmpty()) _tryDelete(work);
        // Saved only after the files were replaced. The source entry stays valid, and the answer
        // is cleared because it has been carried out.
        _saveLyrics(key, LocalFileRecord{dest, f, size, true});
        store.localSet(lkp(transfer_keys::kLyricsAsk) + key, std::nullopt);
        lastLyricsDiscarded = false;
        return dest;
    }

    QString dest;
    std::vector<QString> allowed = _lyricsDirsFor(key);
    if (r && !r->owned && _fileExists(r->path)) {
        dest = r->path;
        // A received copy is rewritten where it lies, even if the configured folders have changed
        // since, so its own folder has to be allowed too.
        allowed.push_back(QFileInfo(r->path).absolutePath());
    } else {
        dest = _lyricsDest(key);
    }
    _mustBeWithin(dest, allowed);
    const bool same = r && _pathKey(r->path) == _pathKey(dest);
    // Writing is allowed over this track's own file, over another track's unedited received copy,
    // or onto a free name. Anything else is treated as a user's file.
    const bool writable = same || _lyricsPathPlacedForOther(key, dest) || !QFileInfo::exists(dest);
    LocalFileRecord fresh{dest, f, size, false};
    if (writable) {
        if (same && holds(dest, size, f)) {
            _tryDelete(tmp);
        } else if (same && _fileExists(dest) && !holds(dest, r->size, r->fileHash)) {
            return discard(dest);  // the user edited the received copy
        } else {
            _mustBeWithin(dest, allowed);
            try {
                makeFolderOf(dest);
                _installFile(tmp, dest);
            } catch (const std::filesystem::filesystem_error&) {
                _tryDelete(tmp);
                throw;
            }
        }
    } else {
        // A foreign file at the destination is never overwritten here. If it holds the same lyrics
        // it is adopted as it is, otherwise the download is dropped.
        if (!holds(dest, size, f)) return discard(dest);
        _tryDelete(tmp);
        const auto songRec = present(key);
        // An adopted file is owned on the base; elsewhere it follows the song beside it, and
        // without a present song it counts as received. The flag later decides whether tidying may
        // delete it.
        fresh.owned = _isBase() ? true : (songRec ? songRec->owned : false);
    }
    _saveLyrics(key, fresh);
    lastLyricsDiscarded = false;
    return dest;
}

// ---- questions and answers ----

std::vector<LyricsConfirmation> FileLibrary::lyricsAwaitingAnswer(const std::set<QString>& wanted) {
    std::vector<LyricsConfirmation> out;
    for (const QString& id : store.songs().tracksWithLyrics()) {
        if (!wanted.count(id)) continue;
        const QString key = store.songs().resolveTrackId(id);
        const auto ref = store.songs().trackLyrics(key);
        if (!ref) continue;
        const auto target = _lyricsConfirmTarget(key, ref->hash, _lyricsRecord(key));
        if (!target) continue;
        // Tests whether there is an answer at all, so a refusal also ends the question for this
        // fingerprint.
        if (_lyricsAnswer(key, ref->hash)) continue;
        out.push_back(LyricsConfirmation{key, ref->hash, *target,
                                         store.songs()._fieldWriter(store.songs().canonicalTrackId(key), QStringLiteral("lyrics"))});
    }
    return out;
}

// Stores a single answer per key together with the fingerprint it was given for; a later answer
// replaces it. The change is emitted although no record changed, so that listeners look at the
// need again.
void FileLibrary::answerLyrics(const QString& id, const QString& fingerprint, bool overwrite) {
    const QString key = _lyricsKey(id);
    Json v = Json::object();
    v["hash"] = toStd(fingerprint);
    v["overwrite"] = overwrite;
    store.localSet(lkp(transfer_keys::kLyricsAsk) + key, QString::fromUtf8(jsonDump(v)));
    lyricsChanges->emitChange(key);
}

// ---- tidying and merging ----

bool FileLibrary::_mergeLyrics(const QString& k, const LocalFileRecord& r, const QString& n) {
    // Joins the record r of the outdated key k into the resolved key n. If n has no record, record
    // and source entry simply move over.
    const auto e = _readLyrics(n);
    if (!e) {
        _saveLyrics(k, std::nullopt);
        _saveLyrics(n, r);
        _moveSource(k, n);
        return true;
    }
    // The incoming record wins only by being owned against one that is not; in a tie the record
    // already under n stays.
    const bool rWins = r.owned && !e->owned;
    const LocalFileRecord& winner = rWins ? r : *e;
    const LocalFileRecord& loser = rWins ? *e : r;
    // The loser's file is deleted only when it is a different file and not a user's file outside
    // lyricsDir.
    if (_pathKey(loser.path) != _pathKey(winner.path) && (!loser.owned || _inLyricsDir(loser.path))) {
        // If the existing record wins but the file cannot be deleted, k keeps its record, so a
        // later tidying still knows the file. If the incoming record wins, the merge goes on
        // regardless.
        if (!_removeOurFile(loser.path) && !rWins) return false;
    }
    _saveLyrics(k, std::nullopt);
    if (!rWins) {
        store.localSet(lkp(transfer_keys::kLyricsSource) + k, std::nullopt);
        return true;
    }
    _saveLyrics(n, r);
    _moveSource(k, n);
    return true;
}

std::vector<QString> FileLibrary::tidyLyrics(const std::set<QString>& wanted) {
    std::vector<QString> changed;
    const auto list = [&](const QString& key) {
        if (std::find(changed.begin(), changed.end(), key) == changed.end()) changed.push_back(key);
    };
    const bool base = _isBase();
    const auto entries = store.localList(lkp(transfer_keys::kLyrics));
    for (const auto& [k, value] : entries) {
        const LocalFileRecord r = LocalFileRecord::decode(value);
        const QString id = store.songs().resolveTrackId(k);
        // An outdated key is only merged here; the remaining rules apply to records stored under
        // their resolved id.
        if (id != k) {
            _mergeLyrics(k, r, id);
            list(id);
            continue;
        }
        const auto t = store.songs().track(store.songs().canonicalTrackId(id));
        bool gone = !wanted.count(id) || !t || t->deleted();
        // Away from the base, a received copy is kept as long as the song's recorded file is still
        // on disk, even if the track is no longer wanted.
        if (gone && !base && !r.owned) {
            const auto songRec = record(id);
            if (songRec && _fileExists(songRec->path)) gone = false;
        }
        if (r.owned) {
            // Of the owned files, only those in the "mine" folder below lyricsDir are deleted. For
            // all others both file and record are left alone.
            if (gone && isStrictlyInside(r.path, QDir(lyricsDir).filePath(QStringLiteral("mine"))) &&
                _removeOurFile(r.path)) {
                _saveLyrics(id, std::nullopt);
                store.localSet(lkp(transfer_keys::kLyricsSource) + id, std::nullopt);
                list(id);
            }
            continue;
        }
        const auto ref = store.songs().trackLyrics(id);
        if (!ref || (gone && !base)) {
            // The reference still exists and the copy lies beside a song the user owns, so it
            // stays although the track is not wanted.
            if (ref && _besideOwnedSong(id, r.path)) continue;
            // An edited file or one used by another track stays on disk and just its record goes.
            // If an unedited, unshared file cannot be deleted, the record is kept so that the
            // deletion can be tried again.
            if (_lyricsFileUnchanged(r) && !_lyricsPathUsedByOther(id, r.path) && !_removeOurFile(r.path)) {
                continue;
            }
            _saveLyrics(id, std::nullopt);
            list(id);
            continue;
        }
        if (gone) continue;
        // A copy with outdated content is not relocated; placeLyrics handles it when the new
        // lyrics arrive.
        if (r.fileHash != ref->hash || !_fileExists(r.path)) continue;
        const QString dest = _lyricsDest(id);
        if (_pathKey(dest) == _pathKey(r.path)) continue;
        try {
            if (QFileInfo::exists(dest)) {
                // The destination already holds the same lyrics, so our copy is removed and the
                // record points there, with the same ownership rule as in placeLyrics.
                if (holds(dest, r.size, r.fileHash) && _removeOurFile(r.path)) {
                    const auto songRec = present(id);
                    const bool owned = base ? true : (songRec ? songRec->owned : false);
                    _saveLyrics(id, LocalFileRecord{dest, r.fileHash, r.size, owned});
                    list(id);
                }
            } else {
                _mustBeWithin(dest, _lyricsDirsFor(id));
                makeFolderOf(dest);
                // The record is changed after the move, so if the move throws it still names the
                // old path.
                _moveFile(r.path, dest);
                _saveLyrics(id, LocalFileRecord{dest, r.fileHash, r.size, false});
                list(id);
            }
        } catch (const std::filesystem::filesystem_error&) {
            // Left as it was; the next tidying tries again.
        }
    }
    return changed;
}

// ---- the user's files ----

void FileLibrary::unregisterLyrics(const QString& trackId) {
    const QString key = _lyricsKey(trackId);
    const auto r = _lyricsRecord(key);
    if (!r || !r->owned) return;
    // A registered file outside lyricsDir is the user's original and is only forgotten, not
    // deleted.
    if (_inLyricsDir(r->path)) _tryDelete(r->path);
    _saveLyrics(key, std::nullopt);
    store.localSet(lkp(transfer_keys::kLyricsSource) + key, std::nullopt);
    const auto ref = store.songs().trackLyrics(key);
    // The shared reference is withdrawn only while it names the removed lyrics; one that already
    // points to other lyrics stays.
    if (ref && ref->hash == r->fileHash) store.songs().setTrackLyrics(key, std::nullopt, 0);
}

std::optional<QString> FileLibrary::lyricsSourcePath(const QString& trackId) {
    const QString key = _lyricsKey(trackId);
    const auto r = _lyricsRecord(key);
    if (!r) return std::nullopt;
    return r->owned ? _sourceOf(key, *r) : r->path;
}

// Lists the existing received copies of a track and its aliases that no other record of a living
// track uses. Owned files are left out.
std::vector<QString> FileLibrary::lyricsFilesOf(const QString& trackId) {
    const QString key = _lyricsKey(trackId);
    std::vector<QString> ids{key};
    for (const QString& alias : store.songs().aliasesOf(key)) {
        if (alias != key) ids.push_back(alias);
    }
    std::vector<QString> out;
    std::set<QString> listed;
    for (const QString& k : ids) {
        const auto r = _readLyrics(k);
        if (!r || r->owned) continue;
        const QString pk = _pathKey(r->path);
        if (listed.count(pk) || _lyricsPathUsedByOther(k, r->path)) continue;
        if (!_fileExists(r->path)) continue;
        listed.insert(pk);
        out.push_back(r->path);
    }
    return out;
}

}  // namespace orlun
