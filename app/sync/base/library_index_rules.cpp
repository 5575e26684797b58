/*
 * Holds the rules by which library indexing describes a song file and decides whether its known
 * track id still fits. A file's size and time come from fileStatus or FolderStatReader, go into
 * text through scanEntry and come back through readScanEntry. TextDigest and the encodeVerified
 * and decodeVerified pair condense the facts of songs into short numbers and text.
 * recheckLeavesAsIs asks beforehand what recheckCachedTrackId would find, and the latter can
 * change the store through addTrack and updateTrack. FolderStatReader and TextDigest carry state
 * from call to call; the other functions work from their arguments and the store.
 */
#include "sync/base/library_index_rules.h"

#include "fingerprint/audio_fingerprint.h"
#include "sync/store/sync_store.h"
#include "tags/tag_paths.h"
#include "tags/tag_values.h"
#include "tags/tag_write_sync.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlun::index_rules {

namespace {

// Blank text counts as no text, so "  " gives none and " Jazz " gives "Jazz".
std::optional<QString> trimmedText(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    const QString t = value->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

std::optional<QString> tagText(const std::optional<Json>& tags, const char* key) {
    if (!tags) return std::nullopt;
    return trimmedText(jsonText(*tags, key));
}

std::optional<qint64> tagInt(const std::optional<Json>& tags, const char* key) {
    if (!tags || !tags->is_object()) return std::nullopt;
    const auto it = tags->find(key);
    // A number kept as text, such as "2001", or with a fraction part is refused; 0 and negative
    // numbers end as none below.
    if (it == tags->end() || !it->is_number_integer()) return std::nullopt;
    const qint64 v = it->get<qint64>();
    if (v < 1) return std::nullopt;
    return v;
}

// The parent folder's name of a path ("\" read as "/"), when it has at least two parts.
std::optional<QString> parentName(const std::optional<QString>& path) {
    if (!path) return std::nullopt;
    const QStringList parts = QString(*path).replace(u'\\', u'/').split(u'/');
    if (parts.size() < 2) return std::nullopt;
    return parts.at(parts.size() - 2);
}

}  // namespace

// Null, a number or a missing key all give none, but an empty string is returned as it is. Callers
// that want blanks dropped trim the answer themselves.
std::optional<QString> jsonText(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return toQ(it->get<std::string>());
}

// "Song.FLAC" gives "flac". Without any dot the whole path comes back in lower case, so the answer
// is not empty for such a name.
QString extensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path.toLower() : path.mid(dot + 1).toLower();
}

// The comparison is exact, case included, and expects text already trimmed: a space left at either
// end would make a listed name pass as a real artist.
bool isUnknownArtist(const QString& trimmed) {
    for (const char16_t* text : kUnknownArtists) {
        if (trimmed == QString::fromUtf16(text)) return true;
    }
    return false;
}

bool isUnknownAlbum(const QString& trimmed) {
    for (const char16_t* text : kUnknownAlbums) {
        if (trimmed == QString::fromUtf16(text)) return true;
    }
    return false;
}

// Placeholder names are dropped here so that they do not enter the store as if they were tags. The
// test follows the trimming because isUnknownArtist and isUnknownAlbum compare exactly. A duration
// below 1 ms is left none.
RawTags rawTagsOf(const Track& track) {
    RawTags raw;
    raw.title = trimmedText(track.tagTitle);
    raw.artist = trimmedText(track.tagArtist);
    if (raw.artist && isUnknownArtist(*raw.artist)) raw.artist.reset();
    raw.album = trimmedText(track.tagAlbum);
    if (raw.album && isUnknownAlbum(*raw.album)) raw.album.reset();
    const qint64 ms = qint64(track.duration.count());
    if (ms >= 1) raw.durationMs = ms;
    return raw;
}

// Works on the JSON map that hashAndTagsSync returns. Every tag field is overwritten, so one
// missing from the map becomes none. Without an edit the cleared set is empty but the edited set
// is none, which keeps "no edit known" apart from an edit that touched nothing.
sync::TrackInfo withFileTags(sync::TrackInfo info, const std::optional<Json>& tags,
                             const std::optional<EditSets>& edit) {
    info.albumArtist = tagText(tags, "albumArtist");
    info.composer = tagText(tags, "composer");
    info.genre = tagText(tags, "genre");
    info.year = tagInt(tags, "year");
    info.trackNumber = tagInt(tags, "trackNo");
    info.trackTotal = tagInt(tags, "trackTotal");
    info.discNumber = tagInt(tags, "discNo");
    info.discTotal = tagInt(tags, "discTotal");
    info.clearedTags = edit ? edit->cleared : std::set<QString>{};
    if (edit) {
        info.editedTags = edit->edited;
    } else {
        info.editedTags.reset();
    }
    return info;
}

// Folders are tried in list order and the first match wins, even when a later one lies deeper.
// With "/music" listed, "/music/Jazz/a.mp3" gives "Jazz/a.mp3".
QString relPath(const QStringList& scanDirs, const QString& path) {
    const QString key = QString(path).replace(u'\\', u'/');
    for (const QString& dir : scanDirs) {
        QString prefix = QString(dir).replace(u'\\', u'/');
        // The closing slash keeps "/music" from matching "/music2/a.mp3".
        if (!prefix.endsWith(u'/')) prefix += u'/';
        if (key.startsWith(prefix)) return key.mid(prefix.size());
    }
    // A path under none of the folders keeps just its file name.
    return key.section(u'/', -1);
}

namespace {

std::optional<FileStatus> statusOf(const struct stat& st) {
    // Folders, pipes and devices have no status here, so callers see them as they see a missing
    // file.
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    FileStatus status;
    status.size = qint64(st.st_size);
    const qint64 sec = qint64(st.st_mtim.tv_sec);
    const qint64 ns = qint64(st.st_mtim.tv_nsec);
    status.mtimeMs = sec * 1000 + ns / 1'000'000;  // tv_nsec is never negative: rounds down
    return status;
}

}  // namespace

std::optional<FileStatus> fileStatus(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return statusOf(st);
}

// A folder that did not open is kept with a negative descriptor and has nothing to close.
FolderStatReader::~FolderStatReader() {
    for (const Folder& folder : _folders) {
        if (folder.fd >= 0) ::close(folder.fd);
    }
}

// Keeps folders open between calls, so that for files of one folder the system looks up just the
// name instead of the whole path. Calls that stay within a folder gain the most. The answer has
// the same form as that of fileStatus, including none for a missing or irregular file.
std::optional<FileStatus> FolderStatReader::status(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // A path without a folder, or with an empty name, is read as fileStatus reads it.
    if (slash < 0 || slash + 1 == path.size()) return fileStatus(path);
    // The slash stays with the folder part: "/music/a.mp3" splits into "/music/" and "a.mp3", and
    // a file at the root still has the folder "/".
    const QStringView dir = QStringView(path).first(slash + 1);
    auto folder = std::find_if(_folders.begin(), _folders.end(), [&](const Folder& f) { return f.path == dir; });
    if (folder == _folders.end()) {
        if (_folders.size() < kOpenFolders) {
            folder = _folders.insert(_folders.end(), Folder{});
        } else {
            // With all slots taken, they are reused in turn, however recently each was used. The
            // old descriptor is closed before the slot gets a new one, otherwise it would leak.
            folder = _folders.begin() + qsizetype(_next);
            _next = (_next + 1) % kOpenFolders;
            if (folder->fd >= 0) ::close(folder->fd);
        }
        folder->path = dir.toString();
        // A folder that does not open leaves its files to fileStatus.
        folder->fd = ::open(QFile::encodeName(folder->path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // The failed open stays in its slot, so further files of that folder come straight here
    // without another attempt until the slot is reused.
    if (folder->fd < 0) return fileStatus(path);
    struct stat st {};
    // (Symbolic links are followed, as stat follows them.)
    if (::fstatat(folder->fd, QFile::encodeName(path.mid(slash + 1)).constData(), &st, 0) != 0) return std::nullopt;
    return statusOf(st);
}

// readWrittenShape expects these four fields in this order and without spaces. Should the written
// form change, entries are still read, but through the slower JSON parser.
QString scanEntry(const FileStatus& status, const QString& trackId, const QString& fileHash) {
    Json entry = Json::object();
    entry["size"] = status.size;
    entry["mtime"] = status.mtimeMs;
    entry["trackId"] = toStd(trackId);
    entry["fileHash"] = toStd(fileHash);
    return QString::fromUtf8(jsonDump(entry));
}

namespace {

// A reader of the one shape scanEntry writes: it answers false at anything else (the JSON
// parser then reads the entry), so what it accepts it reads as the parser would.
class ScanEntryShape {
public:
    explicit ScanEntryShape(QStringView text) : _text(text) {}

    // The position moves on a match alone. A chain of reads that fails midway is not rewound, so
    // the reader is dropped after the first false.
    bool literal(QLatin1StringView expected) {
        if (!_text.mid(_at).startsWith(expected)) return false;
        _at += expected.size();
        return true;
    }
    // A non-negative integer without leading zeros that fits in 18 digits, followed by `end`.
    bool integer(qint64& out, char16_t end) {
        const qsizetype start = _at;
        qint64 value = 0;
        // Eighteen digits stay below the 64-bit limit of about 9.2 * 10^18, so `value` cannot
        // overflow. A nineteenth digit is then met where `end` should be and the number is
        // refused, as is a minus sign, which leaves no digits at all.
        while (_at < _text.size() && _text[_at] >= u'0' && _text[_at] <= u'9' && _at - start < 18) {
            value = value * 10 + (_text[_at].unicode() - u'0');
            ++_at;
        }
        const qsizetype digits = _at - start;
        // "0" is accepted and "05" is not, since JSON allows no leading zeros.
        if (digits == 0 || (digits > 1 && _text[start] == u'0')) return false;
        if (_at >= _text.size() || _text[_at] != end) return false;
        ++_at;
        out = value;
        return true;
    }
    // A string of printable ASCII without escapes, followed by `end`.
    bool text(QString& out, QLatin1StringView end) {
        if (!literal(QLatin1StringView("\""))) return false;
        const qsizetype start = _at;
        while (_at < _text.size()) {
            const char16_t c = _text[_at].unicode();
            if (c == u'"') break;
            // A backslash would need decoding and other characters are left to the parser, so the
            // slice taken below is exactly the string's value.
            if (c < 0x20 || c > 0x7e || c == u'\\') return false;
            ++_at;
        }
        if (_at >= _text.size()) return false;
        out = _text.mid(start, _at - start).toString();
        ++_at;
        return literal(end);
    }
    bool atEnd() const { return _at == _text.size(); }

private:
    QStringView _text;
    qsizetype _at = 0;
};

// The entry is built after every piece has matched, so a partly read one never gets out. Text
// after the closing brace also refuses it.
std::optional<ScanEntry> readWrittenShape(const QString& text) {
    ScanEntryShape shape(text);
    qint64 size = 0;
    qint64 mtime = 0;
    QString trackId;
    QString fileHash;
    if (!shape.literal(QLatin1StringView("{\"size\":")) || !shape.integer(size, u',') ||
        !shape.literal(QLatin1StringView("\"mtime\":")) || !shape.integer(mtime, u',') ||
        !shape.literal(QLatin1StringView("\"trackId\":")) || !shape.text(trackId, QLatin1StringView(",")) ||
        !shape.literal(QLatin1StringView("\"fileHash\":")) || !shape.text(fileHash, QLatin1StringView("}")) ||
        !shape.atEnd()) {
        return std::nullopt;
    }
    return ScanEntry{size, mtime, std::move(trackId), std::move(fileHash)};
}

}  // namespace

// Tries the quick reader first and parses the JSON only when that declines. Text that is no JSON
// object gives none, whereas a missing or mistyped id or hash leaves just that field none.
std::optional<ScanEntry> readScanEntry(const QString& text) {
    if (auto written = readWrittenShape(text)) return written;
    const auto parsed = jsonParse(text.toUtf8());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    ScanEntry entry;
    entry.size = jsonInt(*parsed, "size");
    entry.mtimeMs = jsonInt(*parsed, "mtime");
    const auto textOf = [&](const char* key) -> std::optional<QString> {
        const auto it = parsed->find(key);
        if (it == parsed->end() || !it->is_string()) return std::nullopt;
        return toQ(it->get<std::string>());
    };
    entry.trackId = textOf("trackId");
    entry.fileHash = textOf("fileHash");
    return entry;
}

// A failure to hash leaves this function as an exception, while a failure to read tags costs the
// tags alone. Values that are neither text nor integer are skipped.
std::pair<TrackHashes, std::optional<Json>> hashAndTagsSync(const QString& path) {
    TrackHashes hashes = hashTrackFileSync(path);
    std::optional<Json> tags;
    if (isTagEditable(path)) {
        try {
            const TagValues values = readTagValuesSync(path, false);
            Json map = Json::object();
            for (const auto& [field, value] : values) {
                const std::string name = toStd(nameOf(field));
                if (const auto* text = std::get_if<QString>(&value)) {
                    map[name] = toStd(*text);
                } else if (const auto* number = std::get_if<qint64>(&value)) {
                    map[name] = *number;
                }
            }
            // Handed over after the loop, so a failure partway gives no tags rather than some of
            // them.
            tags = std::move(map);
        } catch (...) {
            // unreadable tags leave the tag fields empty
        }
    }
    return {std::move(hashes), std::move(tags)};
}

namespace {

// What a recheck re-adds: the file's present facts over the canonical record's version.
sync::TrackInfo recheckInfo(const Json& canonicalFields, const QString& audio, const RawTags& tags,
                            const QString& fileHash, const QString& extension, const QString& relPath,
                            qint64 size) {
    sync::TrackInfo info;
    info.audioHash = audio;
    // The record's own hash, size and format come before the file's, which fill in only where the
    // record has none. Title, artist, album and duration are always the file's, even when that
    // makes them none.
    info.fileHash = textOf(fieldOf(canonicalFields, "fileHash")).value_or(fileHash);
    info.size = jsonInteger(fieldOf(canonicalFields, "size")).value_or(size);
    info.format = textOf(fieldOf(canonicalFields, "format")).value_or(extension);
    info.title = tags.title;
    info.artist = tags.artist;
    info.album = tags.album;
    info.durationMs = tags.durationMs;
    info.relPath = relPath;
    return info;
}

}  // namespace

// Adds the song again with its present tags and answers the track id it then belongs to. The given
// id comes back unchanged when its canonical record is missing or deleted, when no audio hash is
// known, or when the store answers with the same song.
QString recheckCachedTrackId(SyncStore& store, const QString& id, const RawTags& tags,
                             const QString& fileHash, const QString& extension,
                             const QString& relPath, qint64 size) {
    // One read of the canonical record answers whether it is live as well (a record with
    // "deleted" true is not), and serves as the id's own record when the id is canonical.
    const QString canonical = store.songs().canonicalTrackId(id);
    const auto canonicalTrack = store.songs().track(canonical);
    if (!canonicalTrack || isTrue(fieldOf(canonicalTrack->fields, "deleted"))) return id;
    // The id's own audio hash is preferred, as a merged id may have been recorded with another one
    // than its canonical record.
    const auto own = id == canonical ? canonicalTrack : store.songs().track(id);
    std::optional<QString> audio = own ? jsonText(own->fields, "audioHash") : std::nullopt;
    if (!audio) audio = jsonText(canonicalTrack->fields, "audioHash");
    if (!audio) return id;

    const auto storedHash = canonicalTrack->fileHash();
    const auto storedSize = canonicalTrack->size();
    const sync::TrackInfo info = recheckInfo(canonicalTrack->fields, *audio, tags, fileHash, extension, relPath, size);
    const QString answered = store.songs().addTrack(info);
    // An answer equal to the canonical id is no change of song, so the caller keeps the id it
    // already had.
    if (answered == canonical || answered == id) return id;
    // recheckInfo passed on the old record's hash and size, so the newly answered track may lack
    // the file's present ones. If the record says 5000 bytes and the file has 5200, addTrack was
    // given 5000 and this step writes 5200 with the file's hash.
    if (!(storedHash == fileHash && storedSize == size)) {
        Json fields = Json::object();
        fields["fileHash"] = toStd(fileHash);
        fields["size"] = size;
        store.songs().updateTrack(answered, fields);
    }
    return answered;
}

// Makes the same choices as recheckCachedTrackId, but from records already read in a batch, and
// true means that the id can stay. The two must be changed together. The batch needs the canonical
// record of `id`, and its own where they differ: a missing canonical record is answered with true,
// a missing own one falls back to the canonical audio hash.
bool recheckLeavesAsIs(SyncStore& store, const StoreSongs::TrackFactsBatch& batch, const QString& id,
                       const RawTags& tags, const QString& fileHash, const QString& extension,
                       const QString& relPath, qint64 size) {
    const QString canonical = store.songs().canonicalTrackId(id);
    const auto canonicalIt = batch.records.find(canonical);
    if (canonicalIt == batch.records.end() || !canonicalIt->second.fields.is_object()) return true;
    const Json& canonicalFields = canonicalIt->second.fields;
    if (isTrue(fieldOf(canonicalFields, "deleted"))) return true;
    std::optional<QString> audio;
    if (id == canonical) {
        audio = jsonText(canonicalFields, "audioHash");
    } else if (const auto ownIt = batch.records.find(id); ownIt != batch.records.end()) {
        audio = jsonText(ownIt->second.fields, "audioHash");
    }
    if (!audio) audio = jsonText(canonicalFields, "audioHash");
    if (!audio) return true;
    const sync::TrackInfo info = recheckInfo(canonicalFields, *audio, tags, fileHash, extension, relPath, size);
    return store.songs().addTrackLeavesAsIs(batch, canonical, info);
}

struct TextDigest::Impl {
    EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
};

// The algorithm is fetched once and kept for every digest made with this object. A constructor
// that throws gets no destructor call, so both parts are freed here first; freeing a null one does
// nothing.
TextDigest::TextDigest() : _impl(new Impl) {
    _impl->md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    _impl->ctx = EVP_MD_CTX_new();
    if (!_impl->md || !_impl->ctx) {
        EVP_MD_free(_impl->md);
        EVP_MD_CTX_free(_impl->ctx);
        delete _impl;
        throw std::bad_alloc();
    }
    EVP_DigestInit_ex2(_impl->ctx, _impl->md, nullptr);
}

TextDigest::~TextDigest() {
    EVP_MD_CTX_free(_impl->ctx);
    EVP_MD_free(_impl->md);
    delete _impl;
}

void TextDigest::add(QStringView text) {
    // Each text with its length first, so that no two lists of texts run together alike.
    const quint64 length = qToLittleEndian(quint64(text.size()));
    // With the lengths, "ab" and "c" go in as 2, ab, 1, c, but "a" and "bc" as 1, a, 2, bc.
    // Lengths count UTF-16 units, not bytes.
    EVP_DigestUpdate(_impl->ctx, &length, sizeof length);
    EVP_DigestUpdate(_impl->ctx, text.utf16(), size_t(text.size()) * sizeof(char16_t));
}

// The leading byte keeps none apart from an empty text: the first adds a single 0, the second a 1
// followed by a length of 0.
void TextDigest::add(const std::optional<QString>& text) {
    const char present = text ? 1 : 0;
    EVP_DigestUpdate(_impl->ctx, &present, 1);
    if (text) add(QStringView(*text));
}

// Answers the first 8 of the 32 digest bytes as one number.
quint64 TextDigest::finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(_impl->ctx, out, &length);
    // A null algorithm keeps the one set in the constructor, and the object is ready for the next
    // digest.
    EVP_DigestInit_ex2(_impl->ctx, nullptr, nullptr);
    return qFromBigEndian<quint64>(out);
}

// Anything added since the last finish would count as well, so this belongs between complete
// digests.
quint64 TextDigest::of(QStringView text) {
    add(text);
    return finish();
}

// The order of the fields is part of the result: moving, adding or dropping one gives other
// digests for unchanged songs, and those computed earlier no longer match.
quint64 TextDigest::songDigest(const QString& path, const QString& entry, const std::optional<QString>& record,
                               const RawTags& tags, const QString& relPath) {
    // The view is spelled out because a plain QString would fit both forms of add.
    add(QStringView(path));
    add(QStringView(entry));
    add(record);
    add(tags.title);
    add(tags.artist);
    add(tags.album);
    add(tags.durationMs ? std::optional<QString>(QString::number(*tags.durationMs)) : std::nullopt);
    add(QStringView(relPath));
    return finish();
}

namespace {
// Two numbers of 8 bytes and two of 4: 8 + 8 + 4 + 4 = 24.
constexpr qsizetype kVerifiedBytes = 24;
}  // namespace

// Fixed positions and little-endian order make the text the same on every machine. Two songs take
// 48 bytes, which become 64 Base64 characters.
QString encodeVerified(const VerifiedSong* songs, size_t count) {
    QByteArray bytes(qsizetype(count) * kVerifiedBytes, Qt::Uninitialized);
    uchar* at = reinterpret_cast<uchar*>(bytes.data());
    for (size_t i = 0; i < count; ++i, at += kVerifiedBytes) {
        qToLittleEndian(songs[i].digest, at);
        qToLittleEndian(songs[i].canonical, at + 8);
        qToLittleEndian(songs[i].id, at + 16);
        qToLittleEndian(songs[i].audio, at + 20);
    }
    return QString::fromLatin1(bytes.toBase64());
}

// Broken Base64 or a length that is no multiple of 24 gives none for the whole list, while empty
// text is a valid list of no songs. The offsets must stay those of encodeVerified.
std::optional<std::vector<VerifiedSong>> decodeVerified(const QString& text) {
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    const QByteArray& decoded = *result;
    if (decoded.size() % kVerifiedBytes != 0) return std::nullopt;
    std::vector<VerifiedSong> out(size_t(decoded.size() / kVerifiedBytes));
    const uchar* at = reinterpret_cast<const uchar*>(decoded.constData());
    for (VerifiedSong& song : out) {
        song.digest = qFromLittleEndian<quint64>(at);
        song.canonical = qFromLittleEndian<quint64>(at + 8);
        song.id = qFromLittleEndian<quint32>(at + 16);
        song.audio = qFromLittleEndian<quint32>(at + 20);
        at += kVerifiedBytes;
    }
    return out;
}

bool isDisplayTagValue(const QString& field, const QString& value,
                       const std::optional<QString>& folderName) {
    const QString t = value.trimmed();
    if (t.isEmpty()) return false;
    if (field == QLatin1String("artist")) return isUnknownArtist(t);
    if (field == QLatin1String("album")) {
        if (isUnknownAlbum(t)) return true;
        // An empty folder name is passed over, such as the one parentName finds for "/a.mp3". The
        // album is trimmed before the comparison and the folder name is not.
        return folderName && !folderName->isEmpty() && t == *folderName;
    }
    return false;
}

// Collects the changes without writing them: each id maps to the fields to set to null, and songs
// with nothing to clear are left out. Songs created by another device, or by none on record, are
// passed over.
std::map<QString, Json> displayTagCleanup(
    SyncStore& store, const std::function<std::optional<QString>(const QString&)>& pathOf) {
    std::map<QString, Json> out;
    const QString self = store.deviceId();
    const auto& creators = store.songs().trackCreators();
    for (const auto& track : store.songs().tracks()) {
        const auto creator = creators.find(track.id);
        if (creator == creators.end() || creator->second != self) continue;
        Json changes = Json::object();
        if (const auto artist = jsonText(track.fields, "artist"); artist && isUnknownArtist(artist->trimmed())) {
            changes["artist"] = nullptr;
        }
        // Both the folder where the file lies now and the one in the stored relative path are
        // tried, since an album named after either came from a folder. For "Jazz/a.mp3" the name
        // is "Jazz"; a bare "a.mp3" has none.
        std::vector<QString> folders;
        if (auto name = parentName(pathOf(track.id))) folders.push_back(*name);
        if (auto name = parentName(jsonText(track.fields, "relPath"))) folders.push_back(*name);
        if (const auto album = jsonText(track.fields, "album")) {
            bool clear = isUnknownAlbum(album->trimmed());
            for (const QString& folder : folders) {
                if (clear) break;
                clear = isDisplayTagValue(QStringLiteral("album"), *album, folder);
            }
            if (clear) changes["album"] = nullptr;
        }
        if (!changes.empty()) out[track.id] = std::move(changes);
    }
    return out;
}

}  // namespace orlun::index_rules
