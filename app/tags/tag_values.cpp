/*
 * Translates the editable fields to their names and native counterparts, and stores tag values in
 * a small ordered list. Lookups scan that list from the front, and set replaces an existing entry
 * before it would append one, so a key occurs at most once and find can stop at the first match.
 * Order counts in comparisons: two maps holding the same pairs in a different order are unequal.
 */
#include "tags/tag_values.h"

#include <algorithm>

namespace orlun {

QString nameOf(TagField field) {
    switch (field) {
    case TagField::title: return QStringLiteral("title");
    case TagField::trackNo: return QStringLiteral("trackNo");
    case TagField::trackTotal: return QStringLiteral("trackTotal");
    case TagField::discNo: return QStringLiteral("discNo");
    case TagField::discTotal: return QStringLiteral("discTotal");
    case TagField::artist: return QStringLiteral("artist");
    case TagField::album: return QStringLiteral("album");
    case TagField::albumArtist: return QStringLiteral("albumArtist");
    case TagField::year: return QStringLiteral("year");
    case TagField::genre: return QStringLiteral("genre");
    case TagField::composer: return QStringLiteral("composer");
    case TagField::lyrics: return QStringLiteral("lyrics");
    case TagField::art: return QStringLiteral("art");
    }
    return {};
}

bool isNumberField(TagField field) noexcept {
    switch (field) {
    case TagField::trackNo:
    case TagField::trackTotal:
    case TagField::discNo:
    case TagField::discTotal:
    case TagField::year:
        return true;
    default:
        return false;
    }
}

std::optional<native::TagField> nativeFieldOf(TagField field) noexcept {
    using N = native::TagField;
    switch (field) {
    case TagField::title: return N::title;
    case TagField::trackNo: return N::track;
    case TagField::trackTotal: return N::trackTotal;
    case TagField::discNo: return N::disc;
    case TagField::discTotal: return N::discTotal;
    case TagField::artist: return N::artist;
    case TagField::album: return N::album;
    case TagField::albumArtist: return N::albumArtist;
    case TagField::year: return N::year;
    case TagField::genre: return N::genre;
    case TagField::composer: return N::composer;
    case TagField::lyrics: return N::lyrics;
    case TagField::art: return std::nullopt;
    }
    return std::nullopt;
}

// Inverts nativeFieldOf by trying each application field, so the pairing is written down only
// there. Art gives nullopt, which equals no native field and so never matches.
TagField tagFieldOf(native::TagField field) noexcept {
    for (TagField f : kAllTagFields)
        if (nativeFieldOf(f) == field) return f;
    return TagField::title;  // unreachable: every native field has an application field
}

// Going through set settles duplicates: year 1, title, year 2 becomes year 2, title.
TagValues::TagValues(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) set(e.first, e.second);
}

void TagValues::set(TagField field, TagValue value) {
    for (Entry& e : _entries) {
        if (e.first == field) {
            e.second = std::move(value);
            return;
        }
    }
    // Appending may move the entries, so a pointer from an earlier find must not be used
    // afterwards.
    _entries.emplace_back(field, std::move(value));
}

void TagValues::remove(TagField field) {
    // A key removed here and set again later goes to the end, not back to its old place.
    std::erase_if(_entries, [field](const Entry& e) { return e.first == field; });
}

const TagValue* TagValues::find(TagField field) const noexcept {
    for (const Entry& e : _entries)
        if (e.first == field) return &e.second;
    return nullptr;
}

}  // namespace orlun
