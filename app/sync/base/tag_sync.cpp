/*
 * Translates between the tag editor's fields and the sync record's named JSON fields, with one
 * table serving both directions. An edit goes out through syncEditOf as names of set and cleared
 * tags. A record comes in through recordTagsOf, and recordFixesOf then compares the result with a
 * file's present tags to find what the record would change. Nothing is written here; each function
 * returns a new value.
 */
#include "sync/base/tag_sync.h"

#include "core/json_field.h"
#include "core/path_key.h"
#include "core/trim_text.h"
#include "sync/store/change.h"
#include "sync/store/sync_store.h"

#include <array>
#include <utility>

namespace orlun {

namespace {

// The tag table, in its fixed order.
constexpr std::array<std::pair<TagField, const char*>, 11> kTagTable = {{
    {TagField::title, "title"},
    {TagField::artist, "artist"},
    {TagField::album, "album"},
    {TagField::albumArtist, "albumArtist"},
    {TagField::composer, "composer"},
    {TagField::genre, "genre"},
    {TagField::year, "year"},
    {TagField::trackNo, "trackNumber"},
    {TagField::trackTotal, "trackTotal"},
    {TagField::discNo, "discNumber"},
    {TagField::discTotal, "discTotal"},
}};

// A tag that is missing and one that holds the null value count as the same.
bool isNull(const TagValue* value) {
    return !value || std::holds_alternative<std::monostate>(*value);
}

// The file-name forms of a record's relative path that a title may merely repeat.
QSet<QString> fileNamesOf(const Json& fields) {
    QSet<QString> names;
    const auto rel = textOf(fieldOf(fields, "relPath"));
    if (!rel) return names;
    // For "Album\01 Song.flac" the set is "01 Song.flac" and "01 Song". A name whose only dot
    // comes first, such as ".flac", is kept whole instead of becoming empty. NFC makes composed
    // and decomposed accents compare equal.
    const QString last = QString(*rel).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
    names.insert(toNfc(trimText(last)));
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    names.insert(toNfc(trimText(dot > 0 ? last.left(dot) : last)));
    return names;
}

}  // namespace

std::optional<QString> syncFieldOf(TagField field) {
    for (const auto& [tag, name] : kTagTable) {
        if (tag == field) return QString::fromLatin1(name);
    }
    return std::nullopt;
}

std::optional<TagField> tagFieldOfSync(const QString& syncField) {
    for (const auto& [tag, name] : kTagTable) {
        // The match is exact, including case: "trackNumber" finds TagField::trackNo, "tracknumber"
        // finds nothing.
        if (syncField == QLatin1String(name)) return tag;
    }
    return std::nullopt;
}

TagEditDescription syncEditOf(const TagValues& values) {
    TagEditDescription out;
    for (const auto& [tag, value] : values) {
        const auto field = syncFieldOf(tag);
        // Lyrics and artwork have no sync name, so an edit of only those gives an empty
        // description.
        if (!field) continue;
        if (std::holds_alternative<std::monostate>(value)) out.cleared.insert(*field);
        else out.edited.insert(*field);
    }
    return out;
}

SyncRecordTags recordTagsOf(const sync::Track& syncTrack) {
    SyncRecordTags out;
    const Json& fields = syncTrack.fields;
    const QSet<QString> names = fileNamesOf(fields);
    for (const auto& [tag, name] : kTagTable) {
        const Json& value = fieldOf(fields, name);
        if (value.is_string()) {
            const QString text = toQ(value.get<std::string>());
            const QString trimmed = trimText(text);
            if (trimmed.isEmpty()) continue;
            if (tag == TagField::title && names.contains(toNfc(trimmed))) continue;
            // Trimming serves only the tests above; the text goes out as stored, with its outer
            // spaces.
            out.values.set(tag, text);
        } else if (value.is_number()) {
            // A number that doesn't convert counts as 0 and is left out, like zero and negative
            // numbers.
            const qint64 number = jsonInt64(value).value_or(0);
            if (number > 0) out.values.set(tag, number);
        }
    }
    for (const QString& name : StoreSongs::clearedTagsOfFields(fields)) {
        if (const auto tag = tagFieldOfSync(name)) out.cleared.insert(*tag);
    }
    return out;
}

// With a file title " Song " and year 2001 against a recorded "Song" and 2003, only the year 2003
// is returned, because outer spaces don't count as a difference.
TagValues recordFixesOf(const TagValues& current, const std::optional<SyncRecordTags>& record,
                        const QSet<TagField>& handled) {
    TagValues out;
    if (!record) return out;
    for (const auto& [tag, recorded] : record->values) {
        if (handled.contains(tag)) continue;
        const TagValue* file = current.find(tag);
        bool differ;
        const auto* fileText = file ? std::get_if<QString>(file) : nullptr;
        const auto* recordText = std::get_if<QString>(&recorded);
        if (fileText && recordText) {
            differ = trimText(*fileText) != trimText(*recordText);
        } else {
            // A tag the file lacks is compared as null, so a recorded value for it always differs
            // and is offered.
            const TagValue fileValue = file ? *file : TagValue{};
            differ = !(fileValue == recorded);
        }
        if (differ) out.set(tag, recorded);
    }
    // Walks the fixed field list, not the set, whose order can vary. A cleared tag the file lacks
    // needs no change.
    for (TagField tag : kAllTagFields) {
        if (!record->cleared.contains(tag) || handled.contains(tag)) continue;
        if (!isNull(current.find(tag))) out.set(tag, TagValue{});
    }
    return out;
}

}  // namespace orlun
