/*
 * Pins down the numeric ids made from song paths and album tags, the reading of a Track from a
 * JSON map, and the values derived from tracks. The id tests compare against fixed literals, so a
 * change of hash shows up even if the functions still agree with each other. The map tests take
 * the complete map from baseMap(), replace or erase keys, and run under a fixture that sets the
 * display language, because the fallback texts depend on it. The group tests feed hand-built
 * tracks through TrackRows into Album and Artist, and check that a row list behaves the same
 * whether or not it goes through an index vector.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "core/json.h"
#include "library/album.h"
#include "library/artist.h"
#include "library/track.h"
#include "library/track_ids.h"
#include "library/track_rows.h"
#include "settings/l10n.h"

using namespace orlun;

namespace {

// The text is held as char16_t so that the code units the hash sees are spelled out, surrogates
// included.
struct IdCase {
    const char16_t* text;
    qint64 id;
};

// Reference values computed apart from this code (FNV-1a over UTF-16 code units).
TEST(TrackIds, TextIdOverUtf16Units) {
    // U+1F3B5 is stored as the units D83C DFB5, while U+E000 is a single unit just above the
    // surrogate range, so hashing by code point or by UTF-8 byte would give other numbers.
    const IdCase cases[] = {
        {u"", 40056181494668575},
        {u"abc", 946869201864127249},
        {u"/music/a.mp3", 1592898826050213655},
        {u"/Music/A.mp3", 3430377782084108695},
        // U+1F3B5 counts as its two surrogate units.
        {u"/m/\U0001F3B5 song.flac", 1319013521237525680},
        {u"/m/\uE000 song.flac", 3109982171212901299},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(textId(text), c.id) << text.toStdString();
        // Ids stay within 0 to 2^62 - 1, so they are never negative as qint64. The 1 in the next
        // check needs the cast, since shifting a plain int by 62 is undefined.
        EXPECT_GE(textId(text), 0);
        EXPECT_LT(textId(text), qint64(1) << 62);
    }
}

TEST(TrackIds, TrackIdKeepsCaseAndBackslash) {
    // The same number as in the textId table above: for this path the track id is the text id of
    // the path as it stands.
    EXPECT_EQ(trackIdOf(QStringLiteral("/music/a.mp3")), 1592898826050213655);
    EXPECT_EQ(trackIdOf(QStringLiteral("/m/x/y.mp3")), 3178101188224744672);
    // Two files that differ only in case, or in "\\" against "/", are two songs here.
    EXPECT_NE(trackIdOf(QStringLiteral("/Music/A.mp3")), trackIdOf(QStringLiteral("/music/a.mp3")));
    // The escaped literal holds one backslash; separators are not normalised before hashing.
    EXPECT_NE(trackIdOf(QStringLiteral("/m/x\\y.mp3")), trackIdOf(QStringLiteral("/m/x/y.mp3")));
}

TEST(TrackIds, AlbumIdGroupsByAlbumArtistElsePerFolder) {
    // Same album and album artist in two folders: one album; letter case of the tags ignored.
    EXPECT_EQ(albumIdOf(QStringLiteral("Best"), QStringLiteral("Artist A"), QStringLiteral("/m/x/1.mp3")),
              albumIdOf(QStringLiteral("best"), QStringLiteral("ARTIST A"), QStringLiteral("/n/y/2.mp3")));
    // The equality above would still hold if both ids changed together; the literal fixes the
    // value itself.
    EXPECT_EQ(albumIdOf(QStringLiteral("Best"), QStringLiteral("Artist A"), QStringLiteral("/m/x/1.mp3")),
              3436768289831570680);
    // Without album artist: the folder decides.
    EXPECT_EQ(albumIdOf(QStringLiteral("abc"), {}, QStringLiteral("/m/x/1.mp3")), 2337261358927767487);
    // Same title, no album artist: /m/x and /m/y give two albums, because the folder is part of
    // the key.
    EXPECT_NE(albumIdOf(QStringLiteral("abc"), {}, QStringLiteral("/m/x/1.mp3")),
              albumIdOf(QStringLiteral("abc"), {}, QStringLiteral("/m/y/1.mp3")));
    // Neither album nor album artist: one album per folder.
    EXPECT_EQ(albumIdOf({}, {}, QStringLiteral("/m/x/1.mp3")), 1643501678412814921);
    // The file name plays no part: 1.mp3 and 2.mp3 in /m/x land in the same album.
    EXPECT_EQ(albumIdOf({}, {}, QStringLiteral("/m/x/1.mp3")), albumIdOf({}, {}, QStringLiteral("/m/x/2.mp3")));
    // Folder paths are compared with their case kept.
    EXPECT_NE(albumIdOf({}, {}, QStringLiteral("/m/X/1.mp3")), albumIdOf({}, {}, QStringLiteral("/m/x/1.mp3")));
}

// A complete map that the reader accepts. The album artist has blanks around it so that trimming
// shows, the file name differs from the title so that a title fallback shows, and the tag keys are
// left out on purpose for the tests of their fallback.
Json baseMap() {
    return Json{{"id", 7},       {"path", "/m/x/Song.flac"}, {"title", "T"},    {"artist", "A"},
                {"album", "Al"}, {"albumId", 5},             {"durationMs", 1500}, {"mime", "audio/flac"},
                {"track", 3},    {"year", 2001},             {"albumArtist", " AA "}, {"added", 99}};
}

// Fixes the language for tests that expect English texts such as "Unknown artist". The setting
// outlives a single test, so TearDown puts it to false; it does not restore whatever was set
// before.
class TrackFromMap : public ::testing::Test {
protected:
    void SetUp() override { setEnglish(true); }
    void TearDown() override { setEnglish(false); }
};

TEST_F(TrackFromMap, ReadsEveryField) {
    const Track t = Track::fromMap(baseMap());
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.path, QStringLiteral("/m/x/Song.flac"));
    EXPECT_EQ(t.title, QStringLiteral("T"));
    EXPECT_EQ(t.artist, QStringLiteral("A"));
    EXPECT_EQ(t.album, QStringLiteral("Al"));
    EXPECT_EQ(t.albumId, 5);
    // The number in durationMs is taken as milliseconds.
    EXPECT_EQ(t.duration, std::chrono::milliseconds(1500));
    EXPECT_EQ(t.mime, QStringLiteral("audio/flac"));
    EXPECT_EQ(t.track, 3);
    EXPECT_EQ(t.year, 2001);
    // The map holds " AA "; the blanks are trimmed on reading.
    EXPECT_EQ(t.albumArtist, QStringLiteral("AA"));
    EXPECT_EQ(t.added, 99);
    // Without tag keys the display keys stand in.
    EXPECT_EQ(t.tagTitle, QStringLiteral("T"));
    EXPECT_EQ(t.tagArtist, QStringLiteral("A"));
    EXPECT_EQ(t.tagAlbum, QStringLiteral("Al"));
}

// Blank, null and "<unknown>" texts all count as missing. The display field then gets a fallback,
// the file name for a title and a localised text for artist or album, while the matching tag field
// stays without a value.
TEST_F(TrackFromMap, FallbacksForEmptyOrUnknownTexts) {
    struct Case {
        const char* key;
        Json value;
        QString display;
    };
    // The escapes are UTF-8: EF BB BF is U+FEFF and E3 80 80 is U+3000, the ideographic space.
    // Both are trimmed, also around "<unknown>", so the marker is recognised after trimming.
    const Case cases[] = {
        {"title", "<unknown>", QStringLiteral("Song.flac")},
        {"title", "   ", QStringLiteral("Song.flac")},
        {"title", nullptr, QStringLiteral("Song.flac")},
        {"artist", "", QStringLiteral("Unknown artist")},
        {"artist", " <unknown> ", QStringLiteral("Unknown artist")},
        {"album", "", QStringLiteral("Unknown album")},
        {"album", "\xEF\xBB\xBF<unknown>\xEF\xBB\xBF", QStringLiteral("Unknown album")},  // U+FEFF trims
        {"title", "\xEF\xBB\xBF\xE3\x80\x80", QStringLiteral("Song.flac")},
    };
    for (const auto& c : cases) {
        Json m = baseMap();
        m[c.key] = c.value;
        const Track t = Track::fromMap(m);
        // The key is a const char*, so one side is made a std::string to compare the text and not
        // the pointers.
        const QString display = c.key == std::string("title")    ? t.title
                                : c.key == std::string("artist") ? t.artist
                                                                 : t.album;
        const auto tag = c.key == std::string("title")    ? t.tagTitle
                         : c.key == std::string("artist") ? t.tagArtist
                                                          : t.tagAlbum;
        EXPECT_EQ(display, c.display) << c.key << " " << c.value.dump();
        EXPECT_FALSE(tag.has_value()) << c.key << " " << c.value.dump();
    }
}

// A tag key that is present decides alone: null means no tag, even though title is "T". A key that
// is absent, here tagAlbum, still takes the value of album.
TEST_F(TrackFromMap, TagKeysPresentWinEvenWhenNull) {
    Json m = baseMap();
    m["tagTitle"] = nullptr;
    m["tagArtist"] = " Raw ";
    m["albumArtist"] = "<unknown>";
    const Track t = Track::fromMap(m);
    EXPECT_FALSE(t.tagTitle.has_value());
    EXPECT_EQ(t.title, QStringLiteral("T"));
    EXPECT_EQ(t.tagArtist, QStringLiteral("Raw"));
    EXPECT_EQ(t.tagAlbum, QStringLiteral("Al"));
    // An unknown album artist becomes an empty string, with no localised text in its place. A null
    // and an empty QString compare equal, so this accepts either.
    EXPECT_EQ(t.albumArtist, QString());
}

TEST_F(TrackFromMap, NumbersMayBeAbsentNullOrFractional) {
    // Fractions are cut off, not rounded: 12.9 gives 12 and 2500.7 gives 2500. The keys left out,
    // such as track and mime, read as 0 or an empty text.
    Json m = Json{{"id", 12.9}, {"path", "/m/a.mp3"}, {"year", nullptr}, {"durationMs", 2500.7}};
    const Track t = Track::fromMap(m);
    EXPECT_EQ(t.id, 12);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(t.track, 0);
    EXPECT_EQ(t.albumId, 0);
    EXPECT_EQ(t.duration, std::chrono::milliseconds(2500));
    EXPECT_EQ(t.mime, QString());
}

TEST_F(TrackFromMap, WrongTypesAreRejected) {
    struct Case {
        const char* key;
        Json value;
    };
    // Nothing is converted between types: "7" is no id and true is no number. Null is refused for
    // id, although year and title accept it.
    const Case cases[] = {
        {"id", "7"},          {"id", nullptr},   {"path", 3},      {"title", 1},
        {"mime", Json::array()}, {"track", "3"}, {"added", true},  {"tagTitle", 5},
        {"durationMs", Json::object()},
    };
    for (const auto& c : cases) {
        Json m = baseMap();
        m[c.key] = c.value;
        EXPECT_THROW(Track::fromMap(m), FormatException) << c.key << " " << c.value.dump();
        // isReadableMap has to give the same verdict as fromMap, so each row checks both.
        EXPECT_FALSE(Track::isReadableMap(m)) << c.key << " " << c.value.dump();
    }
    EXPECT_TRUE(Track::isReadableMap(baseMap()));
    // An absent id is refused as well, unlike an absent track or year.
    Json noId = baseMap();
    noId.erase("id");
    EXPECT_THROW(Track::fromMap(noId), FormatException);
    EXPECT_THROW(Track::fromMap(Json::array()), FormatException);
    EXPECT_FALSE(Track::isReadableMap(noId));
    EXPECT_FALSE(Track::isReadableMap(Json::array()));
}

TEST(TrackDerived, FolderPathAndFolder) {
    struct Case {
        const char* path;
        const char* folderPath;
        const char* folder;
    };
    // The folder is what stands before the last slash: "/m/x/a.mp3" has it at index 4, which gives
    // "/m/x" and the name "x". With no slash, or with the last one at index 0 as in "/song.mp3",
    // the path comes back unchanged and the folder name is empty.
    const Case cases[] = {
        {"/m/x/a.mp3", "/m/x", "x"},
        {"a.mp3", "a.mp3", ""},
        {"/song.mp3", "/song.mp3", ""},
        {"", "", ""},
        {"rel/a.mp3", "rel", "rel"},
    };
    for (const auto& c : cases) {
        Track t;
        t.path = QString::fromUtf8(c.path);
        EXPECT_EQ(t.folderPath(), QString::fromUtf8(c.folderPath)) << c.path;
        EXPECT_EQ(t.folder(), QString::fromUtf8(c.folder)) << c.path;
    }
}

TEST(TrackDerived, FormatFromMimeThenExtension) {
    struct Case {
        const char* path;
        const char* mime;
        const char* format;
        bool playable;
    };
    // An unknown extension is shown in upper case but is not playable, which is why a bare .mp4
    // gives "MP4" and false while audio/mp4 makes the same path AAC. Letter case of MIME type and
    // extension is ignored. The dot in "/m.d/noext" belongs to the folder, so there is no
    // extension.
    const Case cases[] = {
        {"/m/clip.mp4", "", "MP4", false},
        {"/m/clip.mp4", "audio/mp4", "AAC", true},
        {"/m/a.opus", "audio/opus", "OGG", true},
        {"/m/a.OPUS", "", "OGG", true},
        {"/m/a.mp3", "", "MP3", true},
        {"/m/a.m4a", "", "AAC", true},
        {"/m/a.aac", "", "AAC", true},
        {"/m/a.wav", "", "WAV", true},
        {"/m/a.Flac", "", "FLAC", true},
        // The MIME type is tested first.
        {"/m/a.mp3", "audio/flac", "FLAC", true},
        {"/m/a.txt", "AUDIO/MPEG", "MP3", true},
        {"/m/a.txt", "", "TXT", false},
        {"/m.d/noext", "", "", false},
    };
    for (const auto& c : cases) {
        Track t;
        t.path = QString::fromUtf8(c.path);
        t.mime = QString::fromUtf8(c.mime);
        EXPECT_EQ(t.format(), QString::fromUtf8(c.format)) << c.path << " " << c.mime;
        EXPECT_EQ(t.isPlayable(), c.playable) << c.path << " " << c.mime;
    }
}

Track song(qint64 albumId, int year, qint64 added) {
    Track t;
    t.albumId = albumId;
    t.year = year;
    t.added = added;
    return t;
}

TEST(Groups, AlbumAndArtistMaxima) {
    // Each maximum is taken on its own: the year 1999 comes from the first song and the added
    // value 30 from the second.
    const Album a(1, QStringLiteral("t"), QStringLiteral("a"), TrackRows(QList<Track>{song(1, 1999, 10), song(1, 0, 30)}));
    EXPECT_EQ(a.year, 1999);
    EXPECT_EQ(a.added, 30);
    // Without rows both maxima are 0.
    const Album empty(2, {}, {}, TrackRows());
    EXPECT_EQ(empty.year, 0);
    EXPECT_EQ(empty.added, 0);

    // Album ids 1, 2, 1 hold two distinct values, so albumCount() is 2 for three songs.
    const Artist r(QStringLiteral("r"), TrackRows(QList<Track>{song(1, 0, 5), song(2, 0, 3), song(1, 0, 1)}));
    EXPECT_EQ(r.added, 5);
    EXPECT_EQ(r.albumCount(), 2);
}

TEST(Groups, RowsKeepTheirOrderAndCompareBySongs) {
    const QList<Track> all{song(1, 0, 1), song(2, 0, 2), song(3, 0, 3)};
    // The vector holds positions in the list: row 0 is all[2] and row 1 is all[0], so the view can
    // reorder and leave out songs.
    const TrackRows picked(all, std::make_shared<const std::vector<int>>(std::vector<int>{2, 0}));
    // Stops the test here on a wrong size, since first() and last() below need rows.
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked.first().albumId, 3);
    EXPECT_EQ(picked.last().albumId, 1);
    QList<qint64> walked;
    for (const Track& t : picked) walked.append(t.albumId);
    EXPECT_EQ(walked, (QList<qint64>{3, 1}));
    EXPECT_EQ(picked.toList(), (QList<Track>{all[2], all[0]}));

    // Equal when they list the same songs in the same order, whatever list holds them.
    EXPECT_EQ(picked, TrackRows(QList<Track>{all[2], all[0]}));
    EXPECT_NE(picked, TrackRows(QList<Track>{all[0], all[2]}));
    EXPECT_NE(picked, TrackRows(all));
    EXPECT_EQ(TrackRows(all), TrackRows(all));
    // Equal pointers mean that the returned list shares the buffer of all; a copy with equal songs
    // would fail here.
    EXPECT_EQ(TrackRows(all).toList().constData(), all.constData());  // every row: no copy
}

}  // namespace
