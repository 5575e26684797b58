// The sync base's bookkeeping of tag edits, lyrics and plays on a started desktop with real
// song files and the real tag writer.

#include "base_fixture.h"
#include "sync/base/library_indexer.h"
#include "core/path_key.h"
#include "fingerprint/audio_fingerprint.h"
#include "library/media_library.h"
#include "library/track_map.h"
#include "sync/base/file_tags.h"
#include "sync/base/sync_tag_write_hooks.h"
#include "sync/store/sync_store.h"
#include "sync/transfer/file_library.h"
#include "sync/transfer/local_file_record.h"
#include "tags/file_replace.h"
#include "tags/native_tag_library.h"
#include "tags/tag_write_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orlun {
namespace {

using test::Desk;
using Names = std::set<QString>;

// Two different recordings: one for received copies, one for the user's own files.
const QString kSong = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/vbr-xing.mp3");
const QString kOwnSong = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/cbr-noheader.mp3");

Track trackOf(const QString& path, qint64 id = 1) {
    Track t;
    t.id = id;
    t.path = path;
    t.duration = std::chrono::milliseconds(2000);
    return t;
}

// Each test gets its own started desk in a temporary folder. Time moves only when a test advances
// the clock, so holds and delays can be checked to the millisecond.
class Bookkeeping : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The path is shared by the whole process and has to be set before the first test writes
        // or reads tags.
        native::NativeTagLibrary::setSharedPath(QStringLiteral(ORLUN_TAGS_LIBRARY));
    }
    void SetUp() override { desk.start(); }

    SyncBase& base() { return *desk.base; }
    SyncStore& store() { return base().stack().store(); }
    FileLibrary& files() { return base().stack().files(); }

    // A copy of the fixture song at `path` with these tags.
    QString songAt(const QString& path, const TagValues& tags, const QString& source = kSong) {
        // QFile::copy neither creates folders nor overwrites a file, hence the mkpath and the
        // remove; FailedAdoptionTakesTheEditMarkAway copies to the same path once per case. The
        // copy also takes over the fixture's permissions, so a read-only source tree would block
        // the tag write without the call that sets them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        writeTagValuesSync(path, tags, replaceKeepingAttributes);
        return path;
    }
    // The song as indexing records it: a store track from the file's hashes and tags.
    QString record(const QString& path) {
        const TrackHashes h = hashTrackFileSync(path);
        sync::TrackInfo info;
        info.audioHash = h.audioHash;
        info.fileHash = h.fileHash;
        info.size = h.size;
        info.format = h.format;
        const TagValues tags = readTagValuesSync(path, false);
        // std::get throws when the tag holds another type, such as a number or the empty value, so
        // title and artist must be text when present. Missing ones leave `info` as it was.
        if (const auto* t = tags.find(TagField::title)) info.title = std::get<QString>(*t);
        if (const auto* a = tags.find(TagField::artist)) info.artist = std::get<QString>(*a);
        info = withFileTags(info, tags);
        return store().songs().addTrack(info);
    }
    // Does by hand what makes a file the user's own: a store track, an entry in the path index and
    // a registration with the file library. The path is fixed, so a test can have one own song,
    // and the tests build the same path again to reach it.
    QString ownSong(const TagValues& tags) {
        const QString path = songAt(desk.dir.filePath(QStringLiteral("Music/own.mp3")), tags, kOwnSong);
        const QString id = record(path);
        base().library().indexer().pathIndex[pathKey(path)] = id;
        files().registerOwned(id, path, hashTrackFileSync(path).fileHash, QFileInfo(path).size());
        return id;
    }
    // A copy received from another device in the receive folder.
    std::pair<QString, QString> receivedSong(const TagValues& tags) {
        const QString path = songAt(base().stack().receiveDir + QStringLiteral("/Band/Song.mp3"), tags);
        const QString id = record(path);
        // The final `false` is what makes this a received copy; a case of
        // FailedAdoptionTakesTheEditMarkAway saves `true` to undo that. There is no path index
        // entry, so the song is known only through this record.
        files()._save(id, LocalFileRecord{path, hashTrackFileSync(path).fileHash, QFileInfo(path).size(), false});
        return {id, path};
    }
    // Looks at the key in the store itself, which the tests use for received copies; the hold on
    // an own file is checked with isEditing() instead.
    bool marked(const QString& id) { return store().localGet(QStringLiteral("editing.") + id).has_value(); }

    // Declared before the desk so that it is destroyed after it: the desk's destructor still stops
    // a base that holds a pointer to this clock.
    ManualClock clock;
    Desk desk{clock};
};

// There is no year here, so one edit can change a field (title), clear one (genre) and add one
// (year).
const TagValues kBefore{{TagField::title, QStringLiteral("Old")},
                        {TagField::artist, QStringLiteral("Band")},
                        {TagField::genre, QStringLiteral("Rock")}};

// The base is built but not started. A tag write must still be allowed to go ahead, leaving no
// note, and a play is dropped without a count.
TEST(BookkeepingBeforeStart, HooksAnswerNeutrally) {
    ManualClock clock;
    Desk desk(clock);
    const Track t = trackOf(QStringLiteral("/music/a.mp3"));
    EXPECT_TRUE(desk.base->bookkeeping().beforeTagWrite(t, TagValues{{TagField::title, QStringLiteral("x")}}));
    EXPECT_TRUE(desk.base->bookkeeping().tagEditNotes.empty());
    desk.base->bookkeeping().recordPlay(t);
    EXPECT_EQ(desk.base->bookkeeping().playCountOf(t), 0);
    EXPECT_EQ(desk.base->selections().syncIdOf(t), std::nullopt);
    // Such a path carries the sync id after its prefix, so the answer needs neither the index nor
    // a started base.
    EXPECT_EQ(desk.base->selections().syncIdOf(trackOf(QStringLiteral("orlun-missing:abc"))),
              QStringLiteral("abc"));
    EXPECT_EQ(desk.base->bookkeeping().lyricsPathFor(t.path), std::nullopt);
}

TEST_F(Bookkeeping, OwnFileEditReachesTheStoreWithItsFields) {
    const QString id = ownSong(kBefore);
    const QString path = desk.dir.filePath(QStringLiteral("Music/own.mp3"));
    const Track song = trackOf(path);
    // Must be read before the write changes the file. addTrack gets it further down together with
    // the new hash and has to answer the same id, so that the edit updates the song instead of
    // adding a second one.
    const QString before = *store().songs().track(id)->fileHash();
    // std::monostate stands for a field that is cleared. The lyrics are written to the file too
    // but do not show up in the note's field names below.
    const TagValues edit{{TagField::title, QStringLiteral("New")},
                         {TagField::genre, std::monostate{}},
                         {TagField::year, qint64(2020)},
                         {TagField::lyrics, QStringLiteral("la")}};

    // The order is fixed: this call leaves the note and the hold, then the file is written, then
    // noteWritten() records the size and time of the finished file. Recording them before the
    // write would describe the old file, and the later read could not match.
    ASSERT_TRUE(base().bookkeeping().beforeTagWrite(song, edit));
    EXPECT_TRUE(files().isEditing(id)) << "transfers of the song wait for the write";
    writeTagValuesSync(path, edit, replaceKeepingAttributes);
    base().bookkeeping().noteWritten(song);
    test::waitFor(base().bookkeeping().afterTagWrite(song, edit));  // own files are left to indexing

    // Indexing reads the file again: the note matches the file and is taken.
    const QFileInfo file(path);
    const qint64 mtime = file.lastModified().toMSecsSinceEpoch();
    // A size off by one byte is refused and leaves the note in place, which is why the next call
    // can still take it. Taking it removes it.
    EXPECT_FALSE(base().bookkeeping().takeTagEditNote(pathKey(path), file.size() + 1, mtime));
    const auto description = base().bookkeeping().takeTagEditNote(pathKey(path), file.size(), mtime);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->edited, (Names{"title", "year"}));
    EXPECT_EQ(description->cleared, (Names{"genre"}));
    EXPECT_TRUE(base().bookkeeping().tagEditNotes.empty());

    // From here the test plays the indexer: it hashes the changed file, reads its tags in a worker
    // and merges them with the taken description.
    const TrackHashes h = hashTrackFileSync(path);
    sync::TrackInfo info;
    info.audioHash = h.audioHash;
    info.fileHash = h.fileHash;
    info.size = h.size;
    info.format = h.format;
    info.title = QStringLiteral("New");
    info.artist = QStringLiteral("Band");
    const auto tags = test::waitFor(hashAndTagsInWorker(path)).tags;
    ASSERT_TRUE(tags);
    EXPECT_EQ(store().songs().addTrack(withFileTags(info, tags, description), before), id);

    const auto track = store().songs().track(id);
    EXPECT_EQ(track->title(), QStringLiteral("New"));
    EXPECT_EQ(track->artist(), QStringLiteral("Band"));
    EXPECT_EQ(track->fields.value("year", Json()), Json(2020));
    EXPECT_TRUE(track->fields.value("genre", Json()).is_null());
    // value() answers null both for a missing field and for one stored as null, so the check above
    // cannot tell them apart. This one shows that the clearing itself was recorded.
    EXPECT_EQ(StoreSongs::clearedTagsOfFields(track->fields), (Names{"genre"}));
    EXPECT_EQ(track->fileHash(), h.fileHash);
    EXPECT_TRUE(track->versionEdited());

    // The hold on transfers ends 180 s after the edit began.
    EXPECT_TRUE(files().isEditing(id));
    // Taking the note did not lift the hold. The clock has stood still since beforeTagWrite(), so
    // this step lands exactly on the end of the 180 s, which already counts as over.
    clock.advance(180'000);
    EXPECT_FALSE(files().isEditing(id));
}

TEST_F(Bookkeeping, NotesOfOwnFilesAreReplacedCancelledAndKeptUntilTheyMatch) {
    const QString id = ownSong(kBefore);
    const QString path = desk.dir.filePath(QStringLiteral("Music/own.mp3"));
    const Track song = trackOf(path);
    const QString key = pathKey(path);

    base().bookkeeping().noteTagEdit(song, TagValues{{TagField::title, QStringLiteral("A")}});
    EXPECT_TRUE(files().isEditing(id));
    // A second edit replaces the first note; its hold starts anew.
    clock.advance(100'000);
    // The new note is not merged with the old one: the title of the first edit is gone from
    // `edited` afterwards.
    base().bookkeeping().noteTagEdit(song, TagValues{{TagField::artist, std::monostate{}}});
    ASSERT_EQ(base().bookkeeping().tagEditNotes.size(), 1u);
    EXPECT_EQ(base().bookkeeping().tagEditNotes.at(key).cleared, (Names{"artist"}));
    EXPECT_TRUE(base().bookkeeping().tagEditNotes.at(key).edited.empty());
    // 200 s have now passed since the first edit, whose hold would have ended at 180 s; the second
    // began at 100 s and runs to 280 s.
    clock.advance(100'000);
    EXPECT_TRUE(files().isEditing(id)) << "the first note's timer went with it";

    // A write that failed for good ends the note and the hold.
    base().bookkeeping().tagWriteFailed(song);
    EXPECT_TRUE(base().bookkeeping().tagEditNotes.empty());
    EXPECT_FALSE(files().isEditing(id));

    // A note whose size or time does not match the file stays for a later read; after
    // 180 s the hold ends but the note is kept.
    base().bookkeeping().noteTagEdit(song, TagValues{{TagField::title, QStringLiteral("B")}});
    base().bookkeeping().noteWritten(song);
    // A reference into the map, good only while the entry stays. The take below does not match and
    // so does not remove it.
    const auto& note = base().bookkeeping().tagEditNotes.at(key);
    ASSERT_TRUE(note.size && note.mtime);
    // One millisecond of difference is enough to refuse: size and time must both be equal.
    EXPECT_FALSE(base().bookkeeping().takeTagEditNote(key, *note.size, *note.mtime - 1));
    clock.advance(180'000);
    EXPECT_FALSE(files().isEditing(id));
    EXPECT_EQ(base().bookkeeping().tagEditNotes.count(key), 1u);
    // A file outside the index gets a note without hold.
    const Track other = trackOf(desk.dir.filePath(QStringLiteral("Music/other.mp3")), 2);
    // The file does not even exist. Noting an edit needs only the path, and the empty `ownedId`
    // says there is no song to hold.
    base().bookkeeping().noteTagEdit(other, TagValues{{TagField::title, QStringLiteral("C")}});
    EXPECT_FALSE(base().bookkeeping().tagEditNotes.at(pathKey(other.path)).ownedId);
    // Stopping forgets every note.
    desk.stop();
    // The desk's destructor stops the base once more after this, so stop() has to bear a second
    // call.
    EXPECT_TRUE(base().bookkeeping().tagEditNotes.empty());
}

// Unlike an own file, a received copy is not left to indexing: beforeTagWrite() marks it, and
// afterTagWrite() takes the changed file into the store and then lifts the mark.
TEST_F(Bookkeeping, EditedReceivedCopyBecomesTheSongsNewVersion) {
    const auto [id, path] = receivedSong(kBefore);
    const Track song = trackOf(path);
    const TagValues edit{{TagField::title, QStringLiteral("Renamed")}, {TagField::genre, std::monostate{}}};
    int notes = 0;
    QObject::connect(&base(), &SyncBase::changed, [&] { ++notes; });

    ASSERT_TRUE(base().bookkeeping().beforeTagWrite(song, edit));
    EXPECT_TRUE(marked(id));
    EXPECT_TRUE(base().bookkeeping().tagEditNotes.empty()) << "received copies get no note";
    writeTagValuesSync(path, edit, replaceKeepingAttributes);
    base().bookkeeping().noteWritten(song);
    test::waitFor(base().bookkeeping().afterTagWrite(song, edit));

    EXPECT_FALSE(marked(id));
    EXPECT_TRUE(base().bookkeeping().editCopies.empty());
    const auto track = store().songs().track(id);
    EXPECT_EQ(track->title(), QStringLiteral("Renamed"));
    EXPECT_TRUE(track->fields.value("genre", Json()).is_null());
    EXPECT_EQ(StoreSongs::clearedTagsOfFields(track->fields), (Names{"genre"}));
    // The store's track and the local file record must both move to the new hash, or the two would
    // disagree about which version lies on the disk.
    EXPECT_EQ(track->fileHash(), hashTrackFileSync(path).fileHash);
    EXPECT_EQ(files().record(id)->fileHash, hashTrackFileSync(path).fileHash);
    // At least one, because the number of signals for one edit is not part of what is checked.
    EXPECT_GE(notes, 1);
}

TEST_F(Bookkeeping, TagEditorSeesTheSongsRecord) {
    const auto [id, path] = receivedSong(kBefore);
    SyncTagWriteHooks hooks(base());
    const auto record = hooks.recordTagsOf(trackOf(path));
    ASSERT_TRUE(record);
    // Checks that each tag written to the file comes back from the record; further values in the
    // record would not fail the test.
    for (const auto& [field, value] : kBefore) {
        const TagValue* held = record->values.find(field);
        ASSERT_TRUE(held) << nameOf(field).toStdString();
        EXPECT_TRUE(*held == value) << nameOf(field).toStdString();
    }
    EXPECT_TRUE(record->cleared.isEmpty());
    // A path that belongs to no known song has no record to show.
    EXPECT_FALSE(hooks.recordTagsOf(trackOf(QStringLiteral("/elsewhere.mp3"))));
    // The edit hooks reach the bookkeeping.
    ASSERT_TRUE(hooks.beforeTagWrite(trackOf(path), kBefore));
    EXPECT_TRUE(marked(id));
    hooks.tagWriteFailed(trackOf(path));
    EXPECT_FALSE(marked(id));
}

// Two ways for an edit to end without a new version. If the write fails, tagWriteFailed() takes
// the mark back; if the mark cannot be set, the `false` answer tells the caller not to write at
// all.
TEST_F(Bookkeeping, ReceivedCopyThatCannotBeMarkedIsNotWrittenAndAFailedWriteUnmarks) {
    const auto [id, path] = receivedSong(kBefore);
    const Track song = trackOf(path);
    ASSERT_TRUE(base().bookkeeping().beforeTagWrite(song, kBefore));
    ASSERT_TRUE(marked(id));
    base().bookkeeping().tagWriteFailed(song);
    EXPECT_FALSE(marked(id));
    EXPECT_TRUE(base().bookkeeping().editCopies.empty());

    // The song's record is gone from the store: the file library refuses the mark.
    store().songs().deleteTrack(id);
    EXPECT_FALSE(base().bookkeeping().beforeTagWrite(song, kBefore));
    EXPECT_FALSE(marked(id));
    EXPECT_TRUE(base().bookkeeping().editCopies.empty());
}

// Whatever makes the adoption of an edited copy fail, the copy's edit mark goes, so that
// transfers do not skip the song for good.
TEST_F(Bookkeeping, FailedAdoptionTakesTheEditMarkAway) {
    // `spoil` runs after the file is written and noted but before afterTagWrite(), the moment at
    // which the adoption can still be upset from outside.
    struct Case {
        const char* name;
        std::function<void(const QString& id, const QString& path)> spoil;
    };
    const std::vector<Case> cases = {
        {"the file is gone before it is read", [](const QString&, const QString& path) { QFile::remove(path); }},
        {"the file no longer counts as a received copy",
         [this](const QString& id, const QString& path) {
             // Same id and path, but the last member is now `true`, so the record no longer
             // describes a received copy.
             files()._save(id, LocalFileRecord{path, QStringLiteral("f1:0"), 1, true});
         }},
        {"the song was deleted meanwhile",
         [this](const QString& id, const QString&) { store().songs().deleteTrack(id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [id, path] = receivedSong(kBefore);
        const Track song = trackOf(path);
        // The case's name serves as the title, so each round writes a different edit.
        const TagValues edit{{TagField::title, QString::fromLatin1(c.name)}};
        ASSERT_TRUE(base().bookkeeping().beforeTagWrite(song, edit));
        ASSERT_TRUE(marked(id));
        writeTagValuesSync(path, edit, replaceKeepingAttributes);
        base().bookkeeping().noteWritten(song);
        c.spoil(id, path);
        // waitFor() rethrows what the task throws, so this also demands that the failure stays
        // inside afterTagWrite().
        EXPECT_NO_THROW(test::waitFor(base().bookkeeping().afterTagWrite(song, edit)));
        EXPECT_FALSE(marked(id));
        EXPECT_FALSE(files().isEditing(id));
        EXPECT_TRUE(base().bookkeeping().editCopies.empty());
        // The cases share one path and one desk. Dropping the mark and the file record keeps what
        // one case left behind, such as the `true` record, from deciding the next.
        store().localSet(QStringLiteral("editing.") + id, std::nullopt);
        files()._save(id, std::nullopt);
    }
}

// A sync id can come from three places: the path index, the record of a received copy, or the path
// itself when it has the missing-song prefix. A path found in none of them has no id.
TEST_F(Bookkeeping, SyncIdsAndLyricsPathsOfSongs) {
    const auto [recvId, recvPath] = receivedSong(kBefore);
    const QString ownId = ownSong(kBefore);
    const QString ownPath = desk.dir.filePath(QStringLiteral("Music/own.mp3"));
    EXPECT_EQ(base().selections().syncIdOf(trackOf(ownPath)), ownId);
    EXPECT_EQ(base().selections().syncIdOf(trackOf(recvPath)), recvId);
    EXPECT_EQ(base().selections().syncIdOf(trackOf(desk.dir.filePath(QStringLiteral("Music/none.mp3")))), std::nullopt);
    EXPECT_EQ(base().selections().syncIdOf(trackOf(QStringLiteral("orlun-missing:") + recvId)), recvId);
    // Indexed and received at once: the index wins.
    base().library().indexer().pathIndex[pathKey(recvPath)] = ownId;
    EXPECT_EQ(base().selections().syncIdOf(trackOf(recvPath)), ownId);
    // Without this the lyrics lookups below would still find the received path under the own
    // song's id.
    base().library().indexer().pathIndex.remove(pathKey(recvPath));

    const QString lrc = QFileInfo(recvPath).absolutePath() + QStringLiteral("/Song.lrc");
    QFile f(lrc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[00:01]la");
    f.close();
    ASSERT_TRUE(files().registerLyrics(recvId, lrc));
    EXPECT_EQ(base().bookkeeping().lyricsPathFor(recvPath), lrc);
    // A known song without registered lyrics and an unknown path give the same empty answer.
    EXPECT_EQ(base().bookkeeping().lyricsPathFor(ownPath), std::nullopt);
    EXPECT_EQ(base().bookkeeping().lyricsPathFor(QStringLiteral("/nowhere.mp3")), std::nullopt);
}

TEST_F(Bookkeeping, LyricsQuestionTitlesAndDevices) {
    const auto [id, path] = receivedSong(kBefore);
    // The path mixes both separators: the escape is a single backslash, and the title taken from
    // this path further down is "Song", not "Dir\Song". The last member is the writer, still empty
    // here.
    LyricsConfirmation q{id, QStringLiteral("l1:x"), QStringLiteral("/m/Dir\\Song.lrc"), std::nullopt};
    EXPECT_EQ(base().bookkeeping().lyricsAskTitle(q), QStringLiteral("Old"));
    EXPECT_EQ(base().bookkeeping().lyricsAskDevice(q), std::nullopt);
    // A title of blanks counts as none, so the question falls back to the file name without its
    // extension.
    store().songs().updateTrack(id, Json{{"title", "  "}});
    EXPECT_EQ(base().bookkeeping().lyricsAskTitle(q), QStringLiteral("Song"));
    // Cutting the extension off this name would leave nothing, so the whole name is shown.
    q.path = QStringLiteral("/m/.lrc");
    EXPECT_EQ(base().bookkeeping().lyricsAskTitle(q), QStringLiteral(".lrc"));
    // A writer that cannot be resolved to a device is answered like no writer at all.
    q.writer = QStringLiteral("unknown-device");
    EXPECT_EQ(base().bookkeeping().lyricsAskDevice(q), std::nullopt);
}

TEST_F(Bookkeeping, PlaysGoToTheStoreOrWaitForIndexing) {
    const QString id = ownSong(kBefore);
    const Track own = trackOf(desk.dir.filePath(QStringLiteral("Music/own.mp3")));
    const Track fresh = trackOf(desk.dir.filePath(QStringLiteral("Music/fresh.mp3")), 2);
    int notes = 0;
    QObject::connect(&base(), &SyncBase::changed, [&] { ++notes; });

    // A play of an indexed song is counted in the store under its id. One of a file not yet
    // indexed waits in `pendingPlays` under its path key, and playCountOf() answers from either
    // place.
    base().bookkeeping().recordPlay(own);
    base().bookkeeping().recordPlay(own);
    EXPECT_EQ(store().songs().playCount(id), 2);
    EXPECT_EQ(base().bookkeeping().playCountOf(own), 2);
    base().bookkeeping().recordPlay(fresh);
    EXPECT_EQ(base().library().indexer().pendingPlays.at(pathKey(fresh.path)), 1);
    EXPECT_EQ(base().bookkeeping().playCountOf(fresh), 1) << "shown at once, before indexing";
    // Two plays of the own song and one of the fresh one: both kinds raise the version and send
    // `changed` once per play.
    EXPECT_EQ(base().library().indexer().playsVersion, 3);
    EXPECT_EQ(notes, 3);
}

// A media library holding the songs, for the lyrics-change notice.
TEST(BookkeepingLyrics, ChangesWithin300MsReachTheHookOnce) {
    // The clock, library and `calls` come before the desk so that they outlive it: the base points
    // at the first two, and its hook writes to the third.
    ManualClock clock;
    MediaLibrary media;
    std::vector<QSet<QString>> calls;
    Desk desk(clock);
    // The desk's own base has no media library, so a second one is built here with the library and
    // the hook. It replaces the first, which was never started.
    SyncBaseOptions options;
    options.onLyricsDropped = [&](const QSet<QString>& ids) { calls.push_back(ids); };
    options.clock = &clock;
    options.dataDir = desk.dataDir();
    options.bind = QHostAddress::LocalHost;
    options.port = 0;
    options.configuredReceiveDir = desk.dir.filePath(QStringLiteral("Received"));
    desk.base = std::make_unique<SyncBase>(desk.bonjour, nullptr, &media, test::namedDesk(), options);
    desk.start();
    SyncBase& base = *desk.base;

    TrackMaps maps;
    for (int i = 1; i <= 3; ++i) {
        Json map = Json::object();
        map["id"] = i;
        map["path"] = QStringLiteral("/music/%1.mp3").arg(i).toStdString();
        map["title"] = "t";
        maps.push_back(shareTrackMap(std::move(map)));
    }
    media.setTrackSource([maps]() -> QCoro::Task<TrackMaps> { co_return maps; });
    test::waitFor(media.reload());
    ASSERT_EQ(media.allTracks().size(), 3);
    // Lyrics changes arrive with sync ids, while the hook gets library ids. These entries join the
    // two through the path: s1 leads to /music/1.mp3 and so to track 1.
    base.library().indexer().pathIndex[QStringLiteral("/music/1.mp3")] = QStringLiteral("s1");
    base.library().indexer().pathIndex[QStringLiteral("/music/2.mp3")] = QStringLiteral("s2");
    base.library().indexer().pathIndex[QStringLiteral("/music/3.mp3")] = QStringLiteral("s3");

    auto& source = *base.stack().files().lyricsChanges;
    // The changes fall at 0, 50, 100, 150 and 200 ms, and the clock stands at 250 ms after the
    // loop. The next 50 ms reach 300 ms counted from the first change; a wait that began anew with
    // each change would last until 500 ms.
    for (const char* id : {"s1", "s3", "s1", "gone", "s3"}) {
        source.emitChange(QString::fromLatin1(id));
        clock.advance(50);
    }
    EXPECT_TRUE(calls.empty());
    clock.advance(50);
    ASSERT_EQ(calls.size(), 1u);
    // Repeated changes of s1 and s3 collapse into one id each, "gone" has no track and drops out,
    // and s2 never changed. The counter below still counts all five.
    EXPECT_EQ(calls[0], (QSet<QString>{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(base.bookkeeping().lyricsChangeCount(), 5);

    // A change of a song that is not in the library calls nothing.
    source.emitChange(QStringLiteral("elsewhere"));
    clock.advance(400);
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace orlun
