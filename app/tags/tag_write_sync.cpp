#include "tags/tag_write_sync.h"

#include "core/trim_text.h"
#include "fingerprint/audio_fingerprint.h"
#include "tags/cp932_encode.h"
#include "tags/file_copy.h"
#include "tags/tag_binding.h"
#include "tags/tag_paths.h"
#include "tags/tag_work_copy.h"
#include "text/text_codec.h"

#include <QFile>
#include <cerrno>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orlun {

namespace {

using native::CoverEdit;
using native::KeepCover;
using native::RemoveCover;
using native::SetCover;

// Raises notFound when the path does not exist, unsupported when it is not editable or
// not a regular file (a FIFO would block the reader, a device never end the copy).
void requireEditable(const QString& path) {
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (!found && errno == ENOENT) throw TagWriteError(TagWriteFailure::notFound);
    if (!isTagEditable(path)) throw TagWriteError(TagWriteFailure::unsupported, tagExtension(path));
    if (found && !S_ISREG(st.st_mode))
        throw TagWriteError(TagWriteFailure::unsupported, QStringLiteral("not a regular file"));
}

// Below this much free space after a write, the tag library's writes may have failed
// unseen (it does not report short writes): the write counts as one that met a full disk.
constexpr quint64 kLowSpaceBytes = 64 * 1024;

bool diskNearlyFull(const QString& file) {
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(file).constData(), &vfs) != 0) return false;
    return quint64(vfs.f_bavail) * quint64(vfs.f_frsize) < kLowSpaceBytes;
}

// The first run of decimal digits as an integer above 0.
std::optional<qint64> firstNumber(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && !(text[start] >= u'0' && text[start] <= u'9')) ++start;
    qsizetype end = start;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
    if (end == start) return std::nullopt;
    bool ok = false;
    const qint64 n = text.mid(start, end - start).toLongLong(&ok, 10);
    if (!ok || n <= 0) return std::nullopt;
    return n;
}

[[noreturn]] void mixedValue(TagField field) {
    // The dialog replaces "mixed" before it saves; writing the marker would be a mistake.
    throw TagWriteError(TagWriteFailure::other, QStringLiteral("mixed ") + nameOf(field));
}

// A number field's text: the integer's decimal form when it is above 0, else nullopt.
std::optional<QString> numberText(TagField field, const TagValue& value) {
    std::optional<qint64> n;
    if (const auto* i = std::get_if<qint64>(&value)) {
        n = *i;
    } else if (const auto* s = std::get_if<QString>(&value)) {
        bool ok = false;
        const qint64 parsed = trimText(*s).toLongLong(&ok, 10);
        if (ok) n = parsed;
    } else if (std::holds_alternative<MixedValue>(value)) {
        mixedValue(field);
    }
    if (!n || *n <= 0) return std::nullopt;
    return QString::number(*n);
}

// A text field's text: trimmed; nullopt when that leaves nothing.
std::optional<QString> plainText(TagField field, const TagValue& value) {
    QString text;
    if (const auto* s = std::get_if<QString>(&value)) {
        text = trimText(*s);
    } else if (const auto* i = std::get_if<qint64>(&value)) {
        text = QString::number(*i);
    } else if (const auto* b = std::get_if<QByteArray>(&value)) {
        text = trimText(QString::fromUtf8(*b));
    } else if (std::holds_alternative<MixedValue>(value)) {
        mixedValue(field);
    }
    if (text.isEmpty()) return std::nullopt;
    return text;
}

struct Translation {
    native::TextFields text;
    CoverEdit cover = KeepCover{};
};

Translation translate(const TagValues& values) {
    Translation out;
    for (const auto& [field, value] : values) {
        if (field == TagField::art) {
            if (std::holds_alternative<MixedValue>(value)) mixedValue(field);
            const auto* bytes = std::get_if<QByteArray>(&value);
            if (bytes && !bytes->isEmpty())
                out.cover = SetCover{*bytes, pictureMime(*bytes)};
            else
                out.cover = RemoveCover{};
            continue;
        }
        const native::TagField target = *nativeFieldOf(field);
        if (std::holds_alternative<std::monostate>(value)) {
            out.text.emplace_back(target, std::nullopt);
        } else if (isNumberField(field)) {
            out.text.emplace_back(target, numberText(field, value));
        } else {
            out.text.emplace_back(target, plainText(field, value));
        }
    }
    return out;
}

// RIFF INFO replacements in code page 932 for the fields a WAV file keeps there.
native::RawFields wavRawFields(const TagValues& values, const native::TextFields& text) {
    static constexpr TagField kInfoFields[] = {
        TagField::title, TagField::artist, TagField::album, TagField::genre,
        TagField::composer, TagField::year, TagField::trackNo,
    };
    native::RawFields raw;
    for (TagField field : kInfoFields) {
        if (!values.contains(field)) continue;
        const native::TagField target = *nativeFieldOf(field);
        std::optional<QString> translated;
        for (const auto& [f, t] : text)
            if (f == target) translated = t;
        std::optional<QByteArray> bytes;
        if (translated) bytes = encodeCp932(*translated);
        raw.emplace_back(target, std::move(bytes));
    }
    return raw;
}

native::TagRead readNative(const QString& path, native::NativeTagLibrary& lib) {
    try {
        return native::readTagsNative(path, lib);
    } catch (const TagIoException& e) {
        throw TagWriteError(TagWriteFailure::unsupported, e.code());
    }
}

// The editable values of a native read: Latin-1 frames through the legacy decoding.
TagValues tagValuesOf(const native::TagRead& read) {
    TagValues values;
    for (TagField field : kAllTagFields) {
        if (field == TagField::art) continue;
        const auto found = read.fields.find(*nativeFieldOf(field));
        if (found == read.fields.end()) continue;
        const native::TagText& t = found->second;
        const QString text = t.raw ? decodeM3uBytes(*t.raw).text : t.text;
        if (isNumberField(field)) {
            if (const auto n = firstNumber(text)) values.set(field, *n);
        } else if (!trimText(text).isEmpty()) {
            values.set(field, text);
        }
    }
    return values;
}

// An ID3v2.3 tag is saved with some frames (genre, year) in Latin-1 whenever the text fits.
// Such a frame reads back through the legacy decoding, so accented Latin text can come back
// changed although the bytes are exactly the written text: compare the bytes themselves.
bool storedAsLatin1(const native::TagRead& read, native::TagField field, const QString& text) {
    const auto found = read.fields.find(field);
    if (found == read.fields.end() || !found->second.raw) return false;
    const QByteArray& raw = *found->second.raw;
    return QString::fromLatin1(raw) == text;
}

void verify(const QString& work, const Translation& written, native::NativeTagLibrary& lib) {
    const native::TagRead read = readNative(work, lib);
    TagValues back = tagValuesOf(read);
    if (!std::holds_alternative<KeepCover>(written.cover)) {
        if (auto art = native::readCoverNative(work, lib)) back.set(TagField::art, std::move(*art));
    }
    for (const auto& [nativeField, text] : written.text) {
        const TagField field = tagFieldOf(nativeField);
        const TagValue* got = back.find(field);
        bool same = false;
        if (!text) {
            same = got == nullptr;
        } else if (isNumberField(field)) {
            const auto* n = got ? std::get_if<qint64>(got) : nullptr;
            same = n && *n == text->toLongLong();
        } else {
            const auto* s = got ? std::get_if<QString>(got) : nullptr;
            same = s && *s == *text;
            if (!same) same = storedAsLatin1(read, nativeField, *text);
        }
        if (!same) throw TagWriteError(TagWriteFailure::other, QStringLiteral("verify ") + nameOf(field));
    }
    if (const auto* set = std::get_if<SetCover>(&written.cover)) {
        const TagValue* art = back.find(TagField::art);
        const auto* bytes = art ? std::get_if<QByteArray>(art) : nullptr;
        if (!bytes || bytes->size() != set->bytes.size())
            throw TagWriteError(TagWriteFailure::other, QStringLiteral("verify art"));
    } else if (std::holds_alternative<RemoveCover>(written.cover)) {
        if (back.contains(TagField::art))
            throw TagWriteError(TagWriteFailure::other, QStringLiteral("verify art"));
    }
}

TagWriteError fromNativeFailure(const TagIoException& e) {
    const QString& code = e.code();
    if (code == QLatin1String("readonly")) return TagWriteError(TagWriteFailure::readOnly, code);
    if (code == QLatin1String("open") || code == QLatin1String("format"))
        return TagWriteError(TagWriteFailure::unsupported, code);
    return TagWriteError(TagWriteFailure::other, code);
}

}  // namespace

QString pictureMime(const QByteArray& bytes) {
    if (bytes.size() > 7 && uchar(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
        bytes[3] == 'G')
        return QStringLiteral("image/png");
    return QStringLiteral("image/jpeg");
}

TagValues readTagValuesSync(const QString& path, bool withArt, native::NativeTagLibrary& lib) {
    requireEditable(path);
    TagValues values = tagValuesOf(readNative(path, lib));
    if (withArt) {
        if (auto art = native::readCoverNative(path, lib)) values.set(TagField::art, std::move(*art));
    }
    return values;
}

QString prepareTagWriteSync(const QString& path, const TagValues& values, native::NativeTagLibrary& lib) {
    requireEditable(path);
    // Work copies of earlier writes that were killed are removed when a write meets them.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    removeStaleTagWorkCopies(slash < 0 ? QStringLiteral(".") : path.left(slash));

    // Writability probe: the song must open for appending (without waiting on anything
    // that is not a plain file).
    const int probe = ::open(QFile::encodeName(path).constData(),
                             O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        const int err = errno;
        try {
            throwFileError("Cannot open file for writing", path, err);
        } catch (...) {
            throw asTagWriteError(std::current_exception());
        }
    }
    ::close(probe);

    const Translation written = translate(values);
    const QString ext = tagExtension(path);
    const native::RawFields raw =
        ext == QLatin1String("wav") ? wavRawFields(values, written.text) : native::RawFields{};
    // The song's audio fingerprint is computed beside the copy, edit and read-back of the
    // work copy (a second thread of this worker); it is awaited before the comparison, and
    // also when anything before that fails, so nothing outlives this call.
    const bool fingerprinted = isFingerprintedExtension(ext);
    std::future<QString> songAudio;
    if (fingerprinted)
        songAudio = std::async(std::launch::async, [path] { return hashTrackFileSync(path).audioHash; });

    QString work;
    try {
        work = createTagWorkCopy(path);
    } catch (...) {
        throw asTagWriteError(std::current_exception());
    }

    try {
        try {
            try {
                native::writeInPlace(work, written.text, written.cover, raw, lib);
            } catch (const TagIoException& e) {
                throw fromNativeFailure(e);
            }
            if (diskNearlyFull(work)) throw TagWriteError(TagWriteFailure::other, kDiskFullMessage);
            verify(work, written, lib);
            if (fingerprinted) {
                const QString workAudio = hashTrackFileSync(work).audioHash;
                if (workAudio != songAudio.get()) throw TagWriteError(TagWriteFailure::audioChanged);
            }
        } catch (const TagWriteError&) {
            // A failure on a full disk shows as any of them: say what it really was.
            if (diskNearlyFull(work)) throw TagWriteError(TagWriteFailure::other, kDiskFullMessage);
            throw;
        }
    } catch (...) {
        tryDeleteFile(work);
        throw;
    }
    return work;
}

void writeTagValuesSync(const QString& path, const TagValues& values,
                        const TagReplaceFunction& replace, native::NativeTagLibrary& lib) {
    if (values.empty()) return;
    const QString work = prepareTagWriteSync(path, values, lib);
    try {
        replace(work, path);
    } catch (...) {
        tryDeleteFile(work);
        throw asTagWriteError(std::current_exception());
    }
}

}  // namespace orlun
