/*
 * Carries one tag edit from request to report as a single coroutine, runFlow, which openTagEditor
 * wraps so that no exception gets out. The lists read, records and shown run parallel to tracks,
 * and toWrite holds indexes into them, so songs can be left out without losing their values. Each
 * wait may outlive the window, so the guarded context is tested again before it is used. Access to
 * sync goes through tagEditHooks(), and each hook is tested for being set before it is called. The
 * files change only inside runTagEdit, after the questions are answered and any wait for transfers
 * is over.
 */
#include "ui/library/tag_edit_flow.h"

#include <QPointer>
#include <QWidget>

#include "library/media_library.h"
#include "lyrics/lyrics_service.h"
#include "playback/player.h"
#include "widgets/app_scope.h"
#include "widgets/desk_text.h"
#include "tags/file_tag_writer.h"
#include "ui/library/tag_edit_dialog.h"
#include "ui/library/tag_edit_failed_dialog.h"
#include "ui/library/tag_edit_identity_dialog.h"

namespace orlun {

namespace {

// "Song.MP3" gives "mp3", and a path without a dot gives an empty string, which matches no entry
// of the editable list.
QString extensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

void snack(QWidget* context, const QString& text) {
    if (context && tagEditHooks().snack) tagEditHooks().snack(context, text);
}

// Asked anew at each step instead of being stored, because sync may start or stop while a dialog
// is open.
bool syncStarted() {
    const auto& h = tagEditHooks();
    return h.syncStarted && h.syncStarted();
}

// The read values with the record's view laid over them (record values win).
TagValues withRecord(TagValues read, const std::optional<RecordTags>& record) {
    // Cleared fields are removed before values are set, so a field found in both ends up with the
    // record's value. Without a record the file's values pass through unchanged.
    if (!record) return read;
    for (TagField f : record->cleared) read.remove(f);
    for (const auto& [field, value] : record->values) read.set(field, value);
    return read;
}

// Both parameters are held by value because the coroutine goes on after its caller has returned.
// The QPointer turns null when the widget is destroyed, which is how the checks after each wait
// notice it.
QCoro::Task<> runFlow(QPointer<QWidget> context, QList<Track> tracks) {
    const std::shared_ptr<FileTagWriter> writer = FileTagWriter::installed();
    if (!writer || tracks.isEmpty() || !context) co_return;
    for (const Track& t : tracks) {
        // One missing song refuses the whole edit, before any file is read.
        if (isMissingTrack(t)) {
            snack(context, dt(QStringLiteral("このパソコンに無い曲は編集できません"),
                              QStringLiteral("Songs that are not on this PC cannot be edited")));
            co_return;
        }
    }

    // Every read starts at once; each is awaited so that none outlives the flow unseen.
    std::vector<QCoro::Task<TagValues>> reading;
    reading.reserve(size_t(tracks.size()));
    for (const Track& t : tracks) reading.push_back(writer->read(t.path));
    std::vector<TagValues> read;
    bool failed = false;
    for (auto& task : reading) {
        try {
            TagValues values = co_await std::move(task);
            read.push_back(std::move(values));
        } catch (...) {
            // The loop goes on after a failure so that the remaining reads are still awaited. The
            // empty entry keeps read in step with tracks, and the flag ends the flow afterwards,
            // so a form with made-up blanks is not shown.
            failed = true;
            read.emplace_back();
        }
    }
    if (!context) co_return;
    if (failed) {
        snack(context, dt(QStringLiteral("曲の情報を読めませんでした"),
                          QStringLiteral("Could not read the song info")));
        co_return;
    }

    const TagEditHooks& hooks = tagEditHooks();
    std::vector<std::optional<RecordTags>> records;
    std::vector<TagValues> shown;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        std::optional<RecordTags> record;
        if (syncStarted() && hooks.recordTagsOf) record = hooks.recordTagsOf(tracks[i]);
        // The dialog gets a merged copy, while read keeps what the files hold: recordFixesOf below
        // needs the file values and the record's view separately.
        shown.push_back(withRecord(read[size_t(i)], record));
        records.push_back(std::move(record));
    }

    auto* dialog = new TagEditDialog(context, tracks, shown);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // Only a variant holding TagValues counts as Save; any other ending stops here. A saved but
    // empty map has nothing to write and stops as well.
    if (!context || !answer.canConvert<TagValues>()) co_return;
    const TagValues changes = answer.value<TagValues>();
    if (changes.empty()) co_return;

    QList<qsizetype> toWrite;
    int odd = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (changesSyncIdentity(tracks[i].path)) ++odd;
    }
    // Starts with every index and is thinned out below. With 5 songs of which 1 and 3 change
    // identity, skipOdd leaves 0, 2, 4, which still point at the right entries of read and
    // records.
    for (qsizetype i = 0; i < tracks.size(); ++i) toWrite.append(i);
    if (odd > 0) {
        // The question is asked even when sync is not started; peers only selects which
        // explanation it shows.
        const bool peers = syncStarted() && hooks.hasPeers && hooks.hasPeers();
        auto asking = confirmSyncIdentityChange(context, odd, peers, int(tracks.size()));
        const std::optional<IdentityPick> pick = co_await std::move(asking);
        if (!context || !pick) co_return;
        if (*pick == IdentityPick::skipOdd) {
            toWrite.removeIf([&tracks](qsizetype i) { return changesSyncIdentity(tracks[i].path); });
            if (toWrite.isEmpty()) co_return;
        }
    }
    QList<Track> writing;
    for (qsizetype i : toWrite) writing.append(tracks[i]);

    // Both hooks are needed: one to learn whether a song is busy, the other to wait. One busy song
    // holds back the whole edit, and the wait is given all songs to be written.
    if (syncStarted() && hooks.isTransferring && hooks.waitTransfersIdle) {
        const bool busy = std::any_of(writing.cbegin(), writing.cend(),
                                      [&hooks](const Track& t) { return hooks.isTransferring(t); });
        if (busy) {
            snack(context, dt(QStringLiteral("同期で送っている曲があるため、送り終わってから書き込みます"),
                              QStringLiteral("Some songs are being synced. Saving once they finish")));
            auto waiting = hooks.waitTransfersIdle(writing);
            co_await std::move(waiting);
            if (!context) co_return;
        }
    }

    TagEdit<Track> edit;
    edit.tracks = writing;
    edit.values = changes;
    // With two or more songs to write, recordFixesOf sees the change map as forBatch leaves it; a
    // single song keeps the full map.
    const TagValues reduced = writing.size() < 2 ? changes : forBatch(changes);
    for (qsizetype i : toWrite) {
        const auto& record = records[size_t(i)];
        // Songs the store does not know need no fixes. The others get an entry under their track
        // id only when the fix holds something, on top of the values shared by all songs.
        if (!record || !hooks.recordFixesOf) continue;
        TagValues fix = hooks.recordFixesOf(read[size_t(i)], *record, reduced);
        if (tracks.size() > 1) fix = forBatch(fix);
        if (!fix.empty()) edit.perTrack.insert(tracks[i].id, fix);
    }
    // All bindings must be made before runTagEdit, because edit is moved into it and is not usable
    // afterwards. The player and the sync hooks are optional and bound only when present.
    useWriter(edit, std::shared_ptr<const FileTagWriter>(writer));
    AppServices& services = AppScope::of(context);
    if (services.player) bindPlayer(edit, services.player);
    bindCaches(edit, services.library, services.lyrics);
    if (hooks.writeHooks) bindSyncHooks(edit, hooks.writeHooks);
    auto running = runTagEdit(std::move(edit));
    const TagEditResult<Track> result = co_await std::move(running);
    // The writing is finished by now, so a closed window loses only the report.
    if (!context) co_return;

    if (result.failures.empty()) {
        const int n = int(result.written.size());
        // No failure and no written song means there is nothing to tell, so no message appears.
        if (n == 0) co_return;
        snack(context, n == 1 ? dt(QStringLiteral("曲の情報を変更しました"),
                                   QStringLiteral("Song info updated"))
                              : dt(QStringLiteral("%1 曲の情報を変更しました").arg(n),
                                   QStringLiteral("Updated info for ") +
                                       enN(n, QStringLiteral("song"))));
        co_return;
    }
    // A single failure is enough to replace the snack with the dialog. Its closing is awaited, so
    // the task ends only once the report is gone.
    auto* report = new TagEditFailedDialog(context, result);
    report->open();
    auto closing = dialogResult(report);
    co_await std::move(closing);
}

}  // namespace

// The object is created on the first call and lives until the process ends, so the reference
// runFlow keeps across its waits stays valid and sees hooks set later.
TagEditHooks& tagEditHooks() {
    static TagEditHooks hooks;
    return hooks;
}

bool isEditableTagFile(const QString& path) {
    static const QStringList editable = {
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("m4a"),
        QStringLiteral("mp4"), QStringLiteral("m4b"),  QStringLiteral("wav")};
    return editable.contains(extensionOf(path));
}

bool canEditTagsOf(QWidget*, const QList<Track>&) {
    return FileTagWriter::installed() != nullptr;
}

// The raw pointer becomes a QPointer before the first wait, so the widget has to be alive only at
// the moment of the call.
QCoro::Task<> openTagEditor(QWidget* context, QList<Track> tracks) {
    try {
        auto flow = runFlow(QPointer<QWidget>(context), std::move(tracks));
        co_await std::move(flow);
    } catch (...) {
        // The flow reports what the user must know; nothing else reaches the caller.
    }
}

QCoro::Task<std::optional<IdentityPick>> confirmSyncIdentityChange(QWidget* context,
                                                                     int oddCount,
                                                                     bool hasPeers, int total) {
    QPointer<QWidget> alive(context);
    auto* dialog = new TagEditIdentityDialog(context, oddCount, hasPeers, total);
    dialog->open();
    auto ending = dialogResult(dialog);
    const QVariant answer = co_await std::move(ending);
    // Validity is tested, not the number, because IdentityPick::all is 0 and would look like no
    // answer. Cancel leaves the variant invalid and gives nullopt.
    if (!alive || !answer.isValid()) co_return std::nullopt;
    co_return IdentityPick(answer.toInt());
}

// The switch has no default, so compilers can warn when a new failure is left out. The value
// other, and one outside the enum, reach the general text at the end.
QString failureText(TagWriteFailure failure) {
    switch (failure) {
        case TagWriteFailure::readOnly:
            return dt(QStringLiteral("読み取り専用のファイルです"),
                      QStringLiteral("The file is read-only"));
        case TagWriteFailure::inUse:
            return dt(QStringLiteral("ほかのアプリで開かれています"),
                      QStringLiteral("The file is open in another app"));
        case TagWriteFailure::notFound:
            return dt(QStringLiteral("ファイルが見つかりません"),
                      QStringLiteral("The file was not found"));
        case TagWriteFailure::unsupported:
            return dt(QStringLiteral("この形式・この場所の曲は編集できません"),
                      QStringLiteral("Songs of this format or in this location cannot be edited"));
        case TagWriteFailure::audioChanged:
            return dt(QStringLiteral("この曲には書けませんでした（元のままです）"),
                      QStringLiteral("Could not write to this song (it was left unchanged)"));
        case TagWriteFailure::other:
            break;
    }
    return dt(QStringLiteral("書き込めませんでした"), QStringLiteral("Could not write"));
}

}  // namespace orlun
