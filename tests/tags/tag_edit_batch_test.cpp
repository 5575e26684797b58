// Tag edit batches: the order of the player release, the sync hooks and the writes; retries
// while a file is in use (in virtual time); cache clearing and one reload.

#include "core/clock.h"
#include "fingerprint/audio_fingerprint.h"
#include "support/wait_for.h"
#include "tags/file_replace.h"
#include "tags/file_tag_writer.h"
#include "tags/tag_edit.h"
#include "tags/tag_write_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace orlun {
namespace {

// Runs tag edits against a fake writer and fake hooks that append to one log, so the tests can
// check the exact order of calls as well as the results. A World holds that log, a manual clock
// and the scripted outcomes for each path, and makeEdit connects an edit's callbacks to it. The
// run helper starts the edit as a coroutine, then moves the clock or serves the Qt event loop
// until it ends. The last two tests swap in bound services and a real writer for some of the
// fakes.
struct Song {
    qint64 id = 0;
    QString path;
    bool operator==(const Song&) const = default;
};

// What a fake write does on each attempt for a path: nothing (success) or throw.
enum class Outcome { ok, inUse, readOnly, notFound, unexpected };

struct World {
    ManualClock clock;
    QStringList log;
    std::map<QString, std::vector<Outcome>> script;  // per path, one outcome per attempt
    std::vector<std::pair<QString, TagValues>> writes;
    bool refuse = false;      // beforeWrite answers false for id 2
    bool throwAfter = false;  // afterWrite and noteWritten throw
    // Elapsed virtual time, which puts the wait before a retry into the log, as in @400.
    QString now() const { return QString::number(clock.elapsedMs()); }
};

QCoro::Task<> fakeWrite(World* w, QString path, TagValues values) {
    w->writes.emplace_back(path, values);
    // Logged before the outcome is applied, so failed attempts show up in the log too.
    w->log << QStringLiteral("write %1 @%2").arg(path, w->now());
    auto& outcomes = w->script[path];
    // A path without a script succeeds. Otherwise each attempt uses up the first outcome, so inUse
    // followed by ok fails once and then works.
    const Outcome o = outcomes.empty() ? Outcome::ok : outcomes.front();
    if (!outcomes.empty()) outcomes.erase(outcomes.begin());
    // Busy and read-only files are raised as plain file system errors, so the batch has to work
    // out the reason from the error code. notFound already arrives as a TagWriteError with its
    // reason.
    const auto fs = [](int err) {
        return std::filesystem::filesystem_error("write", std::error_code(err, std::generic_category()));
    };
    switch (o) {
    case Outcome::ok: break;
    case Outcome::inUse: throw fs(EBUSY);
    case Outcome::readOnly: throw fs(EACCES);
    case Outcome::notFound: throw TagWriteError(TagWriteFailure::notFound);
    case Outcome::unexpected: throw std::runtime_error("surprise");
    }
    // This makes the function a coroutine, so the exceptions above are kept in the task and
    // surface when it is awaited.
    co_return;
}

QCoro::Task<> fakeRelease(World* w, QStringList paths, std::function<QCoro::Task<>()> action) {
    w->log << QStringLiteral("release %1").arg(paths.join(','));
    // An exception from the action is held back until resume has been logged and is then passed
    // on, so the log shows that the release ended even after an error.
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    w->log << QStringLiteral("resume");
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> fakeAfter(World* w, Song s) {
    w->log << QStringLiteral("after %1").arg(s.id);
    // Thrown after logging, so a test can still count the hooks that ran.
    if (w->throwAfter) throw std::runtime_error("after failed");
    co_return;
}

QCoro::Task<> fakeReload(World* w) {
    w->log << QStringLiteral("reload");
    co_return;
}

TagEdit<Song> makeEdit(World& w, QList<Song> songs, TagValues values) {
    TagEdit<Song> e;
    e.tracks = std::move(songs);
    e.values = std::move(values);
    e.clock = &w.clock;
    // The callbacks keep this pointer and run after makeEdit has returned, so the World must
    // outlive the edit.
    World* p = &w;
    e.write = [p](QString path, TagValues v) { return fakeWrite(p, std::move(path), std::move(v)); };
    e.releaseFiles = [p](QStringList paths, std::function<QCoro::Task<>()> action) {
        return fakeRelease(p, std::move(paths), std::move(action));
    };
    e.beforeWrite = [p](const Song& s, const TagValues&) {
        p->log << QStringLiteral("before %1").arg(s.id);
        // Refuses song 2 only, and only when the test asks for it, so song 1 shows that the rest
        // of the batch goes on.
        return !(p->refuse && s.id == 2);
    };
    e.afterWrite = [p](const Song& s, const TagValues&) { return fakeAfter(p, s); };
    e.noteWritten = [p](const Song& s) {
        p->log << QStringLiteral("note %1").arg(s.id);
        if (p->throwAfter) throw std::runtime_error("note failed");
    };
    e.onFailed = [p](const Song& s) { p->log << QStringLiteral("failed %1").arg(s.id); };
    e.reload = [p] { return fakeReload(p); };
    e.forgetArtwork = [p](qint64 id) { p->log << QStringLiteral("forgetArtwork %1").arg(id); };
    e.forgetLyrics = [p](qint64 id) { p->log << QStringLiteral("forgetLyrics %1").arg(id); };
    return e;
}

// Runs the edit to its end, moving the manual clock whenever the edit waits on it.
TagEditResult<Song> run(World& w, TagEdit<Song> edit) {
    bool done = false;
    std::optional<TagEditResult<Song>> result;
    std::exception_ptr error;
    // The state is passed as parameters and not captured, because a coroutine copies its
    // parameters into its own frame, while captures stay in the lambda object.
    auto driver = [](TagEdit<Song> e, bool* done, std::optional<TagEditResult<Song>>* result,
                     std::exception_ptr* error) -> QCoro::Task<> {
        // Any exception is stored so that done is still set; without that the loop below would
        // never end.
        try {
            auto running = runTagEdit(std::move(e));
            result->emplace(co_await std::move(running));
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    };
    auto task = driver(std::move(edit), &done, &result, &error);
    // Time moves only when the edit waits on a timer, and by exactly one retry delay, so the
    // logged times are exact multiples of it. Otherwise the loop blocks until a Qt event arrives,
    // such as the end of work in another thread.
    while (!done) {
        if (w.clock.pendingTimers() > 0)
            w.clock.advance(kTagEditRetryMs);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Raised again here, in ordinary code, so that a test can expect it with EXPECT_THROW.
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

const Song s1{1, QStringLiteral("/m/one.mp3")};
const Song s2{2, QStringLiteral("/m/two.flac")};
const Song s3{3, QStringLiteral("/m/three.m4a")};

TEST(TagEditBatch, SeveralSongsGetOnlyTheSharedFieldsInOrder) {
    World w;
    const TagValues values{{TagField::title, QStringLiteral("T")},
                           {TagField::artist, QStringLiteral("A")},
                           {TagField::trackNo, qint64(4)}};
    const auto result = run(w, makeEdit(w, {s1, s2}, values));
    EXPECT_EQ(result.written, (QList<Song>{s1, s2}));
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(w.writes.size(), 2u);
    // Title and track number belong to one song, so with two songs in the edit only the artist is
    // left to write.
    for (const auto& [path, v] : w.writes) EXPECT_EQ(v, (TagValues{{TagField::artist, QStringLiteral("A")}}));
    // The note hook runs right after each write, while the files are still released. The after
    // hooks wait until the player has resumed, and one reload closes the batch.
    EXPECT_EQ(w.log, (QStringList{"release /m/one.mp3,/m/two.flac", "before 1", "write /m/one.mp3 @0",
                                  "note 1", "before 2", "write /m/two.flac @0", "note 2", "resume",
                                  "after 1", "after 2", "reload"}));
}

TEST(TagEditBatch, PerSongFieldsGoUnderTheEditsValues) {
    World w;
    auto edit = makeEdit(w, {s1}, TagValues{{TagField::year, qint64(2001)}, {TagField::album, QStringLiteral("Al")}});
    // The year is set in both places, and the edit's 2001 wins over the song's 1999. The genre
    // exists only here and is added.
    edit.perTrack.insert(s1.id, TagValues{{TagField::year, qint64(1999)}, {TagField::genre, QStringLiteral("G")}});
    // Values for a song that is not among the edit's tracks have no effect.
    edit.perTrack.insert(s2.id, TagValues{{TagField::composer, QStringLiteral("not in the edit")}});
    run(w, std::move(edit));
    ASSERT_EQ(w.writes.size(), 1u);
    EXPECT_EQ(w.writes[0].second, (TagValues{{TagField::year, qint64(2001)},
                                             {TagField::genre, QStringLiteral("G")},
                                             {TagField::album, QStringLiteral("Al")}}));

    // perTrack alone never causes a write.
    World idle;
    auto only = makeEdit(idle, {s1}, TagValues{});
    only.perTrack.insert(s1.id, TagValues{{TagField::genre, QStringLiteral("G")}});
    const auto none = run(idle, std::move(only));
    EXPECT_TRUE(none.written.isEmpty());
    EXPECT_TRUE(none.failures.empty());
    // An empty log means that not even the player release took place.
    EXPECT_TRUE(idle.log.isEmpty());
}

TEST(TagEditBatch, FilesInUseAreRetriedTwiceAfter400ms) {
    World w;
    // One attempt and two retries make three, so a third inUse turns into a failure, while the
    // other song recovers on its second attempt.
    w.script[s1.path] = {Outcome::inUse, Outcome::inUse, Outcome::inUse};
    w.script[s2.path] = {Outcome::inUse, Outcome::ok};
    const auto result = run(w, makeEdit(w, {s1, s2}, TagValues{{TagField::genre, QStringLiteral("G")}}));
    EXPECT_EQ(result.written, (QList<Song>{s2}));
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0], std::make_pair(s1, TagWriteFailure::inUse));
    // Songs are handled one after another: the first uses up 800 ms with attempts at 0, 400 and
    // 800, so the second starts at 800 and succeeds at 1200. The before hook runs once per song,
    // not once per attempt.
    EXPECT_EQ(w.log, (QStringList{"release /m/one.mp3,/m/two.flac", "before 1",
                                  "write /m/one.mp3 @0", "write /m/one.mp3 @400",
                                  "write /m/one.mp3 @800", "failed 1", "before 2",
                                  "write /m/two.flac @800", "write /m/two.flac @1200", "note 2",
                                  "resume", "after 2", "reload"}));
}

TEST(TagEditBatch, FailuresAreClassifiedAndNothingIsReloaded) {
    World w;
    w.script[s1.path] = {Outcome::readOnly};
    w.script[s2.path] = {Outcome::notFound};
    w.script[s3.path] = {Outcome::unexpected};
    const auto result = run(w, makeEdit(w, {s1, s2, s3}, TagValues{{TagField::art, QByteArray("x")}}));
    EXPECT_TRUE(result.written.isEmpty());
    // The permission error becomes readOnly, the TagWriteError keeps its own reason, and an
    // exception of no known kind becomes other.
    EXPECT_EQ(result.failures, (std::vector<std::pair<Song, TagWriteFailure>>{
                                   {s1, TagWriteFailure::readOnly},
                                   {s2, TagWriteFailure::notFound},
                                   {s3, TagWriteFailure::other}}));
    // Each file is tried once, because only a file in use is worth a retry. The player is still
    // released and resumed, but without a written song there is no after hook and no reload.
    EXPECT_EQ(w.log, (QStringList{"release /m/one.mp3,/m/two.flac,/m/three.m4a", "before 1",
                                  "write /m/one.mp3 @0", "failed 1", "before 2",
                                  "write /m/two.flac @0", "failed 2", "before 3",
                                  "write /m/three.m4a @0", "failed 3", "resume"}));
}

TEST(TagEditBatch, RefusedSongFailsWithoutWriteOrFailureHook) {
    World w;
    w.refuse = true;
    const auto result = run(w, makeEdit(w, {s1, s2}, TagValues{{TagField::genre, QStringLiteral("G")}}));
    EXPECT_EQ(result.written, (QList<Song>{s1}));
    EXPECT_EQ(result.failures, (std::vector<std::pair<Song, TagWriteFailure>>{{s2, TagWriteFailure::other}}));
    EXPECT_FALSE(w.log.contains("failed 2"));
    // The clock does not move in this test, so an unwanted write would be logged at @0.
    EXPECT_FALSE(w.log.contains("write /m/two.flac @0"));
}

TEST(TagEditBatch, CoverAndLyricsChangesClearTheirCaches) {
    World w;
    w.throwAfter = true;  // hook failures after a write are swallowed
    // The empty picture is still a value for art. Its presence in the edit clears the artwork
    // cache, whatever it contains.
    const auto result = run(w, makeEdit(w, {s1, s2}, TagValues{{TagField::art, QByteArray()}}));
    EXPECT_EQ(result.written.size(), 2);
    EXPECT_EQ(w.log.filter("forgetArtwork"), (QStringList{"forgetArtwork 1", "forgetArtwork 2"}));
    EXPECT_TRUE(w.log.filter("forgetLyrics").isEmpty());
    EXPECT_EQ(w.log.filter("reload").size(), 1);
    // Both after hooks ran, although the first one threw.
    EXPECT_EQ(w.log.filter("after").size(), 2);

    World one;
    run(one, makeEdit(one, {s3}, TagValues{{TagField::lyrics, QStringLiteral("la")}}));
    // The filter would also match forgetArtwork, so this shows that a lyrics change clears the
    // lyrics cache and nothing else.
    EXPECT_EQ(one.log.filter("forget"), (QStringList{"forgetLyrics 3"}));
}

TEST(TagEditBatch, EmptyEditOrNoSongsDoesNothing) {
    World w;
    EXPECT_TRUE(run(w, makeEdit(w, {s1}, TagValues{})).written.isEmpty());
    EXPECT_TRUE(run(w, makeEdit(w, {}, TagValues{{TagField::genre, QStringLiteral("G")}})).written.isEmpty());
    // Two songs whose only change is per-song: the batch drops it.
    EXPECT_TRUE(run(w, makeEdit(w, {s1, s2}, TagValues{{TagField::title, QStringLiteral("T")}})).written.isEmpty());
    // All three runs share one World, so this single check covers them together.
    EXPECT_TRUE(w.log.isEmpty()) << w.log.join('|').toStdString();
}

TEST(TagEditBatch, ErrorOfBeforeWriteIsPassedOnAfterTheRelease) {
    World w;
    auto edit = makeEdit(w, {s1}, TagValues{{TagField::genre, QStringLiteral("G")}});
    // Throwing differs from returning false: it ends the whole batch instead of failing one song.
    edit.beforeWrite = [](const Song&, const TagValues&) -> bool { throw std::logic_error("sync broke"); };
    EXPECT_THROW(run(w, std::move(edit)), std::logic_error);
    // The release was ended properly, but there is no write, no failure hook and no reload.
    EXPECT_EQ(w.log, (QStringList{"release /m/one.mp3", "resume"}));
}

// Services shaped like the player, the sync base, the media library and the lyrics service.
struct FakeServices : TagWriteSyncHooks<Song> {
    QStringList log;

    // The body ends without a value, so it fits only T = void. Unlike fakeRelease, it logs no
    // resume when the action throws.
    template <typename T>
    QCoro::Task<T> withFilesReleased(QStringList paths, std::function<QCoro::Task<T>()> action) {
        log << QStringLiteral("release %1").arg(paths.size());
        auto running = action();
        co_await std::move(running);
        log << QStringLiteral("resume");
    }
    bool beforeTagWrite(const Song& s, const TagValues&) override {
        log << QStringLiteral("beforeTagWrite %1").arg(s.id);
        return true;
    }
    void noteWritten(const Song& s) override { log << QStringLiteral("noteWritten %1").arg(s.id); }
    void tagWriteFailed(const Song& s) override { log << QStringLiteral("tagWriteFailed %1").arg(s.id); }
    QCoro::Task<> afterTagWrite(const Song& s, const TagValues&) override {
        log << QStringLiteral("afterTagWrite %1").arg(s.id);
        co_return;
    }
    QCoro::Task<> reload() {
        log << QStringLiteral("reload");
        co_return;
    }
    void forgetArtwork(qint64 id) { log << QStringLiteral("forgetArtwork %1").arg(id); }
    void forget(qint64 id) { log << QStringLiteral("forget %1").arg(id); }
};

TEST(TagEditBatch, BindersWireEveryService) {
    World w;
    w.script[s1.path] = {Outcome::readOnly};
    FakeServices services;
    TagEdit<Song> edit = makeEdit(w, {s1, s2}, TagValues{{TagField::art, QByteArray("c")},
                                                         {TagField::genre, QStringLiteral("G")}});
    // The binders replace the callbacks for the release, the hooks and the caches. The write is
    // still fakeWrite, so the script in the World keeps deciding the outcomes.
    bindPlayer(edit, &services);
    bindSyncHooks(edit, static_cast<TagWriteSyncHooks<Song>*>(&services));
    // One object plays both the media library and the lyrics service. The edit changes no lyrics,
    // so its forget must not appear in the log.
    bindCaches(edit, &services, &services);
    const auto result = run(w, std::move(edit));
    EXPECT_EQ(result.written, (QList<Song>{s2}));
    // The cached cover is dropped before the reload, so reloaded songs cannot pick up the old
    // picture from the cache.
    EXPECT_EQ(services.log, (QStringList{"release 2", "beforeTagWrite 1", "tagWriteFailed 1",
                                         "beforeTagWrite 2", "noteWritten 2", "resume",
                                         "afterTagWrite 2", "forgetArtwork 2", "reload"}));
}

TEST(TagEditBatch, RealFilesThroughTheTagFileService) {
    test::useBuiltTagLibrary();
    test::Scratch scratch;
    const Song a{10, scratch.copy(QStringLiteral("vbr-xing.mp3"), QStringLiteral("a.mp3"))};
    const Song b{11, scratch.copy(QStringLiteral("tone.flac"), QStringLiteral("b.flac"))};
    const Song missing{12, scratch.path("gone.m4a")};
    // Taken before the edit, to show afterwards that rewriting the tags left the audio data as it
    // was.
    const QString audioA = hashTrackFileSync(a.path).audioHash;
    World w;
    // The missing file stands in the middle, so the success of the last song shows that the batch
    // goes on after a failure.
    auto edit = makeEdit(w, {a, missing, b},
                         TagValues{{TagField::title, QStringLiteral("ignored")},
                                   {TagField::albumArtist, QStringLiteral(u"バンド")}});
    useWriter(edit, std::make_shared<const FileTagWriter>(replaceKeepingAttributes));
    const auto result = run(w, std::move(edit));
    EXPECT_EQ(result.written, (QList<Song>{a, b}));
    EXPECT_EQ(result.failures, (std::vector<std::pair<Song, TagWriteFailure>>{{missing, TagWriteFailure::notFound}}));
    for (const Song& s : {a, b}) {
        const TagValues back = test::waitFor(FileTagWriter(replaceKeepingAttributes).read(s.path));
        EXPECT_EQ(*back.find(TagField::albumArtist), TagValue(QStringLiteral(u"バンド")));
        // With three songs in the edit the title is left out, so each file keeps its old one. Both
        // sample files need a title for this, since the found value is dereferenced.
        EXPECT_NE(*back.find(TagField::title), TagValue(QStringLiteral("ignored")));
    }
    EXPECT_EQ(hashTrackFileSync(a.path).audioHash, audioA);
    EXPECT_EQ(w.log.filter("reload").size(), 1);
    // No work file may be left beside the songs, neither from the two writes nor from the failed
    // one.
    EXPECT_TRUE(scratch.workFiles().isEmpty());
}

}  // namespace
}  // namespace orlun
