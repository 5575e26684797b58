// Reading, matching and writing playlist files.

#include <gtest/gtest.h>

#include <QStringList>

#include "playlists/m3u_document.h"
#include "playlists/m3u_match.h"
#include "playlists/m3u_paths.h"
#include "playlists/m3u_writer.h"
#include "playlists/playlist_file_name.h"
#include "playlists/track_path_index.h"
#include "playlist_test_support.h"

using namespace orlun;

namespace {

QStringList paths(const M3uDocument& doc) {
    QStringList out;
    for (const M3uEntry& e : doc.entries) out.append(e.path);
    return out;
}

// Writes the byte order mark FF FE, then each UTF-16 unit with its low byte first: "a" becomes 61
// 00. A character outside the basic plane goes out as its two surrogate units.
QByteArray utf16le(const QString& s) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The same text with the mark FE FF and the high byte first, so "a" becomes 00 61.
QByteArray utf16be(const QString& s) {
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}

}  // namespace

// The same two paths must come out of each Unicode form, with or without a mark. A lone byte at
// the end of UTF-16 text is dropped, and CR, LF and CRLF each end a line, even mixed in one file.
// Directives and blank lines give no entry, and white space around a path is removed.
TEST(M3uParse, ReadsEveryEncodingAndLineEnd) {
    const QString body = QStringLiteral("#EXTM3U\r\n#EXTINF:10,A - B\r\n/m/曲.mp3\r\nrel/b.mp3\r\n");
    // テスト.mp3 in code page 932: not valid UTF-8, so read through the CP932 table.
    const QByteArray sjis("#EXTM3U\r\n\x83\x65\x83\x58\x83\x67.mp3\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"utf8", body.toUtf8(), {"/m/曲.mp3", "rel/b.mp3"}},
        {"utf8 with BOM", QByteArray("\xEF\xBB\xBF") + body.toUtf8(), {"/m/曲.mp3", "rel/b.mp3"}},
        {"utf16le", utf16le(body), {"/m/曲.mp3", "rel/b.mp3"}},
        {"utf16le odd byte", utf16le(body) + QByteArray("\x41", 1), {"/m/曲.mp3", "rel/b.mp3"}},
        {"utf16be", utf16be(body), {"/m/曲.mp3", "rel/b.mp3"}},
        {"cp932", sjis, {"テスト.mp3"}},
        {"LF only", QByteArray("a.mp3\nb.mp3\n"), {"a.mp3", "b.mp3"}},
        {"CR only", QByteArray("a.mp3\rb.mp3"), {"a.mp3", "b.mp3"}},
        {"mixed, no final break", QByteArray("a.mp3\r\n\r\nb.mp3\rc.mp3"),
         {"a.mp3", "b.mp3", "c.mp3"}},
        {"indented directive, blank lines", QByteArray("  #EXTINF:1,x\n \t \n  a.mp3  \n#x\n"),
         {"a.mp3"}},
        {"empty", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths(parseM3u(c.bytes)), c.expected) << c.name;
    }
}

// A URL needs a scheme of at least two characters that begins with a letter, which keeps a drive
// such as C: from being taken for one. File URIs are a class of their own: isUrl is false for
// them, their scheme may be in either case, and "file:" without two slashes is a plain path.
TEST(M3uParse, TellsUrlsFromFileUrisAndPaths) {
    struct Case {
        const char* path;
        bool isUrl;
        bool isFileUrl;
    };
    const Case cases[] = {
        {"http://host/a.mp3", true, false},   {"smb://server/share/a.mp3", true, false},
        {"ab+c.d-e://x", true, false},        {"a://x", false, false},  // scheme too short
        {"1a://x", false, false},             {"file:///m/a.mp3", false, true},
        {"FILE:///m/a.mp3", false, true},     {"C:\\Music\\a.mp3", false, false},
        {"/m/a.mp3", false, false},           {"file:/m/a.mp3", false, false},
    };
    for (const Case& c : cases) {
        const M3uEntry e{QString::fromUtf8(c.path)};
        EXPECT_EQ(e.isUrl(), c.isUrl) << c.path;
        EXPECT_EQ(e.isFileUrl(), c.isFileUrl) << c.path;
    }
}

// Absolute entries come back as written, and relative ones are joined to the folder with their
// ".." left in place. The style of the folder decides how a file URI is read: below C:\Lists it
// becomes a Windows path, where a host turns into a network share, while below /m a host gives no
// path.
TEST(M3uPaths, ResolvesEntriesAgainstTheFileFolder) {
    struct Case {
        const char* base;
        const char* entry;
        // Empty when the entry names no local file, as with other URLs or a malformed escape.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"/Users/u/Lists", "a.mp3", QStringLiteral("/Users/u/Lists/a.mp3")},
        {"/Users/u/Lists", "../Music/a.mp3", QStringLiteral("/Users/u/Lists/../Music/a.mp3")},
        {"C:\\Lists", "..\\Music\\a.mp3", QStringLiteral("C:/Lists/../Music/a.mp3")},
        {"/m", "/abs/a.mp3", QStringLiteral("/abs/a.mp3")},
        {"/m", "\\abs\\a.mp3", QStringLiteral("\\abs\\a.mp3")},
        {"/m", "D:\\Music\\a.mp3", QStringLiteral("D:\\Music\\a.mp3")},
        {"/m", "d:/Music/a.mp3", QStringLiteral("d:/Music/a.mp3")},
        {"/m", "smb://server/share/a.mp3", std::nullopt},
        {"/m", "file:///Users/u/Music/a%20b.mp3", QStringLiteral("/Users/u/Music/a b.mp3")},
        {"/m", "file:///m/%E6%9B%B2.mp3", QStringLiteral("/m/曲.mp3")},
        {"/m", "file:///m/100%.mp3", QStringLiteral("/m/100%.mp3")},  // stray % kept
        {"/m", "file:///m/a%2Fb.mp3", std::nullopt},   // an escaped separator names no file
        {"/m", "file:///m/%FF.mp3", std::nullopt},     // not UTF-8
        {"/m", "file:///m/a.mp3?x=1", std::nullopt},   // a query names no file
        {"/m", "file:///m/%231.mp3", QStringLiteral("/m/#1.mp3")},
        {"/m", "file://server/share/a.mp3", std::nullopt},  // a host has no POSIX path
        {"C:\\Lists", "file:///C:/Music/a%20b.mp3", QStringLiteral("C:\\Music\\a b.mp3")},
        {"C:\\Lists", "file:///D|/a.mp3", QStringLiteral("D:\\a.mp3")},
        {"C:\\Lists", "file://server/share/a.mp3", QStringLiteral("\\\\server\\share\\a.mp3")},
        {"C:\\Lists", "file:///C:/a%3Fb.mp3", std::nullopt},  // "?" cannot be in a name there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveEntryPath(M3uEntry{QString::fromUtf8(c.entry)}, QString::fromUtf8(c.base)),
                  c.expected)
            << c.base << " + " << c.entry;
    }
}

// Two spellings of a path must give one key, so separators, "." and "..", doubled slashes and
// Unicode composition are evened out. A ".." at the root vanishes, but at the start of a relative
// path it has to stay. Letter case is kept, because two files may differ in nothing else.
TEST(M3uPaths, KeysAreNormalisedButKeepLetterCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Lists/../Music/a.mp3", "C:/Music/a.mp3"},
        {"C:\\Lists\\..\\Music\\a.mp3", "C:/Music/a.mp3"},
        {"/m//x/./a.mp3/", "/m/x/a.mp3"},
        {"/../a.mp3", "/a.mp3"},
        {"../../a.mp3", "../../a.mp3"},
        {"a/..", "."},
        {"", "."},
        {"/Music/A.mp3", "/Music/A.mp3"},
        {"/m/Cafe\xcc\x81.mp3", "/m/Caf\xc3\xa9.mp3"},  // NFD -> NFC
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalizePathKey(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

// An exact key is tried first, then the last components of the path, which count only if they
// point to a single song. A1\Album\01.mp3 finds song 1, whereas A3 leaves just Album/01.mp3,
// shared by songs 1 and 2, and so finds none.
TEST(TrackPathIndex, FindsExactPathsThenUniqueTails) {
    TrackPathIndex index;
    index.add(QStringLiteral("/lib/A1/Album/01.mp3"), QStringLiteral("1"));
    index.add(QStringLiteral("/lib/A2/Album/01.mp3"), QStringLiteral("2"));
    index.add(QStringLiteral("/lib/B/Solo/02.mp3"), QStringLiteral("3"));
    index.add(QStringLiteral("/c.mp3"), QStringLiteral("4"));
    // Normalises to the key of song 3. The later id takes over that key, but the tail Solo/02.mp3
    // now stands for two ids and no longer answers.
    index.add(QStringLiteral("/lib/B/Solo/../Solo/02.mp3"), QStringLiteral("5"));  // same key

    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"/lib/A1/Album/01.mp3", QStringLiteral("1")},
        {"/lib/B/Solo/02.mp3", QStringLiteral("5")},  // the later add wins the exact key
        {"D:\\Music\\A1\\Album\\01.mp3", QStringLiteral("1")},  // last three components
        {"D:\\Music\\A3\\Album\\01.mp3", std::nullopt},  // two songs end in Album/01.mp3
        {"E:\\x\\Solo\\02.mp3", std::nullopt},  // tail shared by ids 3 and 5
        {"/elsewhere/c.mp3", QStringLiteral("4")},
        {"/lib/a1/album/01.mp3", QStringLiteral("1")},  // one song without letter case
        {"/nowhere/zz.mp3", std::nullopt},
    };
    for (const auto& [path, id] : cases) {
        EXPECT_EQ(index.lookup(QString::fromUtf8(path)), id) << path;
    }
}

// Folding the letter case is a fallback after the exact rules, for whole paths and for tails
// alike, and it too needs a single answer.
TEST(TrackPathIndex, IgnoresLetterCaseOnlyWhenExactlyOneSongAnswers) {
    TrackPathIndex index;
    index.add(QStringLiteral("/lib/Artist/Album/01.mp3"), QStringLiteral("1"));
    // Songs 2 and 3 differ only in case as whole paths; songs 4 and 5 do so only in their last two
    // components, which tests the folded tails on their own.
    index.add(QStringLiteral("/lib/Pair/Song.mp3"), QStringLiteral("2"));
    index.add(QStringLiteral("/lib/Pair/song.mp3"), QStringLiteral("3"));
    index.add(QStringLiteral("/lib/X/Twin/t.mp3"), QStringLiteral("4"));
    index.add(QStringLiteral("/lib/Y/twin/T.mp3"), QStringLiteral("5"));

    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"D:\\Music\\artist\\album\\01.mp3", QStringLiteral("1")},
        {"/LIB/ARTIST/ALBUM/01.MP3", QStringLiteral("1")},
        {"/lib/Pair/Song.mp3", QStringLiteral("2")},  // exact beats the folded rule
        {"/lib/Pair/song.mp3", QStringLiteral("3")},
        {"/lib/pair/SONG.mp3", std::nullopt},  // two songs differ only in case
        {"C:\\pair\\SONG.MP3", std::nullopt},
        {"E:\\z\\TWIN\\t.MP3", std::nullopt},  // folded tails name songs 4 and 5
        {"E:\\z\\Twin\\t.mp3", QStringLiteral("4")},  // exact tail first
    };
    for (const auto& [path, id] : cases) {
        EXPECT_EQ(index.lookup(QString::fromUtf8(path)), id) << path;
    }
}

// Whether a backslash separates folders depends on the form of the path. In one starting with "/"
// it is part of the name; in one with a drive letter it splits, so X:\m\a\b.mp3 ends in the
// components of song 2.
TEST(TrackPathIndex, LocalBackslashIsAFileNameCharacter) {
    // "a\b.mp3" in /m and "b.mp3" in the subfolder /m/a are two songs.
    TrackPathIndex index;
    index.add(QStringLiteral("/m/a\\b.mp3"), QStringLiteral("1"));
    index.add(QStringLiteral("/m/a/b.mp3"), QStringLiteral("2"));
    EXPECT_EQ(index.lookup(QStringLiteral("/m/a\\b.mp3")), QStringLiteral("1"));
    EXPECT_EQ(index.lookup(QStringLiteral("/m/a/b.mp3")), QStringLiteral("2"));
    // A playlist written elsewhere uses "\" as its separator.
    EXPECT_EQ(index.lookup(QStringLiteral("X:\\m\\a\\b.mp3")), QStringLiteral("2"));
}

// Each of the five entries ends up in one place: three matches in file order, with the repeat of
// song 12 kept, one unmatched entry in its original spelling, and one URL that is only counted.
// The last entry lies on a drive unknown here and is found by its tail.
TEST(M3uMatch, KeepsEntryOrderRepeatsAndCountsUrls) {
    TrackPathIndex index;
    index.add(QStringLiteral("/m/Artist/Album/01.mp3"), QStringLiteral("11"));
    index.add(QStringLiteral("/m/Artist/Album/02.mp3"), QStringLiteral("12"));
    const M3uDocument doc = parseM3u(
        "#EXTM3U\r\n"
        "..\\Artist\\Album\\02.mp3\r\n"
        "http://radio/stream\r\n"
        "file:///m/Artist/Album/01.mp3\r\n"
        "missing.mp3\r\n"
        "X:\\Old\\Artist\\Album\\02.mp3\r\n");
    const M3uMatch m = matchM3u(doc, QStringLiteral("/m/Lists"), index);
    EXPECT_EQ(m.matched, (QStringList{"12", "11", "12"}));
    EXPECT_EQ(m.unmatched, QStringList{"missing.mp3"});
    EXPECT_EQ(m.skippedUrls, 1);
}

// Shared leading folders are dropped and each remaining folder becomes a "..": from /m/Playlists
// to /other/a.mp3 takes two steps up. Between two drives there is no relative path, so the
// absolute one is written, with forward slashes. The result keeps the track's own letter case and
// is in composed form.
TEST(M3uPaths, WritesPathsRelativeToThePlaylistFolder) {
    struct Case {
        const char* track;
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"/Users/u/Music/Artist/a.mp3", "/Users/u/Music/Playlists", "../Artist/a.mp3"},
        {"/m/Playlists/a.mp3", "/m/Playlists", "a.mp3"},
        {"/m/Playlists/sub/a.mp3", "/m/Playlists/", "sub/a.mp3"},
        {"/other/a.mp3", "/m/Playlists", "../../other/a.mp3"},
        {"/M/a.mp3", "/m/Playlists", "../../M/a.mp3"},  // POSIX: case counts
        {"D:\\Music\\a.mp3", "C:\\Lists", "D:/Music/a.mp3"},  // another drive
        {"C:\\Music\\A\\a.mp3", "c:/music/Lists", "../A/a.mp3"},  // Windows: case ignored
        {"/m/Cafe\xcc\x81.mp3", "/m", "Caf\xc3\xa9.mp3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeForM3u(QString::fromUtf8(c.track), QString::fromUtf8(c.folder)),
                  QString::fromUtf8(c.expected))
            << c.track << " in " << c.folder;
    }
}

// Halves round away from zero: 2500 ms gives 3 and -1500 ms gives -2. The " - " appears only when
// artist and title both have text. Each line break character becomes one space, so CR LF leaves
// two; a break left in would turn "/etc/x.mp3" into a line of its own, read back as an entry.
TEST(M3uWrite, ExtinfRoundsSecondsAndBlanksEveryLineBreak) {
    struct Case {
        qint64 ms;
        std::optional<QString> artist;
        std::optional<QString> title;
        const char* expected;
    };
    const Case cases[] = {
        {1500, QStringLiteral("A"), QString(), "#EXTINF:2,A"},
        {1500, std::nullopt, std::nullopt, "#EXTINF:2,"},
        {1499, QString(), QStringLiteral("T"), "#EXTINF:1,T"},
        {2500, QStringLiteral("A"), QStringLiteral("T"), "#EXTINF:3,A - T"},
        {-1500, std::nullopt, std::nullopt, "#EXTINF:-2,"},
        {0, QStringLiteral("A\r\n/etc/x.mp3"), QStringLiteral("B\rC\u0085D\u2028E\u2029F"),
         "#EXTINF:0,A  /etc/x.mp3 - B C D E F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extinfLine(M3uWriteItem{QStringLiteral("/a.mp3"), c.ms, c.artist, c.title}),
                  QString::fromUtf8(c.expected));
    }
}

TEST(M3uWrite, ExactBytesOfAFile) {
    const QString list = QStringLiteral("/home/u/Music/Playlists/Mix.m3u8");
    // Apart from the plain first song and the non-ASCII name, these paths would not survive as
    // bare lines: one starting with "#" would read as a directive, one with a line break would
    // split in two, and one ending in a space would be trimmed.
    const QList<M3uWriteItem> items = {
        {QStringLiteral("/home/u/Music/Artist/01 Song.mp3"), 241'600, QStringLiteral("Artist"),
         QStringLiteral("Song")},
        {QStringLiteral("/home/u/Music/Playlists/日本.flac"), 0, std::nullopt, std::nullopt},
        {QStringLiteral("/home/u/Music/Playlists/#1 Hit.mp3"), 1000, QStringLiteral("X"),
         QStringLiteral("Ti\ntle")},
        {QStringLiteral("/home/u/Music/a\nb.mp3"), 2000, QStringLiteral("Y"), std::nullopt},
        {QStringLiteral("/home/u/Music/trailing .mp3 "), 0, std::nullopt, std::nullopt},
    };
    // The "#" name gets a leading "./", while the line break and the trailing space force a file
    // URI with escapes. The duration 241600 ms is rounded to 242 s.
    const QByteArray expected =
        "#EXTM3U\r\n"
        "#EXTINF:242,Artist - Song\r\n"
        "../Artist/01 Song.mp3\r\n"
        "#EXTINF:0,\r\n"
        "\xE6\x97\xA5\xE6\x9C\xAC.flac\r\n"
        "#EXTINF:1,X - Ti tle\r\n"
        "./#1 Hit.mp3\r\n"
        "#EXTINF:2,Y\r\n"
        "file:///home/u/Music/a%0Ab.mp3\r\n"
        "#EXTINF:0,\r\n"
        "file:///home/u/Music/trailing%20.mp3%20\r\n";
    EXPECT_EQ(buildM3u8(list, items), expected);
    // An empty list still gives a valid file, with the header alone.
    EXPECT_EQ(buildM3u8(list, {}), QByteArray("#EXTM3U\r\n"));

    // Every path written comes back to the same song when the file is read again.
    const M3uDocument doc = parseM3u(buildM3u8(list, items));
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(doc.entries.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto resolved =
            resolveEntryPath(doc.entries.at(i), QStringLiteral("/home/u/Music/Playlists"));
        ASSERT_TRUE(resolved);
        // Relative entries come back with their "..", as in /home/u/Music/Playlists/../Artist/01
        // Song.mp3, so the path is normalised before it is compared.
        EXPECT_EQ(normalizePathKey(*resolved), items.at(i).path);
    }
}

// Forbidden characters become underscores, which also takes the meaning out of "../": the dots
// stay, but no separator is left. Spaces and dots at the end are cut before reserved device names
// are looked for, so "nul ." becomes "_nul". If nothing remains, the name is "playlist".
TEST(PlaylistFileName, MakesSafeNames) {
    struct Case {
        QString name;
        // Names already in use, compared without letter case: "mix.m3u8" blocks "Mix", and with
        // "Mix (2)" taken as well the next free number is 3.
        QSet<QString> taken;
        QString expected;
    };
    // The name is cut at 120 UTF-16 units, not counting the extension.
    const QString longName(200, u'a');
    // The emoji takes units 120 and 121. A cut after 120 would leave half of its surrogate pair,
    // so the whole character goes and 119 letters remain.
    const QString emojiAtCut = QString(119, u'b') + QStringLiteral("😀x");
    const QList<Case> cases = {
        {"Mix", {}, "Mix.m3u8"},
        {"CON", {}, "_CON.m3u8"},
        {"lpt9", {}, "_lpt9.m3u8"},
        {"com10", {}, "com10.m3u8"},
        {"con.txt", {}, "_con.txt.m3u8"},  // reserved whatever the extension
        {"nul .", {}, "_nul.m3u8"},
        {"a/b?", {}, "a_b_.m3u8"},
        {"../../etc/passwd", {}, ".._.._etc_passwd.m3u8"},
        {"..\\..\\x", {}, ".._.._x.m3u8"},
        {"...", {}, "playlist.m3u8"},
        {"", {}, "playlist.m3u8"},
        {QStringLiteral("\u3000 x  "), {}, "x.m3u8"},
        {"x\t", {}, "x_.m3u8"},  // a TAB is a control character before it is white space
        {QStringLiteral("x\u0000y\u001f<>:\"|*"), {}, "x_y_______.m3u8"},
        {QString::fromUtf8("Cafe\xcc\x81"), {}, QString::fromUtf8("Caf\xc3\xa9.m3u8")},
        {longName, {}, QString(120, u'a') + ".m3u8"},
        {emojiAtCut, {}, QString(119, u'b') + ".m3u8"},  // no half of a surrogate pair
        {"Mix", {"mix.m3u8", "Mix (2).m3u8"}, "Mix (3).m3u8"},
        {"Mix", {"other.m3u8"}, "Mix.m3u8"},
    };
    for (const Case& c : cases) {
        const QString got = playlistFileName(c.name, c.taken);
        EXPECT_EQ(got, c.expected) << c.name.toStdString();
        // Checked for each row apart from the expected text: a separator in the result would point
        // into another folder.
        EXPECT_FALSE(got.contains(u'/') || got.contains(u'\\')) << c.name.toStdString();
    }
}
