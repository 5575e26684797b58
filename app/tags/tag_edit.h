#pragma once
// Tag edit batches: one edit applied to one or more songs. The player lets go of the
// songs' files, each song is written in turn through the tag file service (a short retry
// while a file is in use), the sync side is told before and after each write, caches that
// hold the old artwork and lyrics are cleared, and the media library reloads once.
//
// The tags area sits below the library, the player and sync, so a batch reaches them only
// through the hooks of TagEdit, which the caller fills (the composition root or the tag
// edit dialog): useWriter with the tag file service, bindPlayer with the player's
// withFilesReleased, bindSyncHooks with the sync base, bindCaches with the media library
// (reload, forgetArtwork) and the lyrics service (forget).
//
// Thread: main thread. Every hook closure is kept alive by the edit until it ends.

#include "core/clock.h"
#include "tags/file_tag_writer.h"
#include "tags/tag_values.h"
#include "tags/tag_write_error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace orlun {

// A song is tried at most this many times while its file is in use, waiting between tries.
inline constexpr int kTagEditAttempts = 3;
inline constexpr qint64 kTagEditRetryMs = 400;

// The edit without title, trackNo and lyrics (fields that must stay per song).
TagValues forBatch(const TagValues& values);

// All thirteen fields, in declaration order: the first map's value (null when it has none)
// when every other map's value equals it by tagValuesEqual, else kMixed. An empty list
// gives an empty map.
TagValues mergeValues(const std::vector<TagValues>& maps);

// Bytes by content, texts after trimming white space, anything else by ordinary equality;
// an absent value (nullptr) equals null.
bool tagValuesEqual(const TagValue* a, const TagValue* b);

// The extension (after the last "." of the path, lower-cased) is editable but not
// fingerprinted: ogg, oga, opus, wav. Editing such a file changes the identity under which
// sync knows it.
bool changesSyncIdentity(const QString& path);

// Songs written, in the order they were written, and songs that failed, in the order the
// failures happened. A song is in one of them, or in neither when the edit was empty.
template <typename Song>
struct TagEditResult {
    QList<Song> written;
    std::vector<std::pair<Song, TagWriteFailure>> failures;
};

// One edit. Song is any value type with `qint64 id` and `QString path` (the library's
// Track). Hooks left empty are skipped (beforeWrite then counts as true).
template <typename Song>
struct TagEdit {
    QList<Song> tracks;                   // written in this order
    TagValues values;                     // the changed fields and their new values
    QHash<qint64, TagValues> perTrack;    // further fields for single songs, by song id

    // The tag file service's write (FileTagWriter::write). Required.
    std::function<QCoro::Task<>(QString path, TagValues values)> write;
    // Runs the action with the songs' files released (Player::withFilesReleased).
    std::function<QCoro::Task<>(QStringList paths, std::function<QCoro::Task<>()> action)>
        releaseFiles;
    // Sync hooks (the sync base's beforeTagWrite, afterTagWrite, noteWritten,
    // tagWriteFailed).
    std::function<bool(const Song&, const TagValues&)> beforeWrite;
    std::function<QCoro::Task<>(const Song&, const TagValues&)> afterWrite;
    std::function<void(const Song&)> noteWritten;
    std::function<void(const Song&)> onFailed;
    // The media library's reload, its artwork cache and the lyrics cache.
    std::function<QCoro::Task<>()> reload;
    std::function<void(qint64 trackId)> forgetArtwork;
    std::function<void(qint64 trackId)> forgetLyrics;

    Clock* clock = &Clock::system();  // times the waits between tries
};

// Fills `write` from the tag file service.
template <typename Song>
void useWriter(TagEdit<Song>& edit, std::shared_ptr<const FileTagWriter> writer) {
    edit.write = [writer](QString path, TagValues values) {
        return writer->write(std::move(path), std::move(values));
    };
}

// What a batch tells the sync side (the desktop sync base implements it). Main thread.
template <typename Song>
class TagWriteSyncHooks {
public:
    virtual ~TagWriteSyncHooks() = default;
    // Before each song's write; false refuses the write (the song fails with `other`).
    virtual bool beforeTagWrite(const Song& song, const TagValues& values) = 0;
    // Right after each successful write.
    virtual void noteWritten(const Song& song) = 0;
    // When a song's write has finally failed.
    virtual void tagWriteFailed(const Song& song) = 0;
    // Once per written song, after the player has taken the files up again.
    virtual QCoro::Task<> afterTagWrite(const Song& song, const TagValues& values) = 0;
};

// Fills the four sync hooks from an object with beforeTagWrite(song, values) → bool,
// afterTagWrite(song, values) → task, noteWritten(song) and tagWriteFailed(song) (a
// TagWriteSyncHooks, or anything shaped like one). The object must outlive the edit.
template <typename Song, typename Sync>
void bindSyncHooks(TagEdit<Song>& edit, Sync* sync) {
    edit.beforeWrite = [sync](const Song& s, const TagValues& v) -> bool {
        return sync->beforeTagWrite(s, v);
    };
    edit.afterWrite = [sync](const Song& s, const TagValues& v) -> QCoro::Task<> {
        return sync->afterTagWrite(s, v);
    };
    edit.noteWritten = [sync](const Song& s) { sync->noteWritten(s); };
    edit.onFailed = [sync](const Song& s) { sync->tagWriteFailed(s); };
}

// Fills releaseFiles from a player with withFilesReleased<T>(paths, action).
template <typename Song, typename Player>
void bindPlayer(TagEdit<Song>& edit, Player* player) {
    edit.releaseFiles = [player](QStringList paths, std::function<QCoro::Task<>()> action) {
        return player->template withFilesReleased<void>(std::move(paths), std::move(action));
    };
}

// Fills reload and forgetArtwork from the media library, forgetLyrics from the lyrics
// service (either may be null).
template <typename Song, typename Library, typename Lyrics>
void bindCaches(TagEdit<Song>& edit, Library* library, Lyrics* lyrics) {
    if (library) {
        edit.reload = [library]() -> QCoro::Task<> { return library->reload(); };
        edit.forgetArtwork = [library](qint64 id) { library->forgetArtwork(id); };
    }
    if (lyrics) edit.forgetLyrics = [lyrics](qint64 id) { lyrics->forget(id); };
}

namespace detail {

template <typename Song>
struct TagEditRun {
    TagEdit<Song> edit;
    TagEditResult<Song> result;
};

// The song's own map: its perTrack fields with the edit's values over them.
TagValues songValues(const TagValues& values, const TagValues* perTrack);

template <typename Song>
QCoro::Task<> writeSongs(std::shared_ptr<TagEditRun<Song>> run) {
    TagEdit<Song>& e = run->edit;
    for (const Song& song : e.tracks) {
        const auto per = e.perTrack.constFind(qint64(song.id));
        const TagValues map =
            songValues(e.values, per == e.perTrack.cend() ? nullptr : &per.value());
        if (e.beforeWrite && !e.beforeWrite(song, e.values)) {
            run->result.failures.emplace_back(song, TagWriteFailure::other);
            continue;
        }
        for (int attempt = 1;; ++attempt) {
            std::optional<TagWriteFailure> failure;
            try {
                // The call is a statement of its own: no temporaries inside the co_await.
                auto writing = e.write(song.path, map);
                co_await std::move(writing);
            } catch (...) {
                failure = asTagWriteError(std::current_exception()).failure();
            }
            if (!failure) {
                run->result.written.push_back(song);
                if (e.noteWritten) {
                    try {
                        e.noteWritten(song);
                    } catch (...) {
                    }
                }
                break;
            }
            if (*failure == TagWriteFailure::inUse && attempt < kTagEditAttempts) {
                auto waiting = sleepFor(*e.clock, kTagEditRetryMs);
                co_await std::move(waiting);
                continue;
            }
            run->result.failures.emplace_back(song, *failure);
            if (e.onFailed) e.onFailed(song);
            break;
        }
    }
}

}  // namespace detail

// Applies the edit. Per-song failures end in the result, never as a throw; an error of
// beforeWrite (other than its refusal), onFailed, releaseFiles or reload is passed on.
template <typename Song>
QCoro::Task<TagEditResult<Song>> runTagEdit(TagEdit<Song> edit) {
    if (edit.tracks.size() > 1) edit.values = forBatch(edit.values);
    if (edit.values.empty() || edit.tracks.isEmpty()) co_return TagEditResult<Song>{};

    auto run = std::make_shared<detail::TagEditRun<Song>>();
    run->edit = std::move(edit);
    TagEdit<Song>& e = run->edit;

    QStringList paths;
    for (const Song& song : e.tracks) paths.append(song.path);
    std::function<QCoro::Task<>()> action = [run] { return detail::writeSongs<Song>(run); };
    auto writing = e.releaseFiles ? e.releaseFiles(paths, action) : action();
    co_await std::move(writing);

    const QList<Song> written = run->result.written;
    if (e.afterWrite) {
        for (const Song& song : written) {
            try {
                auto after = e.afterWrite(song, e.values);
                co_await std::move(after);
            } catch (...) {
            }
        }
    }
    const bool artChanged = e.values.contains(TagField::art);
    const bool lyricsChanged = e.values.contains(TagField::lyrics);
    for (const Song& song : written) {
        if (artChanged && e.forgetArtwork) e.forgetArtwork(qint64(song.id));
        if (lyricsChanged && e.forgetLyrics) e.forgetLyrics(qint64(song.id));
    }
    if (!written.isEmpty() && e.reload) {
        auto reloading = e.reload();
        co_await std::move(reloading);
    }
    co_return run->result;
}

}  // namespace orlun
