// Two desktops, each with its own sync store, playlist store and mirror, exchanging changes
// through the store's exchange API.

#include "playlists/playlist_store.h"
#include "settings/l10n.h"
#include "sync/base/playlist_mirror.h"
#include "sync/store/sync_harness.h"

#include <gtest/gtest.h>

namespace orlun {
namespace {

using testing::SyncHarness;
using testing::trackInfo;

// Songs are numbered 0 to 7 on both desktops; the path, the path index and the track ids all go by
// that number.
constexpr int kSongs = 8;

// One device of the pair. Its id is the peer name in the harness, the key of its own log entries
// and the root of its paths, so the same song has a different path on each desktop and is matched
// through its track id. mirror is declared after playlists, so it is destroyed before the playlist
// store it was given.
struct Desktop {
    explicit Desktop(QString name) : id(std::move(name)) {}
    QString id;
    testing::Peer* peer = nullptr;
    QStringList library;  // paths the media library shows
    // Maps a path to its track id in sync. A path that is in library but not here is a song the
    // playlist store can resolve and sync cannot name, as with song9 in the round-trip test.
    QHash<QString, QString> pathIndex;
    std::unique_ptr<PlaylistStore> playlists;
    std::unique_ptr<PlaylistMirror> mirror;
    bool hold = false;
    int indexBuilds = 0;  // song indexes the mirror asked for

    SyncStore& store() { return **peer; }
    QString path(int song) const { return "/" + id + "/Music/song" + QString::number(song) + ".mp3"; }
    int songOf(const QString& p) const {
        // For /deska/Music/song3.mp3 the last section is song3.mp3, mid(4) leaves 3.mp3, and the
        // part before the dot is 3.
        return p.section(u'/', -1).mid(4).section(u'.', 0, 0).toInt();
    }
    PlaylistPtr byName(const QString& name) const {
        // Tests edit rows through the returned pointer and then call commit with the id, so this
        // has to be the store's own object and not a copy. The result is null when no playlist has
        // the name.
        for (const PlaylistPtr& p : playlists->playlists()) {
            if (p->name == name) return p;
        }
        return nullptr;
    }
    std::vector<int> songs(const QString& name) const {
        // A missing playlist gives the same empty list as one without rows, so absence is checked
        // with byName instead.
        std::vector<int> out;
        if (PlaylistPtr p = byName(name)) {
            for (const PlaylistRow& r : p->rows) out.push_back(songOf(r.path));
        }
        return out;
    }
    QList<Track> tracks(std::initializer_list<int> songs) const {
        QList<Track> out;
        for (int s : songs) {
            Track t;
            t.path = path(s);
            out.append(t);
        }
        return out;
    }
    // Highest entry number known from this desktop's own log. Tests read it before and after a
    // push, and the difference is the number of entries that push wrote.
    qint64 ownSeq() { return store().log().knownVector()[id]; }
};

// The harness and the clock are declared before the desktops, so they outlive the mirrors that
// were handed their stores and the clock.
struct MirrorTest : ::testing::Test {
    SyncHarness h;
    ManualClock clock;
    Desktop a = Desktop(QStringLiteral("deska"));
    Desktop b = Desktop(QStringLiteral("deskb"));
    std::vector<QString> trackIds;

    void SetUp() override {
        setEnglish(false);
        a.peer = &h.add(a.id, 0, "base");
        b.peer = &h.add(b.id, 0, "base");
        for (int i = 0; i < kSongs; ++i) {
            trackIds.push_back(a.store().songs().addTrack(
                trackInfo("a1:" + QString::number(i), "f1:" + QString::number(i))));
        }
        // The tracks are created on A only. Both stores must know them before the path indexes are
        // filled, because B's paths are mapped to the ids that A gave out.
        SyncHarness::exchange(a.store(), b.store());
        for (Desktop* d : {&a, &b}) {
            for (int i = 0; i < kSongs; ++i) {
                d->library.append(d->path(i));
                d->pathIndex.insert(d->path(i), trackIds[size_t(i)]);
            }
            PlaylistLibrary lib;
            // d is a copied pointer to a fixture member, so the lookups see later changes: a path
            // that a test appends to library resolves from then on.
            lib.byPath = [d](const QString& p) -> std::optional<Track> {
                if (!d->library.contains(p)) return std::nullopt;
                Track t;
                t.path = p;
                return t;
            };
            lib.tracks = [d] {
                QList<Track> out;
                for (const QString& p : d->library) {
                    Track t;
                    t.path = p;
                    out.append(t);
                }
                return out;
            };
            d->playlists = std::make_unique<PlaylistStore>(lib, clock);
            d->mirror = std::make_unique<PlaylistMirror>(
                *d->playlists, [d] { return d->hold; },
                [d] {
                    // Counts each request and builds afresh from the current maps, so an edit to
                    // pathIndex or library needs no further signal.
                    ++d->indexBuilds;
                    return MirrorIndex::build(d->pathIndex, d->store(), d->library);
                },
                [] { return true; }, d->store(), clock);
        }
    }
    void TearDown() override { setEnglish(false); }

    // Moves entries between the two sync stores only. The playlists of the receiving side stay as
    // they are until its own syncNow, a gap that one test below uses on purpose.
    void exchange() { SyncHarness::exchange(a.store(), b.store()); }
    // A pushes, both exchange, B takes it in.
    void aToB() {
        a.mirror->syncNow();
        exchange();
        b.mirror->syncNow();
    }
    void bToA() {
        b.mirror->syncNow();
        exchange();
        a.mirror->syncNow();
    }
};

// With automatic apply on at both ends, each edit reaches the other playlist without a question,
// so row order and entry counts can be compared directly after each trip.
TEST_F(MirrorTest, RenameReorderRowEditsAndDeleteRoundTrip) {
    a.mirror->setAutoApplyAll(true);
    b.mirror->setAutoApplyAll(true);
    PlaylistPtr drive = a.playlists->create("Drive", a.tracks({0, 1, 2, 3, 4, 5, 6, 7}));
    aToB();
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    a.playlists->rename(drive->id, "Road");
    aToB();
    EXPECT_TRUE(b.byName("Drive") == nullptr);
    EXPECT_EQ(b.songs("Road"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // One row moved from position 5 to 1 is one row move.
    qint64 before = a.ownSeq();
    a.playlists->move(drive->id, 5, 0);
    // push comes before any exchange, so the count covers A's own writes alone. Song 5 goes to the
    // front while the other seven rows keep their relative order and need no entry.
    a.mirror->push();
    EXPECT_EQ(a.ownSeq() - before, 1);
    aToB();
    EXPECT_EQ(b.songs("Road"), (std::vector<int>{5, 0, 1, 2, 3, 4, 6, 7}));

    // A reversed playlist of n mirrored rows is n - 1 moves.
    PlaylistPtr bRoad = b.byName("Road");
    // B holds 5,0,1,2,3,4,6,7, which turns into 7,6,4,3,2,1,0,5. No two rows keep their relative
    // order, so just one of the eight can stay in place and seven moves are written.
    std::reverse(bRoad->rows.begin(), bRoad->rows.end());
    b.playlists->commit(bRoad->id);
    before = b.ownSeq();
    b.mirror->push();
    EXPECT_EQ(b.ownSeq() - before, 7);
    bToA();
    EXPECT_EQ(a.songs("Road"), (std::vector<int>{7, 6, 4, 3, 2, 1, 0, 5}));

    // Row edits on B: one removed, one added in the middle.
    b.playlists->removeAt(bRoad->id, 2);  // song 4
    // The row gets a new id, so this is one removal and one addition and not a move of the old
    // row. From 7,6,3,2,1,0,5, inserting song 4 at index 1 gives 7,4,6,3,2,1,0,5.
    bRoad->rows.insert(1, PlaylistRow{PlaylistStore::newId(), b.path(4)});
    b.playlists->commit(bRoad->id);
    bToA();
    EXPECT_EQ(a.songs("Road"), (std::vector<int>{7, 4, 6, 3, 2, 1, 0, 5}));
    aToB();
    EXPECT_EQ(b.songs("Road"), a.songs("Road"));

    // A song that sync does not know stays in the app only.
    a.library.append("/deska/Other/song9.mp3");
    // The song was added to library but not to pathIndex, so the index has no track id for it and
    // B's rows stay at eight.
    drive->rows.append(PlaylistRow{PlaylistStore::newId(), "/deska/Other/song9.mp3"});
    a.playlists->commit(drive->id);
    aToB();
    EXPECT_EQ(b.songs("Road"), (std::vector<int>{7, 4, 6, 3, 2, 1, 0, 5}));

    // Deleting on A deletes everywhere and the deletion is then forgotten.
    a.playlists->deletePlaylist(drive->id);
    // After this trip A has also dropped its own note of the deletion, so deletedIds is empty and
    // no playlist is left in its sync store.
    aToB();
    EXPECT_TRUE(b.byName("Road") == nullptr);
    EXPECT_TRUE(a.playlists->deletedIds().isEmpty());
    EXPECT_TRUE(a.store().lists().playlists().empty());
    EXPECT_TRUE(b.mirror->pending().isEmpty());
}

// The song index reads the whole library: a mirror with no playlist on either side (the
// end of every indexing pass) does not build it.
TEST_F(MirrorTest, TheSongIndexIsBuiltOnlyWhenAPlaylistIsMirrored) {
    a.mirror->syncNow();
    b.mirror->syncNow();
    EXPECT_EQ(a.indexBuilds, 0);
    EXPECT_EQ(b.indexBuilds, 0);

    b.mirror->setAutoApplyAll(true);
    a.playlists->create("Drive", a.tracks({0, 1, 2}));
    aToB();
    EXPECT_GT(a.indexBuilds, 0);  // pushed
    EXPECT_GT(b.indexBuilds, 0);  // pulled
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2}));
}

// Without automatic apply, an edit from the peer waits in pending until it is answered. The
// arguments of answer are the playlist id, whether to accept, and whether to stop asking; a
// declined change with the last one set goes to differs until the peer changes the playlist again.
TEST_F(MirrorTest, PeerEditBecomesQuestionAcceptMatchesDeclineKeeps) {
    PlaylistPtr drive = a.playlists->create("Drive", a.tracks({0, 1, 2, 3}));
    aToB();
    ASSERT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(b.mirror->pending().isEmpty()) << "a new playlist is no question";

    // A reorders and adds a song; B is asked and its playlist stays as it is.
    a.playlists->move(drive->id, 3, 0);
    // A's rows go from 0,1,2,3 to 3,0,1,2 and then to 3,0,1,2,5. Against B's unchanged rows that
    // is one song added, none removed and a new order.
    a.playlists->addTracks(drive->id, a.tracks({5}));
    aToB();
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(b.mirror->pending().size(), 1);
    PlaylistChange q = b.mirror->pending().first();
    EXPECT_EQ(q.kind, PlaylistChangeKind::edited);
    EXPECT_EQ(q.added, 1);
    EXPECT_EQ(q.removed, 0);
    EXPECT_TRUE(q.reordered);
    EXPECT_FALSE(q.renamedTo.has_value());
    EXPECT_EQ(q.name, "Drive");

    // Local edits of a playlist with an open question are not sent.
    PlaylistPtr bDrive = b.byName("Drive");
    // The same row, id included, is put back afterwards, so B's playlist is again the one the
    // question was about.
    const PlaylistRow first = bDrive->rows.takeFirst();
    b.playlists->commit(bDrive->id);
    const qint64 seq = b.ownSeq();
    b.mirror->push();
    EXPECT_EQ(b.ownSeq(), seq);
    bDrive->rows.prepend(first);
    b.playlists->commit(bDrive->id);

    // Keep without "don't ask": asked again at the next pull.
    b.mirror->answer(bDrive->id, false, false);
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(b.mirror->pending().size(), 1);
    // Keep with "don't ask": a kept difference.
    b.mirror->answer(bDrive->id, false, true);
    EXPECT_TRUE(b.mirror->pending().isEmpty());
    ASSERT_EQ(b.mirror->differs().size(), 1);
    EXPECT_EQ(b.mirror->differs().first(), q);

    // A changes further: the question is back; accepting makes the rows match.
    a.playlists->rename(drive->id, "Drive 2");
    // The new question spans the whole difference to B's playlist and not just the rename:
    // accepting it also brings the earlier reorder and song 5.
    aToB();
    ASSERT_EQ(b.mirror->pending().size(), 1);
    EXPECT_EQ(b.mirror->pending().first().renamedTo, QStringLiteral("Drive 2"));
    EXPECT_TRUE(b.mirror->differs().isEmpty());
    b.mirror->answer(bDrive->id, true, false);
    EXPECT_TRUE(b.mirror->pending().isEmpty());
    EXPECT_EQ(b.songs("Drive 2"), (std::vector<int>{3, 0, 1, 2, 5}));
    EXPECT_EQ(b.songs("Drive 2"), a.songs("Drive 2"));
    bToA();
    EXPECT_EQ(a.songs("Drive 2"), (std::vector<int>{3, 0, 1, 2, 5}));
}

// An accept counts only for the form of the change that was on display. If the sync store has
// moved on since, nothing is applied and the question is put again with the new counts.
TEST_F(MirrorTest, AnswerAppliesOnlyTheChangeTheUserSaw) {
    PlaylistPtr drive = a.playlists->create("Drive", a.tracks({0, 1}));
    aToB();
    a.playlists->addTracks(drive->id, a.tracks({2}));
    aToB();
    ASSERT_EQ(b.mirror->pending().size(), 1);
    const PlaylistChange shown = b.mirror->pending().first();
    EXPECT_EQ(shown.added, 1);

    // Another edit arrives before the answer, without a pull on B.
    a.playlists->addTracks(drive->id, a.tracks({3}));
    a.mirror->syncNow();
    exchange();
    // The question on display says one song added, while B's sync store already holds two.
    // Applying it would bring in song 3, which was never shown.
    b.mirror->answer(shown.appId, true, false);
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1})) << "nothing applied";
    ASSERT_EQ(b.mirror->pending().size(), 1) << "asked again";
    EXPECT_EQ(b.mirror->pending().first().added, 2);

    // An answer naming an older form than the held one is not applied either.
    b.mirror->answer(shown.appId, true, false, shown.shownForm);
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1}));

    // Passing the shownForm of the question now held makes the answer match, and both songs arrive
    // at once.
    b.mirror->answer(shown.appId, true, false, b.mirror->pending().first().shownForm);
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(b.mirror->pending().isEmpty());
}

TEST_F(MirrorTest, DeletionQuestionKeepMakesLocalOnly) {
    PlaylistPtr drive = a.playlists->create("Drive", a.tracks({0, 1}));
    PlaylistPtr gym = a.playlists->create("Gym", a.tracks({2}));
    aToB();
    a.playlists->deletePlaylist(drive->id);
    a.playlists->deletePlaylist(gym->id);
    aToB();
    ASSERT_EQ(b.mirror->pending().size(), 2);
    for (const PlaylistChange& c : b.mirror->pending()) {
        EXPECT_EQ(c.kind, PlaylistChangeKind::deleted);
        EXPECT_EQ(c.added, 0);
    }
    // The ids are read before the answers, since byName("Gym") is null once its deletion is
    // accepted.
    const QString bDrive = b.byName("Drive")->id;
    const QString bGym = b.byName("Gym")->id;
    // Declining a deletion leaves nothing on the other side to compare with, so the playlist
    // becomes local only even without "don't ask"; remoteGone records that its counterpart is
    // gone.
    b.mirror->answer(bDrive, false, false);
    EXPECT_TRUE(b.playlists->isLocalOnly(bDrive));
    EXPECT_TRUE(b.mirror->remoteGone(bDrive));
    b.mirror->answer(bGym, true, false);
    EXPECT_TRUE(b.byName("Gym") == nullptr);
    EXPECT_TRUE(b.playlists->deletedIds().isEmpty()) << "not a user deletion";
    EXPECT_TRUE(b.mirror->pending().isEmpty());
    EXPECT_EQ(b.songs("Drive"), (std::vector<int>{0, 1}));

    // Returned to sync, it travels as a new playlist.
    b.mirror->returnToSync(bDrive, false);
    EXPECT_FALSE(b.playlists->isLocalOnly(bDrive));
    // A deleted its Drive earlier, so it appears there again without a question, like any new
    // playlist.
    bToA();
    EXPECT_EQ(a.songs("Drive"), (std::vector<int>{0, 1}));
}

TEST_F(MirrorTest, StartHoldsAndDebouncesLocalChanges) {
    PlaylistPtr drive = a.playlists->create("Drive", a.tracks({0}));
    a.hold = true;
    a.mirror->start();
    // start does not push while the hold callback returns true; it leaves this marker in the
    // store's local values. The test has to clear both the callback's flag and the marker before
    // syncNow sends the playlist.
    EXPECT_EQ(a.store().localGet("app.plhold"), QStringLiteral("no_snaps"));
    EXPECT_TRUE(a.store().lists().playlists().empty()) << "held while a peer is paired";
    a.hold = false;
    a.store().localSet("app.plhold", std::nullopt);
    a.mirror->syncNow();
    ASSERT_EQ(a.store().lists().playlists().size(), 1u);

    const qint64 before = a.ownSeq();
    // The ten renames span 300 ms of manual clock time and write nothing. Once the push delay has
    // passed after the last one, a single entry carries the final name, Drive 9.
    for (int i = 0; i < 10; ++i) {
        a.playlists->rename(drive->id, "Drive " + QString::number(i));
        clock.advance(30);
    }
    EXPECT_EQ(a.ownSeq(), before);
    clock.advance(PlaylistMirror::kPushDelayMs);
    EXPECT_EQ(a.ownSeq() - before, 1);
    EXPECT_EQ(a.store().lists().playlists().front().name(), QStringLiteral("Drive 9"));
    a.mirror->stop();
}

TEST(PlaylistMirrorParts, FormLisAndSnapshotShape) {
    SyncHarness h;
    auto& p = h.add("me", 0, "base");
    const QString t = p->songs().addTrack(trackInfo("a1:1", "f1:1"));
    const QString pl = p->lists().createPlaylist("abc");
    PlaylistStore apps(PlaylistLibrary{});
    PlaylistMirror m(apps, [] { return false; }, [] { return MirrorIndex(); },
                     [] { return true; }, *p);
    // The exact text is pinned, so a change in how a form is computed shows up here. A playlist
    // without rows still has a form, and an unknown id gives an empty one.
    EXPECT_EQ(m._form(pl), "80a3d383-9dd69f4-5");
    EXPECT_EQ(m._form("absent"), "");
    for (const char* row : {"r1", "r2", "r3"}) {
        Json f = Json::object();
        f["playlist"] = pl.toStdString();
        f["track"] = t.toStdString();
        f["pos"] = std::string("V") + row;
        f["deleted"] = std::string(row) == "r3";
        // Rows are written straight to the log with fixed ids and positions, since generated ones
        // would give a different form on each run. Only r3 is marked deleted.
        p->log()._edit("row", row, f);
    }
    EXPECT_EQ(m._form(pl), "7f6fa037-b92fdf31-12");

    const struct {
        std::vector<int> values;
        // The result lists indexes and not values, and the run must rise strictly: 1,1,1 gives one
        // index, the last. For 2,5,3,7,4,8 it is 0,2,4,5, the values 2,3,4,8, because a later,
        // smaller value replaces an earlier one as the end of a run of equal length.
        std::vector<int> lis;
    } cases[] = {{{}, {}},
                 {{4}, {0}},
                 {{0, 1, 2, 3}, {0, 1, 2, 3}},
                 {{3, 2, 1, 0}, {3}},
                 {{1, 1, 1}, {2}},
                 {{4, 0, 1, 2, 3}, {1, 2, 3, 4}},
                 {{2, 5, 3, 7, 4, 8}, {0, 2, 4, 5}}};
    for (const auto& c : cases) EXPECT_EQ(PlaylistMirror::_lis(c.values), c.lis);

    const auto snap = PlaylistMirror::Snap::decode(
        "S", R"({"app":"A1","name":"Drive","rows":[["R1","P1"],["R2",null]]})");
    ASSERT_TRUE(snap);
    // A row whose second part is null keeps that null through decode and encode, and does not turn
    // into empty text.
    EXPECT_EQ(snap->encode(), R"({"app":"A1","name":"Drive","rows":[["R1","P1"],["R2",null]]})");
    // A null name reads as empty text, while a number in its place, as in the list below, rejects
    // the whole snapshot.
    EXPECT_EQ(PlaylistMirror::Snap::decode("S", R"({"app":"A","name":null,"rows":[]})")->name, "");
    for (const char* bad : {"[]", R"({"name":"x","rows":[]})", R"({"app":"A","rows":[[1,null]]})",
                            R"({"app":"A","rows":[["R",3]]})", R"({"app":"A","name":3,"rows":[]})",
                            "not json"}) {
        EXPECT_FALSE(PlaylistMirror::Snap::decode("S", bad)) << bad;
    }
}

// Whether the peer or the user moved rows: only the rows both lists hold count, so rows
// added or removed on either side never read as a move.
TEST(PlaylistMirrorParts, ReorderedBetweenComparesOnlyTheCommonRows) {
    const struct {
        QStringList before;
        QStringList after;
        bool moved;
    } cases[] = {{{}, {}, false},
                 {{"a", "b", "c"}, {"a", "b", "c"}, false},
                 {{"a", "b", "c"}, {"b", "a", "c"}, true},
                 {{"a", "b", "c"}, {"a", "x", "c"}, false},
                 {{"a", "b", "c"}, {"x", "c", "y"}, false},
                 {{"a", "b", "c"}, {"c", "x", "a"}, true},
                 {{"a", "b"}, {}, false},
                 {{}, {"a", "b"}, false}};
    // For a,b,c against c,x,a the common rows are a,c before and c,a after, so they moved. Against
    // x,c,y only c is common, and a single row cannot change order.
    for (const auto& c : cases) {
        EXPECT_EQ(PlaylistMirror::_reorderedBetween(c.before, c.after), c.moved)
            << c.before.join(u',').toStdString() << " -> " << c.after.join(u',').toStdString();
    }
}

}  // namespace
}  // namespace orlun
