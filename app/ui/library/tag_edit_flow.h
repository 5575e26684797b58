#pragma once
// The tag edit flow: from a request to change the info of some songs to files rewritten on
// disk and a short report. openTagEditor reads the songs' tags, lays the sync record's view
// over them, shows the tag edit dialog, asks before formats whose sync identity changes,
// waits while songs are being synced, writes through runTagEdit and reports in a snack or
// in TagEditFailedDialog.
//
// The sync base, the snack and the desktop adapter sit above this area or beside it, so the
// flow reaches them through TagEditHooks, which the composition root fills once. A hook
// left empty counts as "sync not started" (no record, no peers, nothing transferring) or,
// for the snack, shows nothing.
//
// Thread: main thread.

#include "ui/library/song_col.h"
#include "library/track.h"
#include "tags/tag_edit.h"
#include "tags/tag_values.h"
#include "tags/tag_write_error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace orlun {

// The sync store's view of a song's tags: fields it holds as cleared and values it holds.
struct RecordTags {
    QSet<TagField> cleared;
    TagValues values;
};

struct TagEditHooks {
    // deskSnack: a short message at the bottom of the window of `context`.
    std::function<void(QWidget* context, const QString& text)> snack;

    // ---- the sync base ----
    // SyncBase.started.
    std::function<bool()> syncStarted;
    // recordTagsOf of the song's record (sync id, canonical id, store record); nullopt when
    // the store does not know the song.
    std::function<std::optional<RecordTags>(const Track&)> recordTagsOf;
    // recordFixesOf(read values, record view, change map).
    std::function<TagValues(const TagValues&, const RecordTags&, const TagValues&)>
        recordFixesOf;
    // PeerBook.all is not empty.
    std::function<bool()> hasPeers;
    // SyncBase.isTransferring of one song.
    std::function<bool(const Track&)> isTransferring;
    // SyncBase.waitTransfersIdle (at most 30 s, polling every 500 ms).
    std::function<QCoro::Task<>(QList<Track>)> waitTransfersIdle;
    // The sync base's beforeTagWrite, afterTagWrite, noteWritten and tagWriteFailed.
    TagWriteSyncHooks<Track>* writeHooks = nullptr;

    // ---- the desktop adapter ----
    // pickFiles(filter, filter name, title): the chosen paths, empty when none.
    std::function<QCoro::Task<QStringList>(QString, QString, QString)> pickFiles;
    // DesktopAdapterBase.dragAt is not null (files are dragged over the window).
    std::function<bool()> dragging;
};

// The process-wide hooks.
TagEditHooks& tagEditHooks();

enum class IdentityPick { all, skipOdd };

// Extension classes (after the last ".", lower-cased).
bool isEditableTagFile(const QString& path);

// True while a tag writer is installed (FileTagWriter::installed()).
bool canEditTagsOf(QWidget* context, const QList<Track>& tracks);

// Runs the whole flow and reports its outcome itself. Ends silently when `context` goes
// away during any wait. Does not throw.
QCoro::Task<> openTagEditor(QWidget* context, QList<Track> tracks);

// The confirmation before identity-changing songs are written; nullopt when cancelled.
QCoro::Task<std::optional<IdentityPick>> confirmSyncIdentityChange(QWidget* context,
                                                                     int oddCount,
                                                                     bool hasPeers, int total);

// The user text of one failure.
QString failureText(TagWriteFailure failure);

}  // namespace orlun
