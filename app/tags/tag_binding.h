#pragma once
// The application's side of the native tag library: turns values into the native
// arguments, decodes the JSON answers and releases all memory on both sides.
// It keeps no state and knows nothing of songs; the tag writer is its only caller.
//
// Thread: every operation is a blocking native call for the whole file access; call them
// only on background workers. Several workers may call at once (on different files).

#include "tags/native_tag_library.h"
#include "tags/tag_io_exception.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orlun::native {

// The twelve text fields the native library knows, in declaration order.
enum class TagField {
    title,
    artist,
    album,
    albumArtist,
    track,
    trackTotal,
    disc,
    discTotal,
    year,
    genre,
    composer,
    lyrics,
};
inline constexpr TagField kAllTagFields[] = {
    TagField::title,  TagField::artist,     TagField::album, TagField::albumArtist,
    TagField::track,  TagField::trackTotal, TagField::disc,  TagField::discTotal,
    TagField::year,   TagField::genre,      TagField::composer, TagField::lyrics,
};

// The key under which the native library names the field ("albumartist", "tracktotal" …).
const char* keyOf(TagField field) noexcept;

// One field as read: the decoded text and, when the library reports them, the stored
// single-byte form of the text.
struct TagText {
    QString text;
    std::optional<QByteArray> raw;
    bool operator==(const TagText&) const = default;
};

// The text fields present in a read answer, in declaration order.
struct TagRead {
    std::map<TagField, TagText> fields;
};

// What a write does to the pictures.
struct KeepCover {
    bool operator==(const KeepCover&) const = default;
};
struct RemoveCover {
    bool operator==(const RemoveCover&) const = default;
};
struct SetCover {
    QByteArray bytes;
    QString mime;  // "image/png" or "image/jpeg"
    bool operator==(const SetCover&) const = default;
};
using CoverEdit = std::variant<KeepCover, SetCover, RemoveCover>;

// Text fields of a write, in the order they are passed; nullopt removes the field.
using TextFields = std::vector<std::pair<TagField, std::optional<QString>>>;
// Raw (single-byte) replacements for RIFF INFO fields; nullopt or empty removes them.
using RawFields = std::vector<std::pair<TagField, std::optional<QByteArray>>>;

// Every text field of the file. Throws TagIoException when the library reports a failure,
// FormatException when the answer is malformed, TagLibraryLookupError without library.
TagRead readTagsNative(const QString& path, NativeTagLibrary& lib = NativeTagLibrary::shared());

// The cover picture's bytes; nullopt when there is none or it could not be read. Throws
// TagLibraryLookupError without library.
std::optional<QByteArray> readCoverNative(const QString& path,
                                          NativeTagLibrary& lib = NativeTagLibrary::shared());

// Writes text fields, a cover edit and raw fields into the file in place. Throws like
// readTagsNative; ArgumentError when the cover is larger than the native interface takes.
void writeInPlace(const QString& path, const TextFields& text, const CoverEdit& cover,
                  const RawFields& raw, NativeTagLibrary& lib = NativeTagLibrary::shared());

// ---- answer decoding (exposed for tests) ----

// The read answer's fields, after checking its form (the steps of readTagsNative without
// the native call). Throws TagIoException / FormatException like readTagsNative.
TagRead decodeReadAnswer(const QByteArray& answer);
// Checks a write answer. Throws TagIoException / FormatException.
void checkWriteAnswer(const QByteArray& answer);

}  // namespace orlun::native
