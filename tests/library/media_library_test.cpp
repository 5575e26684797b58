/*
 * Drives MediaLibrary through replaceable coroutine sources and checks what its lists, lookups,
 * groups and artwork cache show afterwards. Song data starts as Json, becomes shared track maps
 * and reaches the library when reload() or start() calls the installed source, so a source has to
 * be set before either call. Sources backed by a QPromise hold an answer back, which lets a test
 * look at the library while a call is pending or let overlapping calls finish in a chosen order.
 * Playlist picking takes another route: the request goes through a ChannelHub to a host handler,
 * whose answer or exception comes back to the caller.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QVariantMap>
#include <map>
#include <memory>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "support/wait_for.h"
#include "core/channel_hub.h"
#include "core/errors.h"
#include "library/media_library.h"
#include "library/track_ids.h"
#include "settings/l10n.h"

using namespace orlun;

namespace {

// The track id follows from the path, so a test can compute the same id with trackIdOf. The album
// id takes the album, the album artist and the path, so equal album titles do not by themselves
// put two songs into one album.
Json songMap(const QString& path, const QString& title, const QString& artist = QStringLiteral("A"),
             const QString& album = QStringLiteral("Al"), int track = 0,
             const QString& albumArtist = {}, const QString& mime = QStringLiteral("audio/mpeg")) {
    return Json{{"id", trackIdOf(path)},
                {"path", toStd(path)},
                {"title", toStd(title)},
                {"artist", toStd(artist)},
                {"album", toStd(album)},
                {"albumId", albumIdOf(album, albumArtist, path)},
                {"durationMs", 1000},
                {"mime", toStd(mime)},
                {"track", track},
                {"year", 0},
                {"albumArtist", toStd(albumArtist)},
                {"added", 1}};
}

// Takes the vector by value because the Json maps are moved out of it one by one. The order of the
// songs is kept.
TrackMaps share(std::vector<Json> maps) {
    TrackMaps out;
    for (auto& m : maps) out.push_back(shareTrackMap(std::move(m)));
    return out;
}

// A template, so that the full list, the visible list and the songs of a group can all be passed
// whatever container holds them; the elements must bind to a const Track&.
template <typename Songs>
QStringList titles(const Songs& tracks) {
    QStringList out;
    for (const Track& t : tracks) out.append(t.title);
    return out;
}

class MediaLibraryTest : public ::testing::Test {
protected:
    // The language is a global setting, and some expected texts, such as "Unknown artist", are
    // English. TearDown sets it to false whatever the test did, so a test may switch the language
    // itself.
    void SetUp() override { setEnglish(true); }
    void TearDown() override { setEnglish(false); }

    // Installs a source but loads nothing: the library keeps its old lists until the next
    // reload().
    void setMaps(std::vector<Json> maps) {
        // The source shares ownership of the maps, so they outlive this call. It returns a copy,
        // which leaves the list intact for further reloads.
        auto shared = std::make_shared<TrackMaps>(share(std::move(maps)));
        lib.setTrackSource([shared]() -> QCoro::Task<TrackMaps> { co_return *shared; });
    }

    MediaLibrary lib;
};

TEST_F(MediaLibraryTest, ReloadSortsGroupsAndNotifies) {
    // The titles mix upper and lower case, and "B" and "a" have the same track number, so both the
    // title order and the tie-break inside an album show. The two "mix" songs differ in artist,
    // and just one of the "Alpha" songs names an album artist.
    setMaps({
        songMap("/m/x/3.mp3", "c", "Solo", "One", 2),
        songMap("/m/x/1.mp3", "B", "Solo", "One", 1),
        songMap("/m/x/2.mp3", "a", "Solo", "One", 1),
        songMap("/m/x/0.mp3", "z", "Solo", "One", 0),
        songMap("/m/y/4.mp3", "d", "P", "mix", 1),
        songMap("/m/y/5.mp3", "e", "Q", "mix", 2),
        songMap("/n/6.mp3", "f", "P", "Alpha", 1, "The Band"),
        songMap("/n/7.mp3", "g", "Q", "Alpha", 2),
    });
    QList<LibraryStatus> seen;
    // Reads the status inside the signal, so the list records what a listener would see at that
    // moment, not the final state.
    QObject::connect(&lib, &MediaLibrary::changed, [&] { seen.append(lib.status()); });
    EXPECT_EQ(lib.status(), LibraryStatus::unknown);
    test::waitFor(lib.start());
    // One signal when loading begins and one when the lists are in place; an extra signal would
    // fail here too.
    EXPECT_EQ(seen, (QList<LibraryStatus>{LibraryStatus::loading, LibraryStatus::ready}));
    EXPECT_FALSE(lib.error().has_value());

    // "B" stands between "a" and "c", so case is ignored; a plain code point order would put it
    // first.
    EXPECT_EQ(titles(lib.allTracks()), (QStringList{"a", "B", "c", "d", "e", "f", "g", "z"}));
    // No folder is excluded here, so the visible list equals the full one.
    EXPECT_EQ(titles(lib.tracks()), titles(lib.allTracks()));

    // Guards the lookups below. There are four albums for three titles, because the album artist
    // on "f" gives it another album id than "g".
    ASSERT_EQ(lib.albums().size(), 4);
    // Albums by lower-cased title: Alpha (/n, no album artist on g: per folder), ...
    QStringList albumTitles;
    for (const Album& a : lib.albums()) albumTitles.append(a.title);
    EXPECT_EQ(albumTitles, (QStringList{"Alpha", "Alpha", "mix", "One"}));

    // byPath and albumOf return optionals; the album is copied out so that its title order and
    // artist can be checked together.
    const Album one = *lib.albumOf(*lib.byPath(QStringLiteral("/m/x/1.mp3")));
    EXPECT_EQ(titles(one.tracks), (QStringList{"z", "a", "B", "c"}));  // 0, 1, 1, 2
    EXPECT_EQ(one.artist, QStringLiteral("Solo"));

    // P and Q share this album and no album artist is named, so a general text takes the place of
    // a single name.
    const Album mix = *lib.albumOf(*lib.byPath(QStringLiteral("/m/y/4.mp3")));
    EXPECT_EQ(mix.artist, QStringLiteral("Various artists"));
    // The album artist wins over the song's own artist, which is P.
    const Album alpha = *lib.albumOf(*lib.byPath(QStringLiteral("/n/6.mp3")));
    EXPECT_EQ(alpha.artist, QStringLiteral("The Band"));

    QStringList artistNames;
    for (const Artist& a : lib.artists()) artistNames.append(a.name);
    // Artists come from the song's artist field: "The Band" is an album artist and gets no entry,
    // while "f" is listed under P.
    EXPECT_EQ(artistNames, (QStringList{"P", "Q", "Solo"}));
    EXPECT_EQ(titles(lib.artists()[0].tracks), (QStringList{"d", "f"}));
    // P has "d" on "mix" and "f" on "Alpha", which makes two albums.
    EXPECT_EQ(lib.artists()[0].albumCount(), 2);

    // Paths are matched with their letter case, unlike the sorting of titles.
    EXPECT_FALSE(lib.byPath(QStringLiteral("/M/X/1.mp3")).has_value());
    EXPECT_EQ(libraryStatusText(lib.status()), QStringLiteral("LibraryStatus.ready"));
}

// A large library holds each repeated text once: the songs of an artist share its name's
// storage, and a song's tag text shares the shown text it equals. The values stay as read.
TEST_F(MediaLibraryTest, SongsKeepOneCopyOfTheTextsTheyShare) {
    std::vector<Json> maps;
    for (int i = 0; i < 4; ++i) {
        Json m = songMap(QStringLiteral("/m/x/%1.mp3").arg(i), QStringLiteral("Song %1").arg(i),
                         QStringLiteral("Solo"), QStringLiteral("One"), i, QStringLiteral("Solo"));
        // Equal to the shown title, but stored as a separate text in the map, so any sharing found
        // later was made while the tracks were built.
        m["tagTitle"] = toStd(QStringLiteral("Song %1").arg(i));
        m["tagArtist"] = "Solo";
        m["tagAlbum"] = "One";
        maps.push_back(std::move(m));
    }
    // Another artist's song: equal texts are shared, different ones are not.
    Json other = songMap(QStringLiteral("/m/y/9.mp3"), QStringLiteral("Other"), QStringLiteral("Duo"),
                         QStringLiteral("One"), 1, {}, QStringLiteral("audio/flac"));
    // Differs from the shown title, so both texts have to survive side by side.
    other["tagTitle"] = "Other (tag)";
    maps.push_back(std::move(other));
    setMaps(std::move(maps));
    test::waitFor(lib.reload());
    ASSERT_EQ(lib.allTracks().size(), 5);

    // Compares buffer addresses. QString is implicitly shared, so equal addresses mean one buffer,
    // while comparing the texts would also pass for separate copies. constData() does not detach,
    // so looking does not break the sharing.
    const auto storage = [](const QString& text) { return text.constData(); };
    const Track first = *lib.byPath(QStringLiteral("/m/x/0.mp3"));
    const Track duo = *lib.byPath(QStringLiteral("/m/y/9.mp3"));
    for (int i = 1; i < 4; ++i) {
        const Track t = *lib.byPath(QStringLiteral("/m/x/%1.mp3").arg(i));
        SCOPED_TRACE(t.path.toStdString());
        EXPECT_EQ(t.artist, QStringLiteral("Solo"));
        EXPECT_EQ(storage(t.artist), storage(first.artist));
        EXPECT_EQ(storage(t.album), storage(first.album));
        // Compared with the first song's artist, not its album artist: the sharing crosses fields
        // as well as songs.
        EXPECT_EQ(storage(t.albumArtist), storage(first.artist));
        EXPECT_EQ(storage(t.mime), storage(first.mime));
        // The tag texts are optional and are dereferenced below, so the test stops here if one is
        // absent.
        ASSERT_TRUE(t.tagArtist && t.tagAlbum && t.tagTitle);
        EXPECT_EQ(storage(*t.tagArtist), storage(first.artist));
        EXPECT_EQ(storage(*t.tagAlbum), storage(first.album));
        EXPECT_EQ(*t.tagTitle, t.title);
        // The titles differ from song to song, so here the sharing is between two fields of the
        // same track.
        EXPECT_EQ(storage(*t.tagTitle), storage(t.title));
    }
    // Another artist and another folder, yet the equal album text "One" uses the same buffer.
    EXPECT_EQ(storage(duo.album), storage(first.album));
    EXPECT_NE(storage(duo.artist), storage(first.artist));
    EXPECT_EQ(duo.mime, QStringLiteral("audio/flac"));
    EXPECT_EQ(duo.albumArtist, QString());
    EXPECT_EQ(duo.tagTitle, QStringLiteral("Other (tag)"));
    EXPECT_EQ(duo.title, QStringLiteral("Other"));
}

// The work file and the song with an empty path both carry the default audio/mpeg type, so their
// type alone would let them in. What rules them out is the path.
TEST_F(MediaLibraryTest, KeepsOnlyPlayableSongsThatAreNotWorkFiles) {
    setMaps({
        songMap("/m/keep.mp3", "keep"),
        songMap("/m/clip.mp4", "video", "A", "Al", 0, {}, QString()),
        songMap("/m/song.orlun-new-1a2b.mp3", "work"),
        songMap("", "nopath"),
        songMap("/m/notes.txt", "text", "A", "Al", 0, {}, QString()),
    });
    test::waitFor(lib.reload());
    EXPECT_EQ(titles(lib.allTracks()), QStringList{"keep"});
}

// "/m/x" hides a.mp3, which lies directly in it. It hides neither b.mp3 in the subfolder "/m/x/y"
// nor c.mp3 in "/m/xy", whose path merely begins with the same characters.
TEST_F(MediaLibraryTest, ExcludedFoldersHideOnlyTheirDirectSongs) {
    setMaps({songMap("/m/x/a.mp3", "a"), songMap("/m/x/y/b.mp3", "b"), songMap("/m/xy/c.mp3", "c")});
    lib.setExcludedFolders({QStringLiteral("/m/x")});
    test::waitFor(lib.reload());
    // The full list keeps hidden songs; tracks(), byPath() and the groups leave them out.
    EXPECT_EQ(titles(lib.allTracks()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(titles(lib.tracks()), (QStringList{"b", "c"}));
    EXPECT_FALSE(lib.byPath(QStringLiteral("/m/x/a.mp3")).has_value());
    // The visible songs are found by path although the full list holds more before them.
    for (const auto& [path, title] : {std::pair{"/m/x/y/b.mp3", "b"}, std::pair{"/m/xy/c.mp3", "c"}}) {
        const auto found = lib.byPath(QString::fromUtf8(path));
        ASSERT_TRUE(found.has_value()) << path;
        EXPECT_EQ(found->title, QString::fromUtf8(title)) << path;
        EXPECT_EQ(found->path, QString::fromUtf8(path));
    }
    EXPECT_EQ(lib.artists().size(), 1);
    // All three songs are by artist "A", so a count of 2 shows that the group is made from the
    // visible songs.
    EXPECT_EQ(lib.artists()[0].tracks.size(), 2);
}

TEST_F(MediaLibraryTest, GroupsFollowARescanAndGroupsTakenBeforeKeepTheirSongs) {
    // The source holds this pointer, so replacing the pointed-to list later acts as a changed disk
    // without installing another source.
    auto maps = std::make_shared<TrackMaps>(share({songMap("/m/1.mp3", "one", "P", "Al", 1),
                                                   songMap("/m/2.mp3", "two", "P", "Al", 2),
                                                   songMap("/m/3.mp3", "three", "Q", "Be", 1)}));
    lib.setTrackSource([maps]() -> QCoro::Task<TrackMaps> { co_return *maps; });
    test::waitFor(lib.reload());
    // The album and the artist are taken by value before the rescan, since they are compared with
    // the new state at the end.
    const Album before = *lib.albumOf(*lib.byPath(QStringLiteral("/m/1.mp3")));
    const Artist artistBefore = lib.artists()[0];
    EXPECT_EQ(titles(before.tracks), (QStringList{"one", "two"}));

    // The rescan: "one" is gone, "two" moved to the other album and artist, two songs are new.
    *maps = share({songMap("/m/2.mp3", "two", "Q", "Be", 0), songMap("/m/3.mp3", "three", "Q", "Be", 1),
                   songMap("/m/4.mp3", "four", "P", "Al", 3), songMap("/m/0.mp3", "zero", "P", "Al", 1)});
    test::waitFor(lib.reload());
    // The indexing below needs this count; fewer albums must end the test here.
    ASSERT_EQ(lib.albums().size(), 2);
    EXPECT_EQ(lib.albums()[0].title, QStringLiteral("Al"));
    EXPECT_EQ(titles(lib.albums()[0].tracks), (QStringList{"zero", "four"}));  // by track number
    EXPECT_EQ(lib.albums()[1].title, QStringLiteral("Be"));
    EXPECT_EQ(titles(lib.albums()[1].tracks), (QStringList{"two", "three"}));
    EXPECT_EQ(lib.albums()[1].artist, QStringLiteral("Q"));
    ASSERT_EQ(lib.artists().size(), 2);
    // The same two songs stand the other way round in the album: "zero" has track 1 and "four"
    // track 3, while an artist's songs go by title.
    EXPECT_EQ(titles(lib.artists()[0].tracks), (QStringList{"four", "zero"}));  // by title
    EXPECT_EQ(titles(lib.artists()[1].tracks), (QStringList{"three", "two"}));
    EXPECT_EQ(lib.artists()[1].albumCount(), 1);
    EXPECT_FALSE(lib.byPath(QStringLiteral("/m/1.mp3")).has_value());
    // The lookup by id follows the rescan as well: a removed song's id has no path, a new song's
    // id has one.
    EXPECT_EQ(lib.pathOf(trackIdOf(QStringLiteral("/m/1.mp3"))), std::nullopt);
    EXPECT_EQ(lib.pathOf(trackIdOf(QStringLiteral("/m/0.mp3"))), QStringLiteral("/m/0.mp3"));
    EXPECT_EQ(lib.albumOf(*lib.byPath(QStringLiteral("/m/2.mp3")))->title, QStringLiteral("Be"));

    // Groups taken before the rescan still hold the songs they were made of.
    EXPECT_EQ(titles(before.tracks), (QStringList{"one", "two"}));
    // The rescan gave "two" the artist Q; the copy held here still says P, so later reloads do not
    // write into tracks already handed out.
    EXPECT_EQ(before.tracks[1].artist, QStringLiteral("P"));
    EXPECT_EQ(titles(artistBefore.tracks), (QStringList{"one", "two"}));
}

// A failing source does not throw out of reload(). The library ends up ready, with an error text
// and with empty lists, instead of showing songs of the scan before.
TEST_F(MediaLibraryTest, FailedReloadEmptiesLibraryAndNextSuccessClearsError) {
    setMaps({songMap("/m/a.mp3", "a")});
    test::waitFor(lib.reload());
    ASSERT_EQ(lib.tracks().size(), 1);

    struct Case {
        const char* name;
        MediaLibrary::TrackSource source;
        QString error;
    };
    const Case cases[] = {
        {"source throws",
         []() -> QCoro::Task<TrackMaps> {
             throw OrlunError(QStringLiteral("Exists failed"));
             // Never reached, but a co_return is what makes this lambda a coroutine. Without it
             // the exception would leave the call itself instead of being kept in the task.
             co_return TrackMaps{};
         },
         QStringLiteral("Exists failed")},
        {"malformed map",
         []() -> QCoro::Task<TrackMaps> {
             // One good song and one without an id: a single malformed map rejects the whole list,
             // so "b" must not appear either.
             co_return share({songMap("/m/b.mp3", "b"), Json{{"path", "/m/c.mp3"}}});
         },
         QStringLiteral("Track map member \"id\" is not a number")},
        {"malformed map in a list built on the worker",
         []() -> QCoro::Task<TrackMaps> {
             std::vector<Json> maps;
             // This many good songs plus the broken one reach the size from which lists are built
             // on the worker. The broken map comes last, and the error must still arrive with the
             // same text as from a small list.
             for (int i = 0; i < MediaLibrary::kBuildOnWorkerFrom; ++i) {
                 maps.push_back(songMap(QStringLiteral("/m/%1.mp3").arg(i), QStringLiteral("s%1").arg(i)));
             }
             maps.push_back(Json{{"path", "/m/c.mp3"}});
             co_return share(std::move(maps));
         },
         QStringLiteral("Track map member \"id\" is not a number")},
    };
    for (const auto& c : cases) {
        setMaps({songMap("/m/a.mp3", "a")});
        // Fills the library before the failing source is installed; otherwise the empty lists
        // checked below would prove nothing.
        test::waitFor(lib.reload());
        lib.setTrackSource(c.source);
        test::waitFor(lib.reload());
        EXPECT_EQ(lib.status(), LibraryStatus::ready) << c.name;
        EXPECT_EQ(lib.error(), c.error) << c.name;
        EXPECT_TRUE(lib.allTracks().isEmpty()) << c.name;
        EXPECT_TRUE(lib.tracks().isEmpty()) << c.name;
        EXPECT_TRUE(lib.albums().isEmpty()) << c.name;
        EXPECT_TRUE(lib.artists().isEmpty()) << c.name;
        EXPECT_FALSE(lib.byPath(QStringLiteral("/m/a.mp3")).has_value()) << c.name;
    }
    setMaps({songMap("/m/a.mp3", "a")});
    test::waitFor(lib.reload());
    EXPECT_FALSE(lib.error().has_value());
    EXPECT_EQ(lib.tracks().size(), 1);
}

// A source may take the number of the list the library holds and answer with a number and no list,
// meaning that list still stands. Without a number the library is asking for a full list.
TEST_F(MediaLibraryTest, UnchangedAnswerKeepsTheSongsOfTheListItNames) {
    std::vector<std::optional<quint64>> asked;
    MediaLibrary::SourceAnswer next;
    // Reads `next` when called, so the loop has to set it before reload(). The argument is
    // recorded to show which list the library believed it had.
    lib.setTrackSource([&](std::optional<quint64> applied) -> QCoro::Task<MediaLibrary::SourceAnswer> {
        asked.push_back(applied);
        co_return next;
    });
    const auto list = [](std::vector<Json> maps) { return std::optional<TrackMaps>(share(std::move(maps))); };
    struct Step {
        const char* name;
        // Runs just before the reload, for changes made between two scans.
        std::function<void()> before;
        MediaLibrary::SourceAnswer answer;
        // The expected argument of the source, as opposed to the outer vector of the same name,
        // which records the real ones.
        std::optional<quint64> asked;
        QStringList all, visible;
        bool failed;
    };
    const QStringList both{"a", "b"};
    // The number asked for trails the answers: none, then 1 after list 1, none again once the
    // language has changed, then 2 after list 2. Answering 5 while 2 is held counts as a failure
    // and empties the library, so the step after it asks without a number. An unchanged answer
    // still applies exclusions set since, as "/m/x" hiding "b" shows.
    const Step steps[] = {
        {"first list", [] {}, {1, list({songMap("/m/a.mp3", "a"), songMap("/m/x/b.mp3", "b")})},
         std::nullopt, both, both, false},
        {"unchanged", [] {}, {1, std::nullopt}, 1, both, both, false},
        {"unchanged, a folder excluded since", [this] { lib.setExcludedFolders({"/m/x"}); },
         {1, std::nullopt}, 1, both, {"a"}, false},
        {"language changed: the list is asked for again", [] { setEnglish(false); },
         {2, list({songMap("/m/a.mp3", "a"), songMap("/m/x/b.mp3", "b")})}, std::nullopt, both, {"a"}, false},
        {"unchanged in the new language", [this] { lib.setExcludedFolders({}); }, {2, std::nullopt}, 2,
         both, both, false},
        {"unchanged, naming a list not held", [] {}, {5, std::nullopt}, 2, {}, {}, true},
        {"after the failure", [] {}, {6, list({songMap("/m/a.mp3", "a")})}, std::nullopt, {"a"}, {"a"}, false},
    };
    for (const Step& s : steps) {
        s.before();
        next = s.answer;
        test::waitFor(lib.reload());
        ASSERT_FALSE(asked.empty()) << s.name;
        EXPECT_EQ(asked.back(), s.asked) << s.name;
        EXPECT_EQ(titles(lib.allTracks()), s.all) << s.name;
        EXPECT_EQ(titles(lib.tracks()), s.visible) << s.name;
        // The songs are all by artist "A", so there is one artist while a song is visible and none
        // otherwise.
        EXPECT_EQ(lib.artists().size(), s.visible.isEmpty() ? 0 : 1) << s.name;
        EXPECT_EQ(lib.byPath(QStringLiteral("/m/a.mp3")).has_value(), s.visible.contains("a")) << s.name;
        EXPECT_EQ(lib.error().has_value(), s.failed) << s.name;
        EXPECT_EQ(lib.status(), LibraryStatus::ready) << s.name;
    }
}

// A track source whose answers are released by the test, in any order.
struct GatedSource {
    // One promise per call, in the order of the calls; release() uses that position as its index.
    std::vector<std::shared_ptr<QPromise<TrackMaps>>> calls;
    MediaLibrary::TrackSource source() {
        // Captures `this`, so the object must stay in place while the source can still be called.
        // The captures are used before the co_await and not after the coroutine resumes.
        return [this]() -> QCoro::Task<TrackMaps> {
            auto p = std::make_shared<QPromise<TrackMaps>>();
            p->start();
            calls.push_back(p);
            QFuture<TrackMaps> f = p->future();
            co_return co_await f;
        };
    }
    void release(size_t i, TrackMaps maps) {
        calls[i]->addResult(std::move(maps));
        // Adding the result is not enough: the awaiting reload goes on once the future is
        // finished.
        calls[i]->finish();
    }
};

TEST_F(MediaLibraryTest, OnlyTheNewestOverlappingReloadIsApplied) {
    // Release orders: older first, newer first.
    for (bool olderFirst : {true, false}) {
        // A library of its own for each order, so that it starts empty and the first round cannot
        // influence the second.
        MediaLibrary lib2;
        GatedSource gate;
        lib2.setTrackSource(gate.source());
        auto first = lib2.reload();
        auto second = lib2.reload();
        // Both sources have been called although nothing was awaited yet. Index 0 therefore
        // belongs to the older reload and index 1 to the newer one.
        ASSERT_EQ(gate.calls.size(), 2u);
        const TrackMaps stale = share({songMap("/m/deleted.mp3", "deleted")});
        const TrackMaps fresh = share({songMap("/m/kept.mp3", "kept")});
        if (olderFirst) {
            gate.release(0, stale);
            test::waitFor(std::move(first));
            // The older scan's end changes nothing: the newer one is still loading.
            EXPECT_EQ(lib2.status(), LibraryStatus::loading);
            EXPECT_TRUE(lib2.tracks().isEmpty());
            gate.release(1, fresh);
            test::waitFor(std::move(second));
        } else {
            gate.release(1, fresh);
            test::waitFor(std::move(second));
            EXPECT_EQ(lib2.status(), LibraryStatus::ready);
            // The older answer arrives after the newer one has been applied, and must not bring
            // "deleted" back.
            gate.release(0, stale);
            test::waitFor(std::move(first));
        }
        EXPECT_EQ(lib2.status(), LibraryStatus::ready) << olderFirst;
        EXPECT_EQ(titles(lib2.tracks()), QStringList{"kept"}) << olderFirst;
    }
}

// A large library's lists are built on a worker: until they are whole the library shows the
// old ones, then every list changes at once.
TEST_F(MediaLibraryTest, ALargeLibraryIsBuiltOffTheLoopAndTakesOverWhole) {
    // Safely above the threshold, so these lists are built on the worker.
    const int n = MediaLibrary::kBuildOnWorkerFrom + 100;
    // Songs titled `prefix` + number; every tenth names no artist, and album 0 has several
    // artists and no album artist.
    const auto songs = [n](const QString& prefix) {
        std::vector<Json> maps;
        for (int i = 0; i < n; ++i) {
            Json map = songMap(QStringLiteral("/m/%1/%2.mp3").arg(prefix).arg(i), prefix + QString::number(i),
                               QStringLiteral("Artist %1").arg(i % 7), QStringLiteral("Album %1").arg(i % 13));
            // A null artist, not an empty one; the library shows its own text for it, which is
            // checked on song 10 below.
            if (i % 10 == 0) map["artist"] = nullptr;
            maps.push_back(std::move(map));
        }
        return maps;
    };
    // Every list and lookup shows the songs of one build.
    const auto whole = [&](const QString& prefix) {
        const auto ours = [&](const Track& t) { return t.title.startsWith(prefix); };
        bool ok = lib.allTracks().size() == n && lib.tracks().size() == n;
        for (const Track& t : lib.tracks()) ok = ok && ours(t);
        for (const Album& a : lib.albums()) ok = ok && std::all_of(a.tracks.begin(), a.tracks.end(), ours);
        for (const Artist& a : lib.artists()) ok = ok && std::all_of(a.tracks.begin(), a.tracks.end(), ours);
        const auto first = lib.byPath(QStringLiteral("/m/%1/1.mp3").arg(prefix));
        return ok && first && first->title == prefix + "1" && lib.pathOf(first->id) == first->path;
    };

    setMaps(songs(QStringLiteral("old")));
    test::waitFor(lib.reload());
    ASSERT_TRUE(whole(QStringLiteral("old")));
    // The texts of the moment's language reach the worker.
    const auto byTitle = [&](const QString& title) {
        for (const Track& t : lib.tracks()) {
            if (t.title == title) return t;
        }
        return Track();
    };
    // 10 % 10 is 0, so this song had a null artist. The English text shows that the language set
    // in SetUp was used for a list built on the worker.
    EXPECT_EQ(byTitle(QStringLiteral("old10")).artist, QStringLiteral("Unknown artist"));
    const auto album0 = lib.albumOf(byTitle(QStringLiteral("old0")));
    ASSERT_TRUE(album0.has_value());
    // Album 0 holds songs 0, 13, 26 and so on. Song 13 is by "Artist 6" and song 26 by "Artist 5",
    // so no single name fits.
    EXPECT_EQ(album0->artist, QStringLiteral("Various artists"));

    QStringList seen;
    // Examines the whole library inside the signal; "torn" would mean that listeners are told
    // while old and new lists are mixed.
    QObject::connect(&lib, &MediaLibrary::changed, [&] {
        seen.append(whole(QStringLiteral("old")) ? QStringLiteral("old")
                    : whole(QStringLiteral("new")) ? QStringLiteral("new")
                                                   : QStringLiteral("torn"));
    });
    setMaps(songs(QStringLiteral("new")));
    auto reloading = lib.reload();
    // The source has answered; the lists are being built on the worker.
    EXPECT_EQ(lib.status(), LibraryStatus::loading);
    EXPECT_TRUE(whole(QStringLiteral("old")));
    test::waitFor(std::move(reloading));
    EXPECT_EQ(lib.status(), LibraryStatus::ready);
    EXPECT_TRUE(whole(QStringLiteral("new")));
    // The first signal announces loading and still finds the old songs; the second comes when the
    // new ones are complete.
    EXPECT_EQ(seen, (QStringList{"old", "new"}));

    // A reload started while a build runs on the worker is the one that counts.
    setMaps(songs(QStringLiteral("late")));
    auto older = lib.reload();
    // The source can be replaced now, because the older reload has already taken its list.
    // Whichever build ends last, "small" has to win.
    setMaps({songMap("/m/small.mp3", "small")});
    auto newer = lib.reload();
    test::waitFor(std::move(older));
    test::waitFor(std::move(newer));
    EXPECT_EQ(titles(lib.tracks()), QStringList{"small"});
    EXPECT_EQ(lib.status(), LibraryStatus::ready);
}

// An artwork source that counts calls; a track id's answer is set per test.
struct FakeArt {
    int calls = 0;
    // Shows whether a given id was asked for again, which the total alone cannot tell.
    std::map<qint64, int> callsById;
    bool fail = false;
    MediaLibrary::ArtworkSource source() {
        return [this](qint64 id, int size) -> QCoro::Task<std::optional<QByteArray>> {
            ++calls;
            ++callsById[id];
            // Thrown after counting, so failed calls are included in the counters.
            if (fail) throw PlatformError(QStringLiteral("read"));
            if (id < 0) co_return std::nullopt;  // a song without a picture
            // The answer names id and size, for example "1@100", so a picture stored under the
            // wrong key would be noticed.
            co_return QByteArray::number(id) + '@' + QByteArray::number(size);
        };
    }
};

TEST_F(MediaLibraryTest, ArtworkCacheIsBoundedLeastRecentlyUsedFirst) {
    FakeArt art;
    lib.setArtworkSource(art.source());
    // Fills the cache exactly: the 400 pictures all fit, as the unchanged call count below shows,
    // and one more pushes an entry out.
    for (int id = 1; id <= 400; ++id) test::waitFor(lib.artwork(id, 100));
    EXPECT_EQ(art.calls, 400);
    // Reading 1 through artwork makes it recent; reading 2 through cachedArtwork does not.
    EXPECT_EQ(test::waitFor(lib.artwork(1, 100)), QByteArray("1@100"));
    EXPECT_EQ(lib.cachedArtwork(2, 100), QByteArray("2@100"));
    EXPECT_EQ(art.calls, 400);

    // Entry 1 was refreshed, so 2 is now the oldest and has to go. Had cachedArtwork counted as a
    // use, 3 would have gone instead.
    test::waitFor(lib.artwork(401, 100));
    EXPECT_TRUE(lib.hasArtworkEntry(1, 100));
    EXPECT_FALSE(lib.hasArtworkEntry(2, 100));
    EXPECT_TRUE(lib.hasArtworkEntry(3, 100));
    EXPECT_FALSE(lib.cachedArtwork(2, 100).has_value());
}

TEST_F(MediaLibraryTest, ArtworkWithoutPictureIsCachedAsNothingButFailuresAreNot) {
    FakeArt art;
    lib.setArtworkSource(art.source());
    EXPECT_FALSE(test::waitFor(lib.artwork(-5, 300)).has_value());
    // The entry exists but holds nothing. cachedArtwork gives no value both here and for an
    // unknown key, so hasArtworkEntry is needed to tell the two apart.
    EXPECT_TRUE(lib.hasArtworkEntry(-5, 300));
    EXPECT_FALSE(lib.cachedArtwork(-5, 300).has_value());
    test::waitFor(lib.artwork(-5, 300));
    // The second request was answered from the empty entry, so songs without a picture are not
    // read again.
    EXPECT_EQ(art.calls, 1);

    art.fail = true;
    // The source's exception does not reach the caller, who sees the same as for a missing
    // picture. The difference is that no entry is left, so a later request tries again.
    EXPECT_FALSE(test::waitFor(lib.artwork(8, 300)).has_value());
    EXPECT_FALSE(lib.hasArtworkEntry(8, 300));
    art.fail = false;
    EXPECT_EQ(test::waitFor(lib.artwork(8, 300)), QByteArray("8@300"));
    EXPECT_EQ(art.callsById[8], 2);
}

TEST_F(MediaLibraryTest, ForgetArtworkDropsEverySizeOfOneTrackOnly) {
    FakeArt art;
    lib.setArtworkSource(art.source());
    // "112" ends in "12", so matching keys by a piece of their text would drop the wrong track's
    // pictures.
    for (qint64 id : {12, 112}) {
        for (int size : {64, 300}) test::waitFor(lib.artwork(id, size));
    }
    int versions = 0;
    QObject::connect(&lib, &MediaLibrary::artworkVersionChanged, [&] { ++versions; });
    lib.forgetArtwork(12);
    // Two sizes are dropped, but the version rises once and one signal is sent.
    EXPECT_EQ(lib.artworkVersion(), 1);
    EXPECT_EQ(versions, 1);
    EXPECT_FALSE(lib.hasArtworkEntry(12, 64));
    EXPECT_FALSE(lib.hasArtworkEntry(12, 300));
    EXPECT_TRUE(lib.hasArtworkEntry(112, 64));
    EXPECT_TRUE(lib.hasArtworkEntry(112, 300));
}

TEST_F(MediaLibraryTest, ConcurrentArtworkRequestsShareOneCallAndForgetDropsPending) {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    promise->start();
    int calls = 0;
    lib.setArtworkSource([&, promise](qint64, int) -> QCoro::Task<std::optional<QByteArray>> {
        ++calls;
        QFuture<std::optional<QByteArray>> f = promise->future();
        co_return co_await f;
    });
    auto a = lib.artwork(3, 50);
    auto b = lib.artwork(3, 50);
    // The first request is still waiting, so the cache cannot have served the second; it has
    // joined the running call.
    EXPECT_EQ(calls, 1);
    promise->addResult(QByteArray("pic"));
    promise->finish();
    EXPECT_EQ(test::waitFor(std::move(a)), QByteArray("pic"));
    EXPECT_EQ(test::waitFor(std::move(b)), QByteArray("pic"));
    EXPECT_TRUE(lib.hasArtworkEntry(3, 50));

    // A picture read before the file was rewritten does not enter the cache.
    auto later = std::make_shared<QPromise<std::optional<QByteArray>>>();
    later->start();
    lib.setArtworkSource([later](qint64, int) -> QCoro::Task<std::optional<QByteArray>> {
        QFuture<std::optional<QByteArray>> f = later->future();
        co_return co_await f;
    });
    auto c = lib.artwork(4, 50);
    // Comes between the request and its answer. The waiting caller still receives the bytes, but
    // they may predate the forgetting and are not stored.
    lib.forgetArtwork(4);
    later->addResult(QByteArray("old"));
    later->finish();
    EXPECT_EQ(test::waitFor(std::move(c)), QByteArray("old"));
    EXPECT_FALSE(lib.hasArtworkEntry(4, 50));
}

class PickPlaylistTest : public ::testing::Test {
protected:
    // Registers a handler on the media channel, replacing the one from an earlier call in the same
    // test. The answer function runs when the request arrives.
    void answerWith(std::function<QVariant()> answer) {
        hub.setHostHandler(QStringLiteral("orlun/media"), &owner,
                           [answer](QString method, QVariant) -> QCoro::Task<QVariant> {
                               // Refuses other methods, so a request under the wrong name fails
                               // the test instead of receiving a plausible answer.
                               if (method != QLatin1String("pickPlaylistFile"))
                                   throw NotImplementedError(QStringLiteral("orlun/media"), method);
                               co_return answer();
                           });
    }
    QObject owner;
    // Declared before the library, which keeps working with its address: members are destroyed in
    // reverse order, so the hub outlives the library.
    ChannelHub hub;
    MediaLibrary lib{&hub};
};

TEST_F(PickPlaylistTest, AnswersAreMappedToAFile) {
    // An invalid QVariant stands for nothing picked and is no error.
    answerWith([] { return QVariant(); });
    EXPECT_FALSE(test::waitFor(lib.pickPlaylistFile()).has_value());

    answerWith([] {
        return QVariant(QVariantMap{{"bytes", QByteArray("#EXTM3U")}, {"dir", QStringLiteral("/d")},
                                    {"name", QStringLiteral("x.m3u")}});
    });
    auto full = test::waitFor(lib.pickPlaylistFile());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->bytes, QByteArray("#EXTM3U"));
    EXPECT_EQ(full->dir, QStringLiteral("/d"));
    EXPECT_EQ(full->name, QStringLiteral("x.m3u"));

    // The bytes alone are enough for a result: the folder stays unset, while the name gets a
    // default.
    answerWith([] { return QVariant(QVariantMap{{"bytes", QByteArray("a")}}); });
    auto bare = test::waitFor(lib.pickPlaylistFile());
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->dir.has_value());
    EXPECT_EQ(bare->name, QStringLiteral("playlist.m3u8"));
}

TEST_F(PickPlaylistTest, ChannelErrorsReachTheCaller) {
    // No handler has been registered yet, so this must run before the one below is set.
    EXPECT_THROW(test::waitFor(lib.pickPlaylistFile()), NotImplementedError);
    hub.setHostHandler(QStringLiteral("orlun/media"), &owner,
                       [](QString, QVariant) -> QCoro::Task<QVariant> {
                           throw PlatformError(QStringLiteral("read"),
                                               QStringLiteral("Cannot read the playlist file"));
                           co_return QVariant();
                       });
    try {
        test::waitFor(lib.pickPlaylistFile());
        // Reached if nothing was thrown; without it a missing error would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("read"));
        EXPECT_EQ(e.message(), QStringLiteral("Cannot read the playlist file"));
    }
    // A library constructed without a hub gives the same error as a hub without a handler.
    MediaLibrary noHub;
    EXPECT_THROW(test::waitFor(noHub.pickPlaylistFile()), NotImplementedError);
}

}  // namespace
