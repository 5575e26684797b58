#pragma once
// SyncTagWriteHooks: the sync base as the batch tag edit's sync side. The start-up puts one
// into the tag edit flow's hooks (TagEditHooks::writeHooks); each call goes to the sync
// base's bookkeeping of tag edits.
//
// Thread: the main loop. The sync base must outlive the hooks.

#include "library/track.h"
#include "sync/base/sync_base.h"
#include "tags/tag_edit.h"

namespace orlun {

class SyncTagWriteHooks final : public TagWriteSyncHooks<Track> {
public:
    explicit SyncTagWriteHooks(SyncBase& base) : _base(base) {}

    bool beforeTagWrite(const Track& song, const TagValues& values) override {
        return _base.beforeTagWrite(song, values);
    }
    void noteWritten(const Track& song) override { _base.noteWritten(song); }
    void tagWriteFailed(const Track& song) override { _base.tagWriteFailed(song); }
    QCoro::Task<> afterTagWrite(const Track& song, const TagValues& values) override {
        // The coroutine takes copies: the caller's values may be gone when it resumes.
        return _base.afterTagWrite(song, values);
    }

private:
    SyncBase& _base;
};

}  // namespace orlun
