#pragma once
// Tag values as the application edits them: thirteen fields, and value maps in which a
// null value removes a field and an absent key leaves it alone.
//
// Thread: any (plain values).

#include "tags/tag_binding.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orlun {

// The editable fields, in declaration order.
enum class TagField {
    title,
    trackNo,
    trackTotal,
    discNo,
    discTotal,
    artist,
    album,
    albumArtist,
    year,
    genre,
    composer,
    lyrics,
    art,
};
inline constexpr TagField kAllTagFields[] = {
    TagField::title,       TagField::trackNo, TagField::trackTotal, TagField::discNo,
    TagField::discTotal,   TagField::artist,  TagField::album,      TagField::albumArtist,
    TagField::year,        TagField::genre,   TagField::composer,   TagField::lyrics,
    TagField::art,
};

// "title", "trackNo", … "art".
QString nameOf(TagField field);
// trackNo, trackTotal, discNo, discTotal and year hold integers.
bool isNumberField(TagField field) noexcept;
// The native field a text field maps to; nullopt for art (the cover).
std::optional<native::TagField> nativeFieldOf(TagField field) noexcept;
// The application field of a native one.
TagField tagFieldOf(native::TagField field) noexcept;

// The marker that stands for "the selected songs disagree" in merged values.
struct MixedValue {
    bool operator==(const MixedValue&) const = default;
};
inline constexpr MixedValue kMixed{};

// One value: null (monostate), text, integer, the cover's bytes, or the mixed marker.
using TagValue = std::variant<std::monostate, QString, qint64, QByteArray, MixedValue>;

// A value map that keeps the order in which keys were first set.
class TagValues {
public:
    using Entry = std::pair<TagField, TagValue>;

    TagValues() = default;
    TagValues(std::initializer_list<Entry> entries);

    // Sets the value; a key already present keeps its place.
    void set(TagField field, TagValue value);
    void remove(TagField field);
    bool contains(TagField field) const noexcept { return find(field) != nullptr; }
    // The value, or nullptr when the key is absent.
    const TagValue* find(TagField field) const noexcept;

    bool empty() const noexcept { return _entries.empty(); }
    size_t size() const noexcept { return _entries.size(); }
    auto begin() const noexcept { return _entries.begin(); }
    auto end() const noexcept { return _entries.end(); }

    bool operator==(const TagValues&) const = default;

private:
    std::vector<Entry> _entries;
};

}  // namespace orlun
