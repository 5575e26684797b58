/*
 * Holds the rules on tag values behind the batch edit. runTagEdit thins an edit of several songs
 * with forBatch, and writeSongs then builds each song's map with songValues; mergeValues goes the
 * other way and reduces many maps to one by means of tagValuesEqual.
 */
#include "tags/tag_edit.h"

#include "core/trim_text.h"
#include "tags/tag_paths.h"

namespace orlun {

TagValues forBatch(const TagValues& values) {
    TagValues out = values;
    out.remove(TagField::title);
    out.remove(TagField::trackNo);
    out.remove(TagField::lyrics);
    return out;
}

bool tagValuesEqual(const TagValue* a, const TagValue* b) {
    static const TagValue kNull;
    const TagValue& x = a ? *a : kNull;
    const TagValue& y = b ? *b : kNull;
    const auto* sx = std::get_if<QString>(&x);
    const auto* sy = std::get_if<QString>(&y);
    // Trimming applies only between two texts; the text "7" and the integer 7 stay different.
    if (sx && sy) return trimText(*sx) == trimText(*sy);
    return x == y;  // bytes by content, integers by value, null and the marker by kind
}

TagValues mergeValues(const std::vector<TagValues>& maps) {
    TagValues out;
    if (maps.empty()) return out;
    for (TagField field : kAllTagFields) {
        const TagValue* first = maps.front().find(field);
        bool same = true;
        for (size_t i = 1; i < maps.size() && same; ++i)
            same = tagValuesEqual(first, maps[i].find(field));
        // The first map's value is kept untrimmed: " Rock" and "Rock" count as the same and give "
        // Rock".
        if (same)
            out.set(field, first ? *first : TagValue{});
        else
            out.set(field, kMixed);
    }
    return out;
}

bool changesSyncIdentity(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString ext = path.mid(dot + 1).toLower();
    return ext == QLatin1String("ogg") || ext == QLatin1String("oga") ||
           ext == QLatin1String("opus") || ext == QLatin1String("wav");
}

namespace detail {

TagValues songValues(const TagValues& values, const TagValues* perTrack) {
    if (!perTrack || perTrack->empty()) return values;
    TagValues map = *perTrack;
    // The edit wins: album "X" and track 3 per song, with album "Y" in the edit, give "Y" and 3.
    for (const auto& [field, value] : values) map.set(field, value);
    return map;
}

}  // namespace detail

}  // namespace orlun
