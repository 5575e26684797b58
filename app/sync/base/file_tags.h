#pragma once
// The facts of a song file that sync records besides its hashes: its tag map as the tag
// reader gives it, and the completion of a TrackInfo from that map and a tag edit's
// description. Library indexing and the adoption of edited received copies share them.
//
// Thread: withFileTags any (pure); hashAndTagsInWorker on the main loop (the work runs in a
// background worker).

#include "fingerprint/track_hashes.h"
#include "sync/base/tag_sync.h"
#include "sync/store/track_info.h"
#include "tags/tag_values.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orlun {

struct HashedFile {
    TrackHashes hashes;
    std::optional<TagValues> tags;  // none for a format whose tags are not edited, or on failure
};

// The text of one tag, trimmed; none without a tag map, for another kind of value or blank.
std::optional<QString> tagText(const std::optional<TagValues>& tags, TagField field);

// A copy of `info` with albumArtist, composer and genre from the tag map's texts (trimmed,
// none when blank), year and track and disc numbers and totals from its integers (none
// unless at least 1), the cleared set from the edit (empty without one) and the edited set
// from it (none without one). Without a tag map those tags are none.
sync::TrackInfo withFileTags(sync::TrackInfo info, const std::optional<TagValues>& tags,
                             const std::optional<TagEditDescription>& edit = std::nullopt);

// In a background worker: the file's hashes (a failure fails the task) and, for a file whose
// tags can be edited, its tag values without the cover (a failed read gives none).
QCoro::Task<HashedFile> hashAndTagsInWorker(QString path);

}  // namespace orlun
