#pragma once
// SyncTagWriteHooks: the sync base as the batch tag edit's sync side. The start-up puts one
// into the tag edit flow's hooks (TagEditHooks::writeHooks); each call goes to the sync
// base's bookkeeping of tag edits. recordTagsOf gives the tag editor the song's sync record.
//
// Thread: the main loop. The sync base must outlive the hooks.

#include "library/track.h"
#include "sync/base/sync_base.h"
#include "sync/base/tag_sync.h"
#include "sync/store/sync_store.h"
#include "tags/tag_edit.h"

namespace orlun {

class SyncTagWriteHooks final : public TagWriteSyncHooks<Track> {
public:
    explicit SyncTagWriteHooks(SyncBase& base) : _base(base) {}

    bool beforeTagWrite(const Track& song, const TagValues& values) override {
        return _base.bookkeeping().beforeTagWrite(song, values);
    }
    void noteWritten(const Track& song) override { _base.bookkeeping().noteWritten(song); }
    void tagWriteFailed(const Track& song) override { _base.bookkeeping().tagWriteFailed(song); }
    QCoro::Task<> afterTagWrite(const Track& song, const TagValues& values) override {
        // The coroutine takes copies: the caller's values may be gone when it resumes.
        return _base.bookkeeping().afterTagWrite(song, values);
    }

    // The tags the sync record of the song holds (through its canonical id); none before
    // start or when the store does not know the song.
    std::optional<SyncRecordTags> recordTagsOf(const Track& song) const {
        if (!_base.stack().started) return std::nullopt;
        const auto id = _base.selections().syncIdOf(song);
        if (!id) return std::nullopt;
        const auto track = _base.stack().store().songs().track(_base.stack().store().songs().canonicalTrackId(*id));
        if (!track) return std::nullopt;
        return orlun::recordTagsOf(*track);
    }

private:
    SyncBase& _base;
};

}  // namespace orlun
