/*
 * Exercises the library's handling of lyrics files on disk, with no network involved. A song
 * record names the wanted lyrics by fingerprint and size; the tests hand a temporary file to
 * `placeLyrics` and compare the result on disk with the record stored under "lrc." plus the track
 * id. That record's owned flag separates received copies, which tidying may move or delete, from
 * the user's files, which are replaced only after a stored consent. Several tests also change a
 * file or a record behind the library's back, so that disk, record and shared reference disagree.
 */
#include "sync/transfer/transfer_keys.h"
#include "transfer_fixture.h"


namespace orlun {
namespace {

using testing::TransferFixture;

QString hashOf(const QByteArray& b) { return FileLibrary::lyricsHashOf(b); }

struct LyricsFiles : TransferFixture {
    const QByteArray shared = "[00:01]shared";
    const QByteArray mine = "[00:01]mine";
    // Track ids passed to the queries and to tidying; with an empty set, `lyricsWanted` returns
    // nothing even though "t" lacks its lyrics.
    std::set<QString> wanted{"t"};

    // Song "t" whose lyrics reference names `shared`, written by the phone.
    void SetUp() override {
        TransferFixture::SetUp();
        song(QStringLiteral("t"), Json{{"lyrics", toStd(hashOf(shared)) + "@" + std::to_string(shared.size())}});
    }
    // The name is fixed, so each call writes the same path again, and a test can have only one
    // such file waiting at a time.
    QString tmpOf(const QByteArray& bytes) { return file(QStringLiteral("Orlun/.partial/t-lyrics-1.tmp"), bytes); }
    // The returned path is the destination even when the new bytes were thrown away;
    // `lastLyricsDiscarded` tells the two outcomes apart.
    QString placeShared() { return lib->placeLyrics(QStringLiteral("t"), tmpOf(shared), hashOf(shared), shared.size()); }
    // Dereferences the stored value unchecked, so it may be called only while the record exists.
    // Tests for a missing record ask the store directly.
    LocalFileRecord lrc(const char* key = "t") {
        return LocalFileRecord::decode(*store->localGet("lrc." + QString::fromLatin1(key)));
    }
};

// Follows one received copy from placement through a move to its removal. It may be moved and
// deleted because its record is not owned and its bytes still match the recorded fingerprint.
TEST_F(LyricsFiles, ReceivedLyricsGoBesideTheSongOrIntoTheLyricsFolder) {
    QStringList changes;
    QObject::connect(lib->lyricsChanges.get(), &LyricsChangeSource::changed,
                     [&](const QString& key) { changes << key; });
    EXPECT_EQ(lib->lyricsNeeded(QStringLiteral("t")), hashOf(shared));
    EXPECT_EQ(lib->lyricsWanted(wanted), (std::map<QString, QString>{{"t", hashOf(shared)}}));
    EXPECT_TRUE(lib->lyricsWanted({}).empty());
    // No file of the song is known yet, so there is nothing to sit beside and the track id gives
    // the name.
    const QString inFolder = lib->lyricsDir + "/t.lrc";
    EXPECT_EQ(placeShared(), inFolder);
    EXPECT_FALSE(lib->lastLyricsDiscarded);
    EXPECT_EQ(testing::readAll(inFolder), shared);
    EXPECT_EQ(lrc(), (LocalFileRecord{inFolder, hashOf(shared), shared.size(), false}));
    EXPECT_EQ(changes, QStringList{"t"});
    EXPECT_FALSE(lib->lyricsNeeded(QStringLiteral("t")));
    EXPECT_EQ(lib->lyricsToOffer().at(QStringLiteral("t")).path, inFolder);
    EXPECT_EQ(lib->lyricsPathOf(QStringLiteral("t")), inFolder);

    // The song's received copy arrives: tidying moves the lyrics beside it.
    const QString songPath = file(QStringLiteral("Orlun/Artist/Song.mp3"), "song");
    // Saving the song's record moves nothing by itself; the lyrics follow at the next tidying,
    // which returns the ids it changed.
    save(QStringLiteral("t"), LocalFileRecord{songPath, QStringLiteral("f1:s"), 4, false});
    EXPECT_EQ(lib->tidyLyrics(wanted), (std::vector<QString>{"t"}));
    EXPECT_EQ(lrc().path, receive + "/Artist/Song.lrc");
    EXPECT_FALSE(QFile::exists(inFolder));
    EXPECT_EQ(testing::readAll(receive + "/Artist/Song.lrc"), shared);
    // A second run finds nothing left to do, so tidying can be repeated without harm to the
    // result.
    EXPECT_TRUE(lib->tidyLyrics(wanted).empty());
    EXPECT_EQ(lib->lyricsFilesOf(QStringLiteral("t")), (std::vector<QString>{receive + "/Artist/Song.lrc"}));

    // The reference is cleared: the unchanged received copy goes with its record.
    send(QStringLiteral("peer"), QStringLiteral("track"), QStringLiteral("t"), Json{{"lyrics", nullptr}});
    EXPECT_EQ(lib->tidyLyrics(wanted), (std::vector<QString>{"t"}));
    EXPECT_FALSE(QFile::exists(receive + "/Artist/Song.lrc"));
    EXPECT_FALSE(store->localGet(QStringLiteral("lrc.t")));
}

// The edit makes the file differ from the fingerprint in its record. That protects it twice: newer
// lyrics are discarded together with their temporary file, and once the reference is cleared,
// tidying drops the record but leaves the file.
TEST_F(LyricsFiles, AnEditedReceivedCopyIsNeverOverwrittenAndSurvivesTidying) {
    const QString dest = placeShared();
    testing::writeBytes(dest, "[00:02]edited by the user");
    const QByteArray newer = "[00:01]newer";
    send(QStringLiteral("peer"), QStringLiteral("track"), QStringLiteral("t"),
         Json{{"lyrics", toStd(hashOf(newer)) + "@" + std::to_string(newer.size())}});
    const QString tmp = tmpOf(newer);
    EXPECT_EQ(lib->placeLyrics(QStringLiteral("t"), tmp, hashOf(newer), newer.size()), dest);
    EXPECT_TRUE(lib->lastLyricsDiscarded);
    EXPECT_FALSE(QFile::exists(tmp));
    EXPECT_EQ(testing::readAll(dest), QByteArray("[00:02]edited by the user"));
    send(QStringLiteral("peer"), QStringLiteral("track"), QStringLiteral("t"), Json{{"lyrics", nullptr}});
    lib->tidyLyrics(wanted);
    EXPECT_TRUE(QFile::exists(dest));
    EXPECT_FALSE(store->localGet(QStringLiteral("lrc.t")));
}

TEST_F(LyricsFiles, TheUsersSiblingFileWaitsForAnAnswer) {
    beBase();
    const QString own = file(QStringLiteral("Music/Song.mp3"), "song");
    lib->registerOwned(QStringLiteral("t"), own, QStringLiteral("f1:s"), 4);
    const QString sibling = file(QStringLiteral("Music/Song.lrc"), mine);
    // The reference names `shared`, which this device lacks, yet nothing is needed: the user's own
    // file is in the way, so the library asks first.
    EXPECT_FALSE(lib->lyricsNeeded(QStringLiteral("t")));
    const auto questions = lib->lyricsAwaitingAnswer(wanted);
    ASSERT_EQ(questions.size(), 1u);
    // The question holds the track, the offered fingerprint, the file at stake and the device that
    // wrote the reference.
    EXPECT_EQ(questions[0], (LyricsConfirmation{"t", hashOf(shared), sibling, QStringLiteral("peer")}));
    // Arriving anyway: nothing is written.
    EXPECT_EQ(placeShared(), sibling);
    EXPECT_TRUE(lib->lastLyricsDiscarded);
    EXPECT_EQ(testing::readAll(sibling), mine);

    // A refusal closes the question and still leaves the lyrics not needed. It is not final: the
    // opposite answer just below takes its place.
    lib->answerLyrics(QStringLiteral("t"), hashOf(shared), false);
    EXPECT_TRUE(lib->lyricsAwaitingAnswer(wanted).empty());
    EXPECT_FALSE(lib->lyricsNeeded(QStringLiteral("t")));
    lib->answerLyrics(QStringLiteral("t"), hashOf(shared), true);
    // The consent is stored with the fingerprint it was given for, here that of `shared`.
    EXPECT_EQ(store->localGet(QStringLiteral("lrcask.t")), QStringLiteral(R"({"hash":")") + hashOf(shared) + R"(","overwrite":true})");
    EXPECT_EQ(lib->lyricsNeeded(QStringLiteral("t")), hashOf(shared));
    QStringList replaced;
    // Records each target and then does the default replacement, so the test sees both that this
    // hook was used and that the file really changed.
    lib->replaceOwnedLyricsFile = [&](const QString& target, const QString& source) {
        replaced << target;
        FileLibrary::defaultReplaceOwnedFile(target, source);
    };
    EXPECT_EQ(placeShared(), sibling);
    EXPECT_FALSE(lib->lastLyricsDiscarded);
    EXPECT_EQ(replaced, QStringList{sibling});
    EXPECT_EQ(testing::readAll(sibling), shared);
    // The file stays the user's although its bytes came from the peer, and the consent is used up
    // by this one replacement.
    EXPECT_TRUE(lrc().owned);
    EXPECT_FALSE(store->localGet(QStringLiteral("lrcask.t")));
    EXPECT_FALSE(lib->lyricsNeeded(QStringLiteral("t")));
}

// Ownership of the song and of its lyrics are separate: the song is the user's, while the lyrics
// put beside it are a received copy. Registering that copy unchanged is refused, but one edit
// makes it the user's file.
TEST_F(LyricsFiles, OwnedSongWithoutLyricsGetsAReceivedCopyBesideIt) {
    const QString own = file(QStringLiteral("Music/Song.mp3"), "song");
    lib->registerOwned(QStringLiteral("t"), own, QStringLiteral("f1:s"), 4);
    const QString beside = tmp.filePath(QStringLiteral("Music/Song.lrc"));
    EXPECT_EQ(placeShared(), beside);
    EXPECT_FALSE(lrc().owned);
    EXPECT_FALSE(lib->registerLyrics(QStringLiteral("t"), beside)) << "the library's own placement";
    testing::writeBytes(beside, mine);
    EXPECT_TRUE(lib->registerLyrics(QStringLiteral("t"), beside)) << "edited: now the user's";
    EXPECT_TRUE(lrc().owned);
    // The device held the referenced version before the edit, and the reference moves on to the
    // new one. Where it never held that version, as in the registration limits test, the reference
    // stands.
    EXPECT_EQ(store->songs().trackLyrics(QStringLiteral("t"))->hash, hashOf(mine));
}

// A file already at the destination with the wanted bytes is recorded as owned instead of being
// written again, and the temporary file is removed.
TEST_F(LyricsFiles, AnIdenticalFileAtTheDestinationIsAdopted) {
    beBase();
    const QString dest = file(QStringLiteral("Orlun/.lyrics/t.lrc"), shared);
    const QString tmpFile = tmpOf(shared);
    EXPECT_EQ(lib->placeLyrics(QStringLiteral("t"), tmpFile, hashOf(shared), shared.size()), dest);
    EXPECT_FALSE(QFile::exists(tmpFile));
    EXPECT_EQ(lrc(), (LocalFileRecord{dest, hashOf(shared), shared.size(), true}));
    // Another content there: discarded.
    store->localSet(QStringLiteral("lrc.t"), std::nullopt);
    // With the record cleared, nothing marks this file as a received copy, so its differing
    // content is kept and the arriving lyrics are dropped.
    testing::writeBytes(dest, "other");
    EXPECT_EQ(placeShared(), dest);
    EXPECT_TRUE(lib->lastLyricsDiscarded);
    EXPECT_EQ(testing::readAll(dest), QByteArray("other"));
}

TEST_F(LyricsFiles, DestinationsOutsideTheAllowedFoldersAreRefused) {
    const std::vector<QString> allowed{receive, lib->lyricsDir};
    EXPECT_NO_THROW(FileLibrary::_mustBeWithin(receive + "/a/b.lrc", allowed));
    // Four ways to miss the allowed folders: a path elsewhere, the folder itself, a climb out
    // through "..", and a sibling whose name merely starts the same, "OrlunX" against "Orlun". The
    // last would pass a plain text prefix check.
    for (const QString& p : {path(QStringLiteral("elsewhere/x.lrc")), receive, receive + "/../x.lrc",
                             receive + "X/x.lrc"}) {
        try {
            FileLibrary::_mustBeWithin(p, allowed);
            ADD_FAILURE() << p.toStdString();
        } catch (const std::filesystem::filesystem_error& e) {
            EXPECT_NE(std::string(e.what()).find("置き場所の外には置かない"), std::string::npos);
        }
    }
}

TEST_F(LyricsFiles, RegistrationLimitsAndTheSmallerPathKeyWins) {
    // The limit is inclusive: 1'048'576 bytes are accepted and one byte more is refused.
    const QString big = file(QStringLiteral("a/big.lrc"), QByteArray(1'048'576, 'x'));
    EXPECT_TRUE(lib->registerLyrics(QStringLiteral("t"), big));
    const QString bigger = file(QStringLiteral("a/bigger.lrc"), QByteArray(1'048'577, 'x'));
    EXPECT_FALSE(lib->registerLyrics(QStringLiteral("t"), bigger));
    EXPECT_FALSE(lib->registerLyrics(QStringLiteral("t"), file(QStringLiteral("Orlun/.lyrics/x.lrc"), "x")));
    EXPECT_FALSE(lib->registerLyrics(QStringLiteral("t"), path(QStringLiteral("missing.lrc"))));
    // The shared reference already named another version: it stands.
    EXPECT_EQ(store->songs().trackLyrics(QStringLiteral("t"))->hash, hashOf(shared));

    // Unlike "t", this song starts without a lyrics reference, so registering a file also sets
    // one.
    song(QStringLiteral("u"));
    const QString a = file(QStringLiteral("a/u.lrc"), "[a]");
    const QString b = file(QStringLiteral("b/u.lrc"), "[b]");
    EXPECT_TRUE(lib->registerLyrics(QStringLiteral("u"), b));
    EXPECT_TRUE(lib->registerLyrics(QStringLiteral("u"), a));
    EXPECT_EQ(lrc("u").path, a);
    // Returns true although "b/u.lrc" does not take over, so success does not mean that this file
    // is now the recorded one. The outcome is the same whichever file is registered last.
    EXPECT_TRUE(lib->registerLyrics(QStringLiteral("u"), b));
    EXPECT_EQ(lrc("u").path, a) << "a sorts first and keeps the track";
    EXPECT_EQ(store->songs().trackLyrics(QStringLiteral("u"))->hash, hashOf("[a]"));
    // Withdraws the shared reference along with the registration, but never touches the file on
    // disk.
    lib->unregisterLyrics(QStringLiteral("u"));
    EXPECT_FALSE(store->songs().trackLyrics(QStringLiteral("u")));
    EXPECT_TRUE(QFile::exists(a)) << "the user's file stays";
}

TEST_F(LyricsFiles, MergedTracksKeepTheOwnedRecord) {
    // The equal audio hash makes the two ids one track, with "m1" as the canonical id.
    for (const char* id : {"m1", "m2"}) song(QString::fromLatin1(id), Json::object(), "a1:merged");
    ASSERT_EQ(store->songs().canonicalTrackId(QStringLiteral("m2")), QStringLiteral("m1"));
    const QString received = file(QStringLiteral("Orlun/.lyrics/m1.lrc"), "[r]");
    const QString own = file(QStringLiteral("Music/m.lrc"), "[o]");
    // The records are written straight into the store to get a state where both ids of the merged
    // track have lyrics, one received and one owned.
    store->localSet(QStringLiteral("lrc.m1"), LocalFileRecord{received, hashOf("[r]"), 3, false}.encode());
    store->localSet(QStringLiteral("lrc.m2"), LocalFileRecord{own, hashOf("[o]"), 3, true}.encode());
    store->localSet(QStringLiteral("lrcsrc.m2"), QStringLiteral("/src"));
    // m2 resolves to m1: its owned record wins, the received file goes.
    lib->tidyLyrics({"m1"});
    EXPECT_FALSE(store->localGet(QStringLiteral("lrc.m2")));
    EXPECT_EQ(lrc("m1").path, own);
    EXPECT_EQ(store->localGet(QStringLiteral("lrcsrc.m1")), QStringLiteral("/src"));
    EXPECT_FALSE(QFile::exists(received));
    EXPECT_TRUE(QFile::exists(own));
    // Asking by the merged id still works, since the source path moved to "m1" with the owned
    // record.
    EXPECT_EQ(lib->lyricsSourcePath(QStringLiteral("m2")), QStringLiteral("/src"));
}

}  // namespace
}  // namespace orlun
