#pragma once
// Tag edits as sync sees them: the eleven editable tags of the sync model and the TagField
// each maps to, the edit description a tag edit hands to the store (tags it set, tags it
// cleared), and the two views of a song's sync record that the tag editor uses (the tags the
// record holds, and what the record would change in a file's present tags).
//
// Thread: any (pure functions).

#include "sync/store/sync_model.h"
#include "tags/tag_values.h"

#include <QSet>
#include <QString>
#include <optional>
#include <set>

namespace orlun {

// Sync field names of one tag edit: tags it removed and tags it set.
struct TagEditDescription {
    std::set<QString> cleared;
    std::set<QString> edited;
    bool operator==(const TagEditDescription&) const = default;
};

// The tags a song's sync record holds: tags the record marks as cleared, and its values.
struct SyncRecordTags {
    QSet<TagField> cleared;
    TagValues values;
    bool operator==(const SyncRecordTags&) const = default;
};

// The sync field of an editable tag ("title", … "trackNumber", … "discTotal"); nullopt for
// lyrics and artwork, which are no sync fields.
std::optional<QString> syncFieldOf(TagField field);
// The TagField of a sync field name; nullopt for any other name.
std::optional<TagField> tagFieldOfSync(const QString& syncField);

// For each value whose tag is a sync field: null values go to `cleared`, others to `edited`.
TagEditDescription syncEditOf(const TagValues& values);

// The record's tags for filling the tag editor: texts that are not blank (as stored), numbers
// above 0, in the order of the tag table; a title that only repeats the record's file name
// (with or without its extension) is left out. `cleared` holds the tags the record marks as
// cleared.
SyncRecordTags recordTagsOf(const sync::Track& syncTrack);

// What the record would change in a file's present tags, skipping the tags in `handled`:
// each recorded value that differs from the file's (texts compared trimmed), and null for
// each cleared tag that the file still has. Empty without a record.
TagValues recordFixesOf(const TagValues& current, const std::optional<SyncRecordTags>& record,
                        const QSet<TagField>& handled);

}  // namespace orlun
