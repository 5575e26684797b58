/*
 * Fills in what sync records about a song from the song's own file. hashAndTagsInWorker reads the
 * hashes and the tag map in one background job, and withFileTags lays such a map over a TrackInfo.
 * Its texts pass through tagText and its numbers through numberTag, so an absent or unusable tag
 * ends as none.
 */
#include "sync/base/file_tags.h"

#include "core/async.h"
#include "core/trim_text.h"
#include "fingerprint/audio_fingerprint.h"
#include "tags/tag_paths.h"
#include "tags/tag_write_sync.h"

namespace orlun {

namespace {

std::optional<qint64> numberTag(const std::optional<TagValues>& tags, TagField field) {
    if (!tags) return std::nullopt;
    const TagValue* value = tags->find(field);
    const auto* number = value ? std::get_if<qint64>(value) : nullptr;
    if (!number || *number < 1) return std::nullopt;
    return *number;
}

}  // namespace

std::optional<QString> tagText(const std::optional<TagValues>& tags, TagField field) {
    if (!tags) return std::nullopt;
    const TagValue* value = tags->find(field);
    const auto* text = value ? std::get_if<QString>(value) : nullptr;
    if (!text) return std::nullopt;
    const QString trimmed = trimText(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

sync::TrackInfo withFileTags(sync::TrackInfo info, const std::optional<TagValues>& tags,
                             const std::optional<TagEditDescription>& edit) {
    // Each assignment replaces what `info` held, so a tag missing from the map clears the earlier
    // value.
    info.albumArtist = tagText(tags, TagField::albumArtist);
    info.composer = tagText(tags, TagField::composer);
    info.genre = tagText(tags, TagField::genre);
    info.year = numberTag(tags, TagField::year);
    info.trackNumber = numberTag(tags, TagField::trackNo);
    info.trackTotal = numberTag(tags, TagField::trackTotal);
    info.discNumber = numberTag(tags, TagField::discNo);
    info.discTotal = numberTag(tags, TagField::discTotal);
    info.clearedTags = edit ? edit->cleared : std::set<QString>{};
    if (edit) info.editedTags = edit->edited;
    else info.editedTags.reset();
    return info;
}

QCoro::Task<HashedFile> hashAndTagsInWorker(QString path) {
    // The job holds its own copy of the path and so does not lean on this coroutine's frame.
    auto work = runInWorker([path] {
        HashedFile out;
        // Hashing stays outside the try: without hashes there is no result, while a failed tag
        // read still leaves them usable.
        out.hashes = hashTrackFileSync(path);
        if (isTagEditable(path)) {
            try {
                out.tags = readTagValuesSync(path, false);
            } catch (...) {
                out.tags.reset();
            }
        }
        return out;
    });
    HashedFile result = co_await std::move(work);
    co_return result;
}

}  // namespace orlun
