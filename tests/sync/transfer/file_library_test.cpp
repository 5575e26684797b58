/*
 * Pins down how the record of a track's local file is stored, looked up across duplicate songs and
 * compared with the disk, and how that settles what a device may be given and what this one still
 * needs. The three suites are aliases of one TransferFixture, so they differ in name only. Most
 * tests write raw keys such as file.t, give.mode.dev or ownedskip.t straight into the store and
 * then question the library, which makes the key spelling and the value text part of what is
 * tested. Many steps build on the state left by the step before them, so their order matters.
 */
#include "sync/transfer/transfer_keys.h"
#include "transfer_fixture.h"

namespace orlun {
namespace {

using testing::TransferFixture;

using FileLibraryRecords = TransferFixture;

// The encoded form is compared as text, not as parsed JSON, so the key order and the lack of
// spaces are fixed too. Decoding must refuse a wrong type instead of converting it.
TEST_F(FileLibraryRecords, StoredFormAndStrictDecoding) {
    const LocalFileRecord r{QStringLiteral("/m/a.mp3"), QStringLiteral("f1:x"), 12, true};
    EXPECT_EQ(r.encode(), QStringLiteral(R"({"path":"/m/a.mp3","fileHash":"f1:x","size":12,"owned":true})"));
    EXPECT_EQ(LocalFileRecord::decode(r.encode()), r);
    // Strictness is about type, not spelling: 3.0 is a number with a whole value, so it decodes to
    // 3, while the string "1" below is refused.
    EXPECT_EQ(LocalFileRecord::decode(QStringLiteral(R"({"path":"p","fileHash":"h","size":3.0,"owned":false})")).size, 3);
    // In order: empty text, an array instead of an object, a numeric path, a size in quotes, an
    // owned flag given as 1, and a missing fileHash.
    for (const char* bad : {"", "[]", R"({"path":1,"fileHash":"h","size":1,"owned":true})",
                            R"({"path":"p","fileHash":"h","size":"1","owned":true})",
                            R"({"path":"p","fileHash":"h","size":1,"owned":1})",
                            R"({"path":"p","size":1,"owned":true})"}) {
        EXPECT_THROW(LocalFileRecord::decode(QString::fromUtf8(bad)), FormatException) << bad;
    }
    // A broken stored value makes the reading operation fail; nothing repairs it.
    store->localSet(QStringLiteral("file.t"), QStringLiteral("{"));
    // The lookup must throw instead of answering "no record", and the broken text must still be in
    // the store afterwards.
    EXPECT_THROW(lib->record(QStringLiteral("t")), FormatException);
    EXPECT_TRUE(store->localGet(QStringLiteral("file.t")));
}

// The constructor takes the partial folder before the receive folder, and derives the lyrics
// folder from the latter. Callers can tell the clashes apart by the argument name in the error.
TEST_F(FileLibraryRecords, ConstructionRefusesClashingFolders) {
    try {
        // Cleaning "/./" away leaves the receive folder itself, so the clash is only found if
        // normalised paths are compared, not the strings as given.
        FileLibrary bad(*store, receive + QStringLiteral("/./"), receive, &clock);
        FAIL();
    } catch (const FileLibraryArgumentError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("partialDir"));
        EXPECT_EQ(e.message(), QStringLiteral("receiveDir と同じフォルダにはできない（中に置くか、別のフォルダにする）"));
    }
    // The error names lyricsDir although the partial folder is what varies here: the lyrics folder
    // is fixed at .lyrics under the receive folder, and the partial folder may be neither that
    // folder nor one inside it.
    for (const QString& p : {receive + QStringLiteral("/.lyrics"), receive + QStringLiteral("/.lyrics/x")}) {
        try {
            FileLibrary bad(*store, p, receive, &clock);
            FAIL() << p.toStdString();
        } catch (const FileLibraryArgumentError& e) {
            EXPECT_EQ(e.name(), QStringLiteral("lyricsDir"));
            EXPECT_EQ(e.message(), QStringLiteral("receiveDir・partialDir と同じフォルダ・その中にはできない"));
        }
    }
    EXPECT_EQ(lib->lyricsDir, QDir::cleanPath(receive + QStringLiteral("/.lyrics")));
}

TEST_F(FileLibraryRecords, AliasesCanonicalAndAmbiguousRecords) {
    // The shared value a1:same makes the three ids one song, whose canonical id is the smallest,
    // a. No record is ever saved for a itself, so questions about a have to go through its
    // aliases.
    for (const char* id : {"a", "b", "c"}) song(QString::fromLatin1(id), Json::object(), "a1:same");
    ASSERT_EQ(store->songs().canonicalTrackId(QStringLiteral("c")), QStringLiteral("a"));
    const QString fb = file(QStringLiteral("b.mp3"), "bb");
    const QString fc = file(QStringLiteral("c.mp3"), "ccc");
    // The sizes 3 and 2 match the bytes just written. That is what lets both files count as
    // present in presentAll and filesOf below.
    save(QStringLiteral("c"), LocalFileRecord{fc, QStringLiteral("f1:c"), 3, false});
    save(QStringLiteral("b"), LocalFileRecord{fb, QStringLiteral("f1:b"), 2, false});
    // Only aliases hold records: the smaller id wins, from any id of the song.
    EXPECT_EQ(lib->record(QStringLiteral("a"))->path, fb);
    EXPECT_EQ(lib->record(QStringLiteral("c"))->path, fc) << "an own record comes first";
    EXPECT_EQ(lib->presentAll().at(QStringLiteral("a")).path, fb);
    const auto files = lib->filesOf(QStringLiteral("a"));
    ASSERT_EQ(files.size(), 2u);
    // Ambiguous: no own record and two alias records.
    EXPECT_FALSE(lib->unregister(QStringLiteral("a")));
    // The refused call must leave the alias records alone; unregisterAll is the call that removes
    // every one of them.
    EXPECT_TRUE(store->localGet(QStringLiteral("file.b")));
    const qint64 version = lib->recordsVersion;
    EXPECT_EQ(lib->unregisterAll(QStringLiteral("a")), (std::vector<QString>{"b", "c"}));
    // The counter moves once per removed record: b and c make two steps.
    EXPECT_EQ(lib->recordsVersion, version + 2);
    EXPECT_FALSE(lib->record(QStringLiteral("a")));
}

// A file counts as present when its length equals the recorded size. An edit mark leaves it
// present for local use but keeps it from being served.
TEST_F(FileLibraryRecords, PresenceFollowsLengthAndEditMarks) {
    song(QStringLiteral("t"));
    const QString p = file(QStringLiteral("Orlun/t.mp3"), "12345");
    save(QStringLiteral("t"), LocalFileRecord{p, QStringLiteral("f1:t"), 5, false});
    EXPECT_TRUE(lib->present(QStringLiteral("t")));
    EXPECT_EQ(lib->presentAll().size(), 1u);
    store->localSet(QStringLiteral("editing.t"), QStringLiteral(R"({"base":"f1:t"})"));
    // The mark was written behind the library's back, so the counter is moved by hand. presentAll
    // has already answered once, and that answer must not be used again.
    lib->editsVersion++;
    EXPECT_TRUE(lib->present(QStringLiteral("t")));
    EXPECT_FALSE(lib->presentToServe(QStringLiteral("t")));
    EXPECT_TRUE(lib->presentAll().empty());
    store->localSet(QStringLiteral("editing.t"), std::nullopt);
    lib->editsVersion++;
    // The stored mark is gone by now, so the empty result that follows comes from the open edit
    // alone.
    lib->beginEditOwned(QStringLiteral("t"));
    EXPECT_TRUE(lib->presentAll().empty());
    // Closing the edit before the file is shortened leaves the length as the only reason for the
    // empty answers below.
    lib->endEditOwned(QStringLiteral("t"));
    // Four bytes against a recorded size of 5: the file still exists at its path, but it is no
    // longer the recorded one.
    testing::writeBytes(p, "1234");
    EXPECT_FALSE(lib->present(QStringLiteral("t")));
    EXPECT_TRUE(lib->presentAll().empty());
    EXPECT_TRUE(lib->filesOf(QStringLiteral("t")).empty());
}

TEST_F(FileLibraryRecords, RegisterOwnedDropsReimportPredecessorsAtTheSamePathOnly) {
    song(QStringLiteral("old"));
    song(QStringLiteral("old2"));
    // reimportOf lists the predecessors as ids separated by spaces, here old and old2. Both are
    // candidates for removal, and the path decides.
    song(QStringLiteral("new"), Json{{"reimportOf", "old old2"}});
    const QString p = path(QStringLiteral("Music/Song.mp3"));
    // Music/./x/../Song.mp3 cleans to Music/Song.mp3, the path about to be registered, so this
    // record has to go.
    save(QStringLiteral("old"), LocalFileRecord{path(QStringLiteral("Music/./x/../Song.mp3")), QStringLiteral("f1:o"), 1, true});
    save(QStringLiteral("old2"), LocalFileRecord{path(QStringLiteral("Music/song.mp3")), QStringLiteral("f1:o"), 1, true});
    lib->registerOwned(QStringLiteral("new"), p, QStringLiteral("f1:n"), 9);
    EXPECT_EQ(lib->record(QStringLiteral("new"))->fileHash, QStringLiteral("f1:n"));
    EXPECT_FALSE(store->localGet(QStringLiteral("file.old"))) << "same file, other spelling";
    EXPECT_TRUE(store->localGet(QStringLiteral("file.old2"))) << "another letter case is another file here";
}

TEST_F(FileLibraryRecords, KnowsPathSeedsOnceAndRemembersDeletedRecords) {
    // A record written before the index existed (as by an older version).
    store->localSet(QStringLiteral("file.x"), LocalFileRecord{path(QStringLiteral("a/X.mp3")), QStringLiteral("h"), 1, true}.encode());
    // This first question fills the index from the stored records. The path is cleaned before the
    // lookup, so a/b/../X.mp3 finds a/X.mp3.
    EXPECT_TRUE(lib->knowsPath(path(QStringLiteral("a/b/../X.mp3"))));
    // The flag records that the index has been filled, so that the seeding is done once.
    EXPECT_EQ(store->localGet(QStringLiteral("seen-ready")), QStringLiteral("1"));
    EXPECT_FALSE(lib->knowsPath(path(QStringLiteral("a/x.mp3"))));
    // Saving nullopt deletes the record. The path stays known, so a file there can still be
    // recognised after its record is gone.
    lib->_save(QStringLiteral("x"), std::nullopt);
    EXPECT_TRUE(lib->knowsPath(path(QStringLiteral("a/X.mp3"))));
}

// Containment is strict and works on cleaned paths: the folder itself is outside, and so are the
// partial folder and what lies in it.
TEST_F(FileLibraryRecords, ReceiveFolderContainment) {
    EXPECT_TRUE(lib->isInReceiveDir(receive + QStringLiteral("/A/b.mp3")));
    EXPECT_FALSE(lib->isInReceiveDir(receive));
    EXPECT_FALSE(lib->isInReceiveDir(partial));
    EXPECT_FALSE(lib->isInReceiveDir(partial + QStringLiteral("/x.part")));
    // This path begins with the same characters as the receive folder but lies in a sibling whose
    // name ends in X. A plain prefix test without the separator would accept it.
    EXPECT_FALSE(lib->isInReceiveDir(receive + QStringLiteral("X/b.mp3")));
    EXPECT_FALSE(lib->isInReceiveDir(receive + QStringLiteral("/../b.mp3")));
    EXPECT_FALSE(lib->isInReceiveDir(tmp.filePath(QStringLiteral("orlun/b.mp3"))));
}

using GiveFilters = TransferFixture;

// A device's mode sets the default, and a choice is stored as 1 to give or 0 to withhold. A choice
// on the track outranks choices on its playlists.
TEST_F(GiveFilters, ModesPlaylistsAndTrackChoices) {
    for (const char* id : {"t1", "t2", "t3", "t4"}) song(QString::fromLatin1(id));
    const QString pl = store->lists().createPlaylist(QStringLiteral("P"));
    store->lists().insertRow(pl, QStringLiteral("t1"), std::nullopt);
    store->lists().insertRow(pl, QStringLiteral("t2"), std::nullopt);
    const QString gone = store->lists().createPlaylist(QStringLiteral("Gone"));
    store->lists().insertRow(gone, QStringLiteral("t3"), std::nullopt);
    // The playlist is deleted after t3 was put in it, so both modes can be asked what a mark on a
    // deleted playlist still does.
    store->lists().deletePlaylist(gone);
    const QString d = QStringLiteral("dev");
    const auto given = [&](const char* id) { return lib->gives(d, QString::fromLatin1(id)); };

    EXPECT_TRUE(given("t1") && given("t4")) << "no keys: everything";
    lib->setGiveMode(d, SelectionMode::selected);
    EXPECT_EQ(store->localGet(QStringLiteral("give.mode.dev")), QStringLiteral("selected"));
    EXPECT_FALSE(given("t1")) << "selected with no choices: nothing";
    // The marks give each track one case: t1 has only its playlist, t2 has the playlist against
    // its own 0, t3 has only the deleted playlist, and t4 is in no playlist but has its own 1.
    store->localSet("give.p.dev/" + pl, QStringLiteral("1"));
    store->localSet("give.p.dev/" + gone, QStringLiteral("1"));
    store->localSet(QStringLiteral("give.t.dev/t2"), QStringLiteral("0"));
    store->localSet(QStringLiteral("give.t.dev/t4"), QStringLiteral("1"));
    EXPECT_TRUE(given("t1"));
    EXPECT_FALSE(given("t2")) << "track choice beats the playlist";
    EXPECT_FALSE(given("t3")) << "a deleted playlist counts for nothing in mode selected";
    EXPECT_TRUE(given("t4"));

    lib->setGiveMode(d, SelectionMode::all);
    // Mode all is the default and is stored as the absence of the key.
    EXPECT_FALSE(store->localGet(QStringLiteral("give.mode.dev")));
    store->localSet("give.p.dev/" + pl, std::nullopt);
    store->localSet("give.p.dev/" + gone, QStringLiteral("0"));
    EXPECT_FALSE(given("t3")) << "mode all: a marked playlist withholds even when deleted";
    EXPECT_TRUE(given("t1"));
    EXPECT_FALSE(given("t2"));
    const auto sel = lib->giveSelections(d);
    // The choices for t2 and t4 outlive the change of mode.
    EXPECT_EQ(sel.at(QStringLiteral("track")).size(), 2u);
    EXPECT_EQ(sel.at(QStringLiteral("playlist")).at(gone), false);
}

TEST_F(GiveFilters, MergedPlaylistChoicesCarryToTheSurvivorInModeSelected) {
    song(QStringLiteral("t1"));
    song(QStringLiteral("t2"));
    // Two playlists of one name merge toward the smaller id.
    send(QStringLiteral("peer"), QStringLiteral("playlist"), QStringLiteral("p1"), Json{{"name", "Same"}, {"deleted", false}});
    send(QStringLiteral("peer"), QStringLiteral("playlist"), QStringLiteral("p2"), Json{{"name", "Same"}, {"deleted", false}});
    send(QStringLiteral("peer"), QStringLiteral("row"), QStringLiteral("r1"), Json{{"playlist", "p2"}, {"track", "t2"}, {"pos", "a0"}, {"deleted", false}});
    const auto merges = store->lists().playlistMerges();
    ASSERT_EQ(merges.count(QStringLiteral("p2")), 1u);
    const QString d = QStringLiteral("dev");
    lib->setGiveMode(d, SelectionMode::selected);
    // The choice is made on p2, which has merged into p1, so it must be reported under p1 and no
    // longer under p2.
    store->localSet(QStringLiteral("give.p.dev/p2"), QStringLiteral("1"));
    auto sel = lib->giveSelections(d);
    EXPECT_EQ(sel.at(QStringLiteral("playlist")), (std::map<QString, bool>{{"p1", true}}));
    // A choice stored on the survivor itself wins over the one carried from p2: p1 now reads false
    // although p2 still holds 1.
    store->localSet(QStringLiteral("give.p.dev/p1"), QStringLiteral("0"));
    sel = lib->giveSelections(d);
    EXPECT_EQ(sel.at(QStringLiteral("playlist")), (std::map<QString, bool>{{"p1", false}}));
    lib->setGiveMode(d, SelectionMode::all);
    // Only the mark on p2 is left now, and in mode all it is not carried over, so the map is
    // empty.
    store->localSet(QStringLiteral("give.p.dev/p1"), std::nullopt);
    EXPECT_TRUE(lib->giveSelections(d).at(QStringLiteral("playlist")).empty());
}

TEST_F(GiveFilters, WithheldListsAreCanonicalSortedAndDropPresentSongs) {
    for (const char* id : {"a", "b"}) song(QString::fromLatin1(id), Json::object(), "a1:same");
    song(QStringLiteral("z"));
    song(QStringLiteral("m"));
    const QString p = file(QStringLiteral("m.mp3"), "mm");
    save(QStringLiteral("m"), LocalFileRecord{p, QStringLiteral("f1:m"), 2, true});
    // From z, b, m, a: b folds into its canonical id a, m is dropped because its file is here, and
    // the rest is sorted to a, z.
    lib->noteWithheld(QStringLiteral("d"), {"z", "b", "m", "a"});
    EXPECT_EQ(store->localGet(QStringLiteral("withheld.d")), QStringLiteral(R"(["a","z"])"));
    EXPECT_EQ(lib->withheldBy(QStringLiteral("d")), (std::set<QString>{"a", "z"}));
    // A new report replaces the earlier one instead of adding to it. Nothing remains after m is
    // dropped, so the key is removed and no empty list is stored.
    lib->noteWithheld(QStringLiteral("d"), {"m"});
    EXPECT_FALSE(store->localGet(QStringLiteral("withheld.d")));
    EXPECT_TRUE(lib->withheldBy(QStringLiteral("d")).empty());
}

using NeedsFile = TransferFixture;

TEST_F(NeedsFile, BaseAndPhoneDifferForVanishedReceivedCopies) {
    song(QStringLiteral("t"), Json{{"fileHash", "f1:cur"}});
    // The record names a file that was never written, so this is a received copy that has
    // vanished.
    save(QStringLiteral("t"), LocalFileRecord{path(QStringLiteral("gone.mp3")), QStringLiteral("f1:old"), 3, false});
    beMobile();
    // No track or playlist has been chosen, so the store does not want the song, and on a phone
    // that settles the answer.
    store->selection().setSelectionMode(SelectionMode::selected);
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:cur"))) << "not wanted by the store";
    store->selection().setSelectionMode(SelectionMode::all);
    EXPECT_TRUE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:cur")));
    EXPECT_TRUE(lib->needsFile(QStringLiteral("nothing"), QStringLiteral("f1:x"))) << "no record";
}

// A song with the user's own file asks for another only if the offered hash is the current one,
// differs from the recorded one, and verEdited is set. A skip mark or an open edit blocks it.
TEST_F(NeedsFile, OwnedSongsOnlyForTheCurrentReTaggedVersion) {
    beBase();
    song(QStringLiteral("t"), Json{{"fileHash", "f1:new"}, {"verEdited", true}});
    const QString p = file(QStringLiteral("own.mp3"), "own");
    save(QStringLiteral("t"), LocalFileRecord{p, QStringLiteral("f1:old"), 3, true});
    EXPECT_TRUE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:new")));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:other")));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:old")));
    store->localSet(QStringLiteral("ownedskip.t"), QStringLiteral("1"));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:new")));
    // Each block is lifted before the next is tried, so that every refusal has a single cause.
    store->localSet(QStringLiteral("ownedskip.t"), std::nullopt);
    lib->beginEditOwned(QStringLiteral("t"));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:new")));
    lib->endEditOwned(QStringLiteral("t"));
    send(QStringLiteral("peer"), QStringLiteral("track"), QStringLiteral("t"), Json{{"verEdited", false}});
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:new")));
    // A base wants any song without a file, listed by the store or not.
    song(QStringLiteral("u"), Json{{"fileHash", "f1:u"}});
    // The same mode made the phone refuse in the test above; a base does not let the selection
    // decide.
    store->selection().setSelectionMode(SelectionMode::selected);
    EXPECT_TRUE(lib->needsFile(QStringLiteral("u"), QStringLiteral("f1:u")));
}

TEST_F(NeedsFile, PresentReceivedCopyWantsOnlyTheCurrentVersion) {
    beMobile();
    song(QStringLiteral("t"), Json{{"fileHash", "f1:cur"}});
    const QString p = file(QStringLiteral("Orlun/t.mp3"), "abc");
    // The size 3 matches the three bytes on disk, so the copy is present and only the hash
    // comparison is left to decide.
    save(QStringLiteral("t"), LocalFileRecord{p, QStringLiteral("f1:old"), 3, false});
    EXPECT_TRUE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:cur")));
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:old")));
    send(QStringLiteral("b2"), QStringLiteral("track"), QStringLiteral("t"), Json{{"deleted", true}});
    EXPECT_FALSE(lib->needsFile(QStringLiteral("t"), QStringLiteral("f1:cur"))) << "not live on a phone";
}

TEST_F(NeedsFile, BaseOwnMissing) {
    beBase();
    // The track is added through this store's own addTrack. The song at the end, which is made
    // another way and also has no file, is not counted as missing.
    const QString id = store->songs().addTrack(testing::trackInfo(QStringLiteral("a1:mine"), QStringLiteral("f1:mine")));
    EXPECT_TRUE(lib->baseOwnMissing(id));
    const QString p = file(QStringLiteral("mine.mp3"), "1234");
    // The recorded size is 9 but the file has 4 bytes. Unlike present, this check only asks
    // whether something exists at the path.
    save(id, LocalFileRecord{p, QStringLiteral("f1:mine"), 9, true});
    EXPECT_FALSE(lib->baseOwnMissing(id)) << "a file exists at the recorded path, wrong size";
    QFile::remove(p);
    EXPECT_TRUE(lib->baseOwnMissing(id));
    // The file is still gone; reclaiming the song is enough to end its missing state.
    lib->reclaim(id);
    EXPECT_FALSE(lib->baseOwnMissing(id));
    song(QStringLiteral("theirs"));
    EXPECT_FALSE(lib->baseOwnMissing(QStringLiteral("theirs")));
}

}  // namespace
}  // namespace orlun
