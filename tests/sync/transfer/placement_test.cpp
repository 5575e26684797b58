/*
 * Checks how a received song ends up on disk: which relative path its fields give, which free name
 * it takes, and when its bytes are dropped instead. The placement tests publish a song to an
 * in-memory store, write its bytes as a partial file and hand both to placeReceived. The outcome
 * is read back from the returned path, lastPlacementDiscarded, the library's record and the files
 * themselves. The store's current fileHash and the saved record steer the decision, so both are
 * set up before the placement.
 */
#include "core/file_attributes.h"
#include "sync/transfer/transfer_paths.h"
#include "tags/file_replace.h"
#include "support/wait_for.h"
#include "transfer_fixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <sys/stat.h>

namespace orlun {
namespace {

using testing::TransferFixture;


// Backslashes count as separators, and empty, "." and ".." segments are dropped rather than
// resolved: "./a/../b//Song.mp3" becomes "a/b/Song.mp3", not "b/Song.mp3", so ".." does not climb
// a level. When no segment is left, the id becomes the name.
TEST(PlacementNames, RelativePathsOfReceivedSongs) {
    const QString longName(121, QLatin1Char('x'));
    // A missing artist gives the folder "Unknown", while an empty one gives no folder; a missing
    // title falls back to the id. The extension is added unless the name already ends in it,
    // ignoring case: "song.m4a" with format aac becomes "song.m4a.aac", but "SONG.MP3" stays. A
    // relPath of blanks falls through to artist and title. Format "x" adds no extension.
    struct Case {
        Json fields;
        QString expected;
    } cases[] = {
        {{{"relPath", "Music\\Artist\\Song.mp3"}, {"format", "mp3"}}, "Music/Artist/Song.mp3"},
        {{{"relPath", "./a/../b//Song.mp3"}, {"format", "mp3"}}, "a/b/Song.mp3"},
        {{{"title", "T"}, {"format", "mp3"}}, "Unknown/T.mp3"},
        {{{"artist", ""}, {"title", "T"}, {"format", "flac"}}, "T.flac"},
        {{{"artist", "A"}, {"format", "wav"}}, "A/id1"},
        {{{"artist", "AC/DC"}, {"title", "Back. "}, {"format", "x"}}, "AC_DC/Back"},
        {{{"artist", toStd(longName)}, {"title", "t"}}, QString(120, QLatin1Char('x')) + "/t"},
        {{{"relPath", "a/song.m4a"}, {"format", "aac"}}, "a/song.m4a.aac"},
        {{{"relPath", "SONG.MP3"}, {"format", "mp3"}}, "SONG.MP3"},
        {{{"relPath", "//\\/"}, {"format", "m4a"}}, "id1.m4a"},
        {{{"relPath", "   "}, {"artist", "a<b>:\"|?*"}, {"title", "t\x01"}}, "a_b______/t_"},
        {{{"relPath", "Cafe\xCC\x81.mp3"}, {"format", "mp3"}}, QString::fromUtf8("Caf\xC3\xA9.mp3")},
    };
    ManualClock clock{0};
    auto store = SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock);
    QTemporaryDir tmp;
    FileLibrary lib(*store, tmp.filePath(QStringLiteral("r/.partial")), tmp.filePath(QStringLiteral("r")), &clock);
    for (const auto& c : cases) {
        EXPECT_EQ(lib._safeRelPath(sync::Track{QStringLiteral("id1"), c.fields}), c.expected) << c.fields.dump();
    }
    EXPECT_EQ(lib._safeRelPath(sync::Track{QStringLiteral("a/b"), Json{{"relPath", "/"}}}),
              FileLibrary::safeFileName(QStringLiteral("a/b")));
}

// Short ids of plain characters such as "abc-_9" pass unchanged up to 80 characters. A longer id,
// one with a slash and the empty id become "h" and 40 more characters, which bounds the length of
// the name.
TEST(PlacementNames, SafeFileNamesAndPartialFiles) {
    EXPECT_EQ(FileLibrary::safeFileName(QStringLiteral("abc-_9")), QStringLiteral("abc-_9"));
    const QString hashed = FileLibrary::safeFileName(QStringLiteral("a/b"));
    EXPECT_TRUE(hashed.startsWith('h'));
    EXPECT_EQ(hashed.size(), 41);
    EXPECT_EQ(FileLibrary::safeFileName(QString(81, 'a')).size(), 41);
    EXPECT_EQ(FileLibrary::safeFileName(QString(80, 'a')), QString(80, 'a'));
    EXPECT_EQ(FileLibrary::safeFileName(QString()).size(), 41);
    ManualClock clock{0};
    auto store = SyncStore::open(QStringLiteral("me"), QStringLiteral(":memory:"), clock);
    FileLibrary lib(*store, QStringLiteral("/r/.partial"), QStringLiteral("/r"), &clock);
    // The fingerprint part is cut to 20 characters with ':' turned into '_', so "f1_" and 17 more
    // characters remain here.
    EXPECT_EQ(lib.partialPath(QStringLiteral("abc"), QStringLiteral("f1:0123456789abcdef0123456789")),
              QStringLiteral("/r/.partial/abc-f1_0123456789abcdef0.part"));
    EXPECT_EQ(fingerprintPart(QStringLiteral("x.y")), QStringLiteral("x_y_________________"));
    EXPECT_EQ(partialTrackId(QStringLiteral("abc-f1_0123.part")), QStringLiteral("abc"));
    // The id ends at the last marker of the form "-f<digits>_", because an id may itself contain
    // such text. No marker, or nothing before it, gives an empty id.
    EXPECT_EQ(partialTrackId(QStringLiteral("a-f1_b-f22_c.part")), QStringLiteral("a-f1_b"));
    EXPECT_EQ(partialTrackId(QStringLiteral("-f1_0123.part")), QString());
    EXPECT_EQ(partialTrackId(QStringLiteral("abc-x.part")), QString());
}

// Holds two versions of one song, v1 and v2, which differ in the title tag alone. v2 is 14 bytes
// longer (17 title characters against 3), so a size check can tell them apart as well.
struct Placement : TransferFixture {
    QByteArray v1 = testing::mp3("one");
    QByteArray v2 = testing::mp3("two, longer title");
    TrackHashes h1, h2;

    void SetUp() override {
        TransferFixture::SetUp();
        h1 = hashTrackFileSync(file(QStringLiteral("h/1.mp3"), v1));
        h2 = hashTrackFileSync(file(QStringLiteral("h/2.mp3"), v2));
        ASSERT_EQ(h1.audioHash, h2.audioHash) << "tags alone differ";
        ASSERT_NE(h1.fileHash, h2.fileHash);
    }
    // A verified partial file of the given bytes.
    QString partialOf(const QByteArray& bytes) { return file(QStringLiteral("Orlun/.partial/t-x.part"), bytes); }
    sync::Track songTrack(const QString& fileHash, bool verEdited = false) {
        song(QStringLiteral("t"), Json{{"artist", "Artist"}, {"title", "Song"}, {"format", "mp3"},
                                       {"fileHash", toStd(fileHash)}, {"verEdited", verEdited}});
        return *store->songs().track(QStringLiteral("t"));
    }
    // Passes h.fileHash both as the claimed version and within the measured hashes, so the two
    // agree. The partial file has one fixed name and is written anew on each call. The answer is
    // the path the song ends up with, empty when it has none.
    QString place(const sync::Track& t, const QByteArray& bytes, const TrackHashes& h,
                  std::optional<TrackHashes> owned = std::nullopt) {
        return lib->placeReceived(t, partialOf(bytes), h.fileHash, h, owned, h.size);
    }
};

TEST_F(Placement, NewCopiesTakeFreeNames) {
    const auto t = songTrack(h1.fileHash);
    const QString target = receive + "/Artist/Song.mp3";
    file(QStringLiteral("Orlun/Artist/Song.mp3"), "another song");
    EXPECT_EQ(place(t, v1, h1), receive + "/Artist/Song (2).mp3");
    EXPECT_FALSE(lib->lastPlacementDiscarded);
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
    EXPECT_EQ(testing::readAll(receive + "/Artist/Song (2).mp3"), v1);
    EXPECT_EQ(*lib->record(QStringLiteral("t")),
              (LocalFileRecord{receive + "/Artist/Song (2).mp3", h1.fileHash, h1.size, false}));
    EXPECT_EQ(testing::readAll(target), QByteArray("another song"));
    EXPECT_TRUE(lib->knowsPath(receive + "/Artist/Song (2).mp3"));
    // The record's file is gone: placed anew as a received copy, even for an owned record;
    // a folder holding a name is passed over like a file.
    lib->_save(QStringLiteral("t"), LocalFileRecord{path(QStringLiteral("gone.mp3")), h1.fileHash, h1.size, true});
    QDir().mkpath(receive + "/Artist/Song (3).mp3");
    // The record now names gone.mp3, so nothing tracks "Song (2).mp3" any longer. Its name is
    // still taken, and with the folder at 3 the next free number is 4.
    EXPECT_EQ(place(t, v1, h1), receive + "/Artist/Song (4).mp3");
    EXPECT_FALSE(lib->record(QStringLiteral("t"))->owned);
    const auto leftovers = QDir(receive + "/Artist").entryList({QStringLiteral("*.orlun-new-*")}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty());
}

TEST_F(Placement, AnIdenticalUntrackedFileIsAdoptedAsOwned) {
    const auto t = songTrack(h1.fileHash);
    const QString target = file(QStringLiteral("Orlun/Artist/Song.mp3"), v1);
    // Records under an alias move to the track's own id.
    song(QStringLiteral("u"), Json::object(), nullptr);
    // The file was there before the song arrived, so it counts as the user's own and the record
    // says owned. The partial file is removed, yet this is not a discard: the song does have these
    // bytes now.
    EXPECT_EQ(place(t, v1, h1), target);
    EXPECT_FALSE(lib->lastPlacementDiscarded);
    EXPECT_EQ(*lib->record(QStringLiteral("t")), (LocalFileRecord{target, h1.fileHash, h1.size, true}));
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
    // A file that a record already holds is never adopted: another name is used.
    lib->_save(QStringLiteral("t"), std::nullopt);
    lib->_save(QStringLiteral("other"), LocalFileRecord{target, h1.fileHash, h1.size, false});
    EXPECT_EQ(place(t, v1, h1), receive + "/Artist/Song (2).mp3");
}

TEST_F(Placement, AFileAtTheTargetIsHashedInAWorkerBeforeThePlacement) {
    const auto t = songTrack(h1.fileHash);
    // Another size at the target: nothing to hash.
    file(QStringLiteral("Orlun/Artist/Song.mp3"), v2);
    orlun::test::waitFor(lib->hashTargetFile(t, h1.size));
    EXPECT_TRUE(lib->targetHashes.empty());
    // The same size: hashed off the loop, and the placement uses that result once.
    const QString target = file(QStringLiteral("Orlun/Artist/Song.mp3"), v1);
    orlun::test::waitFor(lib->hashTargetFile(t, h1.size));
    // The entry waits here for placeReceived, which takes it out again; an entry left over could
    // describe a file that has changed since.
    ASSERT_EQ(lib->targetHashes.size(), 1u);
    EXPECT_EQ(lib->targetHashes.begin()->second.second, h1.fileHash);
    EXPECT_EQ(place(t, v1, h1), target);
    EXPECT_TRUE(lib->targetHashes.empty());
    EXPECT_EQ(*lib->record(QStringLiteral("t")), (LocalFileRecord{target, h1.fileHash, h1.size, true}));
}

TEST_F(Placement, ReceivedCopiesAreRewrittenInPlaceAndStaleVersionsDropped) {
    // The current version is v2 while the record holds v1, so each placement below is judged
    // against both hashes.
    auto t = songTrack(h2.fileHash);
    const QString copy = file(QStringLiteral("Orlun/Elsewhere/Old.mp3"), v1);
    lib->_save(QStringLiteral("t"), LocalFileRecord{copy, h1.fileHash, h1.size, false});
    // A version that is neither the recorded one nor the current one is thrown away.
    const QByteArray v3 = testing::mp3("three");
    const TrackHashes h3 = hashTrackFileSync(file(QStringLiteral("h/3.mp3"), v3));
    // The answer is the existing copy's path, so a caller has to look at lastPlacementDiscarded to
    // learn that v3 was not installed.
    EXPECT_EQ(place(t, v3, h3), copy);
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
    EXPECT_EQ(testing::readAll(copy), v1);
    // The current version replaces the copy at its own path.
    EXPECT_EQ(place(t, v2, h2), copy);
    EXPECT_FALSE(lib->lastPlacementDiscarded);
    EXPECT_EQ(testing::readAll(copy), v2);
    EXPECT_EQ(lib->record(QStringLiteral("t"))->fileHash, h2.fileHash);
}

TEST_F(Placement, OwnedFilesAreReplacedOnlyByTheSameAudioWithNewTags) {
    beBase();
    const auto t = songTrack(h2.fileHash, /*verEdited=*/true);
    const QString own = file(QStringLiteral("Music/Own.mp3"), v1);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0640), 0);
    lib->registerOwned(QStringLiteral("t"), own, h1.fileHash, h1.size);
    lib->replaceOwnedFile = [](const QString& target, const QString& source) { replaceOwnedKeepingAttributes(target, source); };
    QStringList replaced;
    lib->onOwnedReplaced = [&](const QString& id, const QString& p, const QString& h) { replaced << id << p << h; };

    // Other audio: kept.
    const QByteArray other = testing::mp3("two, longer title", 1);
    const TrackHashes ho = hashTrackFileSync(file(QStringLiteral("h/o.mp3"), other));
    lib->placeReceived(t, partialOf(other), h2.fileHash, ho, std::nullopt, ho.size);
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    EXPECT_EQ(testing::readAll(own), v1);
    // An "ownedskip." entry: kept.
    store->localSet(QStringLiteral("ownedskip.t"), QStringLiteral("1"));
    EXPECT_EQ(place(t, v2, h2), own);
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    store->localSet(QStringLiteral("ownedskip.t"), std::nullopt);
    // Changed after hashing: kept.
    auto hashed = test::waitFor(lib->hashOwnedFile(QStringLiteral("t")));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->fileHash, h1.fileHash);
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    // hashed describes the file before the extra byte, so the placement has to see that the file
    // on disk no longer matches it.
    EXPECT_EQ(place(t, v2, h2, hashed), own);
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    testing::writeBytes(own, v1);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0640), 0);

    // Same audio, the track's current version, the user's file unchanged: replaced in place.
    hashed = test::waitFor(lib->hashOwnedFile(QStringLiteral("t")));
    EXPECT_EQ(place(t, v2, h2, hashed), own);
    EXPECT_FALSE(lib->lastPlacementDiscarded);
    EXPECT_EQ(testing::readAll(own), v2);
    EXPECT_EQ(*FileAttributes::readMode(own) & 0777, 0640u);
    EXPECT_EQ(*lib->record(QStringLiteral("t")), (LocalFileRecord{own, h2.fileHash, h2.size, true}));
    // One triple only: the three attempts that kept the file did not call the hook.
    EXPECT_EQ(replaced, (QStringList{"t", own, h2.fileHash}));
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
}

// The hook's exception reaches the caller, but the state is settled by then: the flag is set, the
// partial file is gone and the record still names v1. A retry therefore needs the file to be
// received again.
TEST_F(Placement, AFailingOwnedReplaceKeepsTheOwnedFileAndDropsTheSource) {
    const auto t = songTrack(h2.fileHash, true);
    const QString own = file(QStringLiteral("Music/Own.mp3"), v1);
    lib->registerOwned(QStringLiteral("t"), own, h1.fileHash, h1.size);
    lib->replaceOwnedFile = [](const QString&, const QString&) {
        throw std::filesystem::filesystem_error("refused", std::make_error_code(std::errc::permission_denied));
    };
    EXPECT_THROW(place(t, v2, h2), std::filesystem::filesystem_error);
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    EXPECT_EQ(testing::readAll(own), v1);
    EXPECT_EQ(lib->record(QStringLiteral("t"))->fileHash, h1.fileHash);
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
}

TEST_F(Placement, SongsUnderEditDiscardWhatArrives) {
    const auto t = songTrack(h1.fileHash);
    lib->beginEditOwned(QStringLiteral("t"));
    EXPECT_EQ(place(t, v1, h1), QString());
    EXPECT_TRUE(lib->lastPlacementDiscarded);
    EXPECT_FALSE(QFile::exists(partial + "/t-x.part"));
    EXPECT_FALSE(lib->record(QStringLiteral("t")));
}

TEST_F(Placement, AFailedInstallLeavesTargetAndSourceAsTheyWere) {
    // The target name is taken by a folder that is not empty: the final rename fails.
    const QString target = receive + "/A/B.mp3";
    // A file cannot be renamed over a folder, and the content inside keeps this one from being
    // treated as an empty folder.
    QDir().mkpath(target + "/inside");
    const QString source = file(QStringLiteral("Orlun/.partial/s.part"), "data");
    EXPECT_THROW(lib->_installFile(source, target), std::filesystem::filesystem_error);
    EXPECT_EQ(testing::readAll(source), QByteArray("data")) << "the moved source is put back";
    EXPECT_TRUE(QDir(receive + "/A").entryList({QStringLiteral("*orlun-new*")}, QDir::AllEntries).isEmpty());
    // Work files: name form and exclusive creation.
    const QString work = lib->_createWorkFile(receive + "/A/Song.flac");
    EXPECT_TRUE(QFileInfo(work).fileName().contains(QRegularExpression(QStringLiteral("^Song\\.orlun-new-[0-9a-f]{1,8}\\.flac$"))));
    EXPECT_EQ(QFileInfo(work).size(), 0);
    // A name ending in a dot has no extension, so the marker follows the whole name, and the work
    // name does not end in a dot itself.
    const QString bare = lib->_createWorkFile(receive + "/A/noext.");
    EXPECT_TRUE(QFileInfo(bare).fileName().startsWith(QStringLiteral("noext..orlun-new-")));
    EXPECT_FALSE(bare.endsWith('.'));
}

// A partial file is kept only while its song is live, wanted, named by its canonical id and recent
// enough. The files below each break one of these rules, sit at an edge, or fall outside the rules
// by name.
TEST_F(Placement, CleanPartialsByAgeWantAndLiveness) {
    song(QStringLiteral("live"));
    song(QStringLiteral("unwanted"));
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("dead"), Json{{"audioHash", "a1:d"}, {"deleted", true}});
    for (const char* id : {"a", "b"}) song(QString::fromLatin1(id), Json::object(), "a1:same");
    const qint64 day = 86'400'000;
    const auto aged = [&](const QString& name, qint64 ageMs) {
        const QString p = file("Orlun/.partial/" + name, "x");
        QFile f(p);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(clock.nowMs() - ageMs), QFileDevice::FileModificationTime);
        return p;
    };
    const QString young = aged(QStringLiteral("live-f1_0123456789abcdef0.part"), 6 * day);
    // One digit of the fingerprint differs, so both files of "live" can exist together; the age
    // limit lies between 6 and 8 days.
    const QString old = aged(QStringLiteral("live-f1_1123456789abcdef0.part"), 8 * day);
    const QString unwanted = aged(QStringLiteral("unwanted-f1_0123456789abcdef0.part"), 0);
    const QString dead = aged(QStringLiteral("dead-f1_0123456789abcdef0.part"), 0);
    // "b" is in the wanted set, but it merged into "a" through the shared audio hash, so its file
    // goes even though it is fresh.
    const QString merged = aged(QStringLiteral("b-f1_0123456789abcdef0.part"), 0);
    const QString noId = aged(QStringLiteral("nothing.part"), 0);
    // Lyrics files have their own limit: 3,600,001 ms is one millisecond past an hour and goes,
    // while 3,599,000 ms is a second short of it and stays.
    const QString lyricsOld = aged(QStringLiteral("x-lyrics-1.tmp"), 3'600'001);
    const QString lyricsNew = aged(QStringLiteral("x-lyrics-2.tmp"), 3'599'000);
    const QString other = aged(QStringLiteral("notes.txt"), 30 * day);
    QDir().mkpath(partial + "/sub.part");
    auto deleted = lib->cleanPartials({"live", "dead", "a", "b"});
    std::sort(deleted.begin(), deleted.end());
    QStringList expected{old, unwanted, dead, merged, noId, lyricsOld};
    expected.sort();
    EXPECT_EQ(QStringList(deleted.begin(), deleted.end()), expected);
    for (const QString& kept : {young, lyricsNew, other}) EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QDir(partial + "/sub.part").exists());
    QDir(partial).removeRecursively();
    EXPECT_TRUE(lib->cleanPartials({}).empty());
}

}  // namespace
}  // namespace orlun
