// The song table's sort orders, sort key, saved state and visible columns.

#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "library_fixture.h"
#include "ui/library/format_of.h"
#include "ui/library/song_filter.h"
#include "ui/library/song_table_controller.h"

namespace orlun::test {
namespace {

using Controller = SongTableController;

TEST(SortKey, FoldsCaseKanaAndFullWidth) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("ABC"), QStringLiteral("abc")},
        {QStringLiteral("カタカナ"), QStringLiteral("かたかな")},
        {QStringLiteral("ァヶ"), QString(QChar(0x3041)) + QChar(0x3096)},  // both range ends
        {QStringLiteral("ＡＢＣ１！～"), QStringLiteral("abc1!~")},
        {QStringLiteral("ｶﾀｶﾅ"), QStringLiteral("ｶﾀｶﾅ")},  // half-width kana stays
        {QStringLiteral("ÉCOLE"), QStringLiteral("école")},
    };
    // Full-width forms fold over their whole range, from the exclamation mark to the tilde, and
    // small and large kana keep their difference. Accents stay too: the capital É is lowered but
    // does not become a plain e.
    for (const auto& c : cases) EXPECT_EQ(sortKey(c.in), c.out) << c.in.toStdString();
}

// A new column starts in its natural direction, rising for texts and falling for plays and the
// date added. Choosing the current column again turns it round. An explicit second argument
// overrides both rules.
TEST(SortBy, DirectionRules) {
    // A null store is allowed: the controller then works without saved state.
    Controller c(nullptr);
    EXPECT_EQ(c.sort(), SongCol::artist);
    c.sortBy(SongCol::title);
    EXPECT_TRUE(c.ascending());
    c.sortBy(SongCol::title);
    EXPECT_FALSE(c.ascending());
    c.sortBy(SongCol::plays);
    EXPECT_FALSE(c.ascending());
    c.sortBy(SongCol::added);
    EXPECT_FALSE(c.ascending());
    c.sortBy(std::nullopt);
    EXPECT_TRUE(c.ascending());
    c.sortBy(std::nullopt, false);
    EXPECT_FALSE(c.ascending());
}

class SortTest : public ::testing::Test {
protected:
    static QList<Track> sortBy(const QList<Track>& tracks, std::optional<SongCol> col, bool asc,
                               QHash<qint64, int> plays = {}) {
        // A song without an entry answers nullopt and not 0, so the sort itself has to decide how
        // an unknown count is ranked.
        return sortSongs(tracks, col, asc, [plays](const Track& t) -> std::optional<int> {
            return plays.contains(t.id) ? std::optional<int>(plays.value(t.id)) : std::nullopt;
        });
    }
};

TEST_F(SortTest, Orders) {
    // Titles differing only in kana script tie and fall back to the artist order; a
    // full-width title sorts with its plain small-letter form.
    Track a = song(1, QStringLiteral("カメ"), QStringLiteral("b"));
    Track b = song(2, QStringLiteral("かめ"), QStringLiteral("a"));
    Track c = song(3, QStringLiteral("ＺＯＯ"), QStringLiteral("a"));
    Track d = song(4, QStringLiteral("zoo"), QStringLiteral("b"));
    Track e = song(5, QStringLiteral("apple"), QStringLiteral("c"));
    const QList<Track> all{a, b, c, d, e};
    // "ＺＯＯ" and "zoo" have the same key, as do the two kana titles, so artist "a" goes before "b"
    // in both pairs. Kana follow the Latin letters.
    EXPECT_EQ(titles(sortBy(all, SongCol::title, true)), QStringLiteral("apple ＺＯＯ zoo かめ カメ"));
    // Descending swaps the songs, so the tie-breaks reverse too.
    EXPECT_EQ(titles(sortBy(all, SongCol::title, false)), QStringLiteral("カメ かめ zoo ＺＯＯ apple"));
}

TEST_F(SortTest, ArtistAlbumTrackOrder) {
    const QList<Track> all{song(1, QStringLiteral("t3"), QStringLiteral("B"), QStringLiteral("x"), 1),
                           song(2, QStringLiteral("t2"), QStringLiteral("a"), QStringLiteral("y"), 2),
                           song(3, QStringLiteral("t1"), QStringLiteral("a"), QStringLiteral("y"), 1),
                           song(4, QStringLiteral("t0"), QStringLiteral("a"), QStringLiteral("X"), 9)};
    // Artist, then album, then track number, with case ignored: "a" comes before "B" and album "X"
    // before "y", which puts t0 first despite its track number 9.
    EXPECT_EQ(titles(sortBy(all, SongCol::artist, true)), QStringLiteral("t0 t1 t2 t3"));
    // Albums "x" and "X" tie, and the track number decides next, not the artist: t3 has track 1
    // and t0 has track 9. With the artist as the next key t0 would lead.
    EXPECT_EQ(titles(sortBy(all, SongCol::album, true)), QStringLiteral("t3 t0 t1 t2"));
    // The sync columns order by artist.
    EXPECT_EQ(titles(sortBy(all, SongCol::thisPc, true)), QStringLiteral("t0 t1 t2 t3"));
}

TEST_F(SortTest, PlaysDescendingKeepsAscendingArtistTies) {
    const QList<Track> all{song(1, QStringLiteral("b"), QStringLiteral("B")),
                           song(2, QStringLiteral("a"), QStringLiteral("A")),
                           song(3, QStringLiteral("c"), QStringLiteral("C"))};
    const QHash<qint64, int> plays{{1, 5}, {2, 5}};  // song 3 has none: 0
    // Songs 1 and 2 tie at 5 plays and stay in rising artist order, although the column itself is
    // falling. This differs from titles, where a falling sort turns the ties round as well.
    EXPECT_EQ(titles(sortBy(all, SongCol::plays, false, plays)), QStringLiteral("a b c"));
    // The rising order is the exact mirror of the falling one, so here the tied artists come in
    // reverse.
    EXPECT_EQ(titles(sortBy(all, SongCol::plays, true, plays)), QStringLiteral("c b a"));
}

// The badge text comes from the file name's extension (a dot in a folder's name is none): an
// Opus file is "Opus" (not "OGG"), an Ogg file "Ogg", the MPEG-4 forms "AAC".
TEST_F(SortTest, FormatBadgesAndTheirOrder) {
    const struct {
        const char* path;
        const char* format;
    } cases[] = {
        {"/m/a.opus", "Opus"}, {"/m/a.OPUS", "Opus"}, {"/m/a.ogg", "Ogg"},  {"/m/a.m4a", "AAC"},
        {"/m/a.mp4", "AAC"},   {"/m/a.aac", "AAC"},   {"/m/a.flac", "FLAC"}, {"/m/a.Mp3", "MP3"},
        {"/m/a.b/song", ""}, {"/m/a.b/song.wav", "WAV"}, {"/m/song.", ""},  {"/m/song", ""},
    };
    // The extension is what follows the last dot of the file name, in either case. "/m/song." has
    // nothing after its dot and "/m/a.b/song" has its dot in the folder, so both get an empty
    // badge.
    for (const auto& c : cases) {
        Track t = song(1, QStringLiteral("t"));
        t.path = QString::fromUtf8(c.path);
        t.mime = QStringLiteral("audio/ogg");  // the badge does not follow the type
        EXPECT_EQ(formatOf(t), QString::fromUtf8(c.format)) << c.path;
    }
    // The path doubles as the title to make the result readable, and the shared artist keeps that
    // field from deciding the order.
    auto at = [](qint64 id, const char* path) {
        Track t = song(id, QString::fromUtf8(path), QStringLiteral("same"));
        t.path = QString::fromUtf8(path);
        return t;
    };
    const QList<Track> all{at(1, "c.opus"), at(2, "b.ogg"), at(3, "a.flac"), at(4, "d.m4a")};
    // The badges sort as AAC, FLAC, Ogg, Opus. Sorting by path would start with a.flac instead.
    EXPECT_EQ(titles(sortBy(all, SongCol::format, true)), QStringLiteral("d.m4a a.flac b.ogg c.opus"));
}

TEST_F(SortTest, MissingSongsComeLastInEveryOrder) {
    const QList<Track> all{missingSong(1, QStringLiteral("m1")), song(2, QStringLiteral("b")),
                           missingSong(3, QStringLiteral("m0")), song(4, QStringLiteral("a"))};
    // With no sort column the list keeps its own order within the two groups, first the songs that
    // are present, then the missing ones.
    EXPECT_EQ(titles(sortBy(all, std::nullopt, true)), QStringLiteral("b a m1 m0"));
    // Reversing works inside each group: both are turned round, but the missing songs do not move
    // to the front.
    EXPECT_EQ(titles(sortBy(all, std::nullopt, false)), QStringLiteral("a b m0 m1"));
    EXPECT_EQ(titles(sortBy(all, SongCol::title, false)), QStringLiteral("b a m1 m0"));
}

TEST_F(SortTest, ListAlreadyInOrderIsSharedAndOthersAreNewLists) {
    const QList<Track> ordered{song(1, QStringLiteral("a")), song(2, QStringLiteral("b"))};
    const QList<Track> withMissing{missingSong(1, QStringLiteral("a")), song(2, QStringLiteral("b"))};
    struct Case {
        const char* name;
        // A reference and not a copy, as the test compares the address of the data. The two lists
        // above have to outlive the table of cases.
        const QList<Track>& list;
        std::optional<SongCol> sort;
        bool ascending;
        const char* titles;
        bool shared;
    };
    const Case cases[] = {
        {"track order", ordered, std::nullopt, true, "a b", true},
        {"by title, already so", ordered, SongCol::title, true, "a b", true},
        {"track order reversed", ordered, std::nullopt, false, "b a", false},
        {"by title descending", ordered, SongCol::title, false, "b a", false},
        {"a missing song moved last", withMissing, std::nullopt, true, "b a", false},
    };
    for (const Case& c : cases) {
        QList<Track> out = sortBy(c.list, c.sort, c.ascending);
        EXPECT_EQ(titles(out), QString::fromUtf8(c.titles)) << c.name;
        // Equal addresses mean that the result shares its storage with the input and nothing was
        // copied. The check uses constData() because data() on a non-const list would detach it,
        // and it has to come before the write below, which detaches it too.
        EXPECT_EQ(out.constData() == c.list.constData(), c.shared) << c.name;
        // Changing the answer leaves the list it came from as it was.
        out[0].title = QStringLiteral("changed");
        EXPECT_NE(c.list[0].title, QStringLiteral("changed")) << c.name;
    }
}

TEST(SortMemo, SameListObjectAnswersTheMemo) {
    // No store, no key to save under, and plays as the starting column.
    Controller c(nullptr, std::nullopt, SongCol::plays);
    QList<Track> list{song(1, QStringLiteral("a")), song(2, QStringLiteral("b"))};
    int asked = 0;
    // The play count equals the id, and the counter shows whether a sort took place: an answer
    // from the memo asks for no counts.
    auto plays = [&asked](const Track& t) -> std::optional<int> {
        ++asked;
        return static_cast<int>(t.id);
    };
    const QList<Track> first = c.sorted(list, plays, 1);
    // A starting column does not get the falling direction that sortBy() would give it for plays,
    // so counts 1 and 2 come out rising.
    EXPECT_EQ(titles(first), QStringLiteral("a b"));  // ascending: set explicitly below
    const int after = asked;
    c.sorted(list, plays, 1);
    EXPECT_EQ(asked, after);  // memo
    // The last argument stands for the state of the play counts. The list is the same, so without
    // this number changed counts would go unnoticed and the old order would be returned.
    c.sorted(list, plays, 2);  // play counts changed
    EXPECT_GT(asked, after);
    const int again = asked;
    QList<Track> fresh = list;
    // The copy shares its storage with the original until the append detaches it, and from then on
    // it is a different list for the memo.
    fresh.append(song(3, QStringLiteral("c")));
    EXPECT_EQ(c.sorted(fresh, plays, 2).size(), 3);
    EXPECT_GT(asked, again);
}

class PersistTest : public LibraryFixture {};

TEST_F(PersistTest, WritesTheExactJson) {
    Controller c(prefs, QStringLiteral("songs"));
    c.sortBy(SongCol::plays);
    // The column choices keep the order in which they were first made. Plays is set again after
    // length, yet it stays first in the text with its new value.
    c.setColumn(SongCol::plays, true);
    c.setColumn(SongCol::length, false);
    c.setColumn(SongCol::plays, false);
    EXPECT_EQ(store.getString(QStringLiteral("win.table.songs")),
              QStringLiteral("{\"sort\":\"plays\",\"asc\":false,\"cols\":{\"plays\":false,\"length\":false}}"));
    // No column is saved as null and not left out, and the reset leaves an empty object, so the
    // text has the same three fields.
    c.sortBy(std::nullopt, true);
    c.resetColumns();
    EXPECT_EQ(store.getString(QStringLiteral("win.table.songs")),
              QStringLiteral("{\"sort\":null,\"asc\":true,\"cols\":{}}"));
    // This controller has a store but no key, so its sort is not written. The key list below still
    // holds a single entry.
    Controller keyless(prefs);
    keyless.sortBy(SongCol::title);
    EXPECT_EQ(store.keys(QStringLiteral("win.table.")), QStringList{QStringLiteral("win.table.songs")});
}

TEST_F(PersistTest, LoadsAfterConstruction) {
    // In the first case the unknown column "nope" and the value "yes", which is no boolean, are
    // skipped while the rest is kept. An unknown sort name falls back to the artist, but a missing
    // sort field means no sort column, the same as null.
    const struct {
        QString stored;
        std::optional<SongCol> sort;
        bool asc;
        QList<std::pair<SongCol, bool>> cols;
        bool notifies;
    } cases[] = {
        {QStringLiteral("{\"sort\":null,\"asc\":false,\"cols\":{\"plays\":true,\"nope\":true,"
                        "\"album\":\"yes\"}}"),
         std::nullopt, false, {{SongCol::plays, true}}, true},
        {QStringLiteral("not json"), SongCol::artist, true, {}, false},
        {QStringLiteral("{\"sort\":\"unknown\",\"asc\":null}"), SongCol::artist, true, {}, true},
        {QStringLiteral("{\"asc\":false}"), std::nullopt, false, {}, true},
        // A wrong type stops the load there: the sort stays applied, no notification.
        {QStringLiteral("{\"sort\":\"title\",\"asc\":1,\"cols\":{\"plays\":true}}"), SongCol::title,
         true, {}, false},
    };
    for (const auto& tc : cases) {
        // The text is stored before the controller is built, because the constructor arranges the
        // load.
        store.setString(QStringLiteral("win.table.songs"), tc.stored);
        Controller c(prefs, QStringLiteral("songs"));
        int notified = 0;
        // The load runs in a later event pass, so a listener connected after construction still
        // hears of it. Until then the controller shows its defaults, and code that reads it at
        // once has to cope with the later change.
        QObject::connect(&c, &Observable::changed, [&notified] { ++notified; });
        EXPECT_EQ(c.sort(), SongCol::artist);  // defaults first
        QApplication::processEvents();
        EXPECT_EQ(c.sort(), tc.sort) << tc.stored.toStdString();
        EXPECT_EQ(c.ascending(), tc.asc) << tc.stored.toStdString();
        EXPECT_EQ(c.colChoices(), tc.cols) << tc.stored.toStdString();
        EXPECT_EQ(notified > 0, tc.notifies) << tc.stored.toStdString();
    }
}

// Writes each column as name and width in order, so one string checks both. The column without a
// SongCol is shown as "#".
QString colText(const QList<TableColumn>& cols) {
    QStringList out;
    for (const auto& c : cols) {
        out.append((c.col ? songColName(*c.col) : QStringLiteral("#")) + QLatin1Char(':') +
                   QString::number(c.width));
    }
    return out.join(QLatin1Char(' '));
}

TEST(Columns, DefaultsAndFitting) {
    Controller c(nullptr);
    // fixed widths of the 1280 set: 34+180+190+62+62+76 = 604; +24 +220 = 848 needed.
    const struct {
        double available;
        QString expected;
    } cases[] = {
        {848, "#:34 title:0 artist:180 album:190 length:62 format:62 plays:76"},
        {847, "#:34 title:0 artist:180 album:190 length:62 format:62"},
        {772, "#:34 title:0 artist:180 album:190 length:62 format:62"},
        {771, "#:34 title:0 artist:180 length:62 format:62"},
        {582, "#:34 title:0 artist:180 length:62 format:62"},
        {581, "#:34 title:0 artist:180 length:62"},
        {100, "#:34 title:0 artist:180 length:62"},
    };
    // A width of 0 marks the title, which takes the space left over and is promised at least 220.
    // Columns go one at a time: without plays 848 - 76 = 772 is enough, without album 582, without
    // format 520. At 100 even that does not fit, but number, title, artist and length stay.
    for (const auto& tc : cases) {
        EXPECT_EQ(colText(tableColumns(c, false, false, tc.available, 1280)), tc.expected)
            << tc.available;
    }
    // There is plenty of room at 2000, so album and plays are missing because of the other
    // arguments and not for lack of space. The artist column is also narrower, 150 instead of 180.
    EXPECT_EQ(colText(tableColumns(c, false, true, 2000, 1000)),
              QStringLiteral("#:34 title:0 artist:150 length:62 format:62"));
}

TEST(Columns, ChosenColumnsDropLastAndFitToWindowResets) {
    Controller c(nullptr);
    c.setColumn(SongCol::added, true);
    c.setColumn(SongCol::thisPc, true);
    c.setColumn(SongCol::length, false);
    // This PC is offered only while another computer is paired.
    EXPECT_EQ(colText(tableColumns(c, false, false, 2000, 1280)),
              QStringLiteral("#:34 title:0 artist:180 album:190 format:62 plays:76 added:100"));
    // Narrow: plays, album, format go before the chosen columns do.
    EXPECT_EQ(colText(tableColumns(c, true, false, 34 + 180 + 100 + 170 + 24 + 220, 1280)),
              QStringLiteral("#:34 title:0 artist:180 added:100 thisPc:170"));
    // This is 100 less than before, exactly the width of the added column. Between the two chosen
    // columns it goes first and thisPc stays.
    EXPECT_EQ(colText(tableColumns(c, true, false, 34 + 180 + 170 + 24 + 220, 1280)),
              QStringLiteral("#:34 title:0 artist:180 thisPc:170"));
    // Tells what is chosen or shown by default, before any fitting to the space.
    EXPECT_FALSE(c.isShown(SongCol::length, 1280));
    c.resetColumns();
    EXPECT_TRUE(c.isShown(SongCol::length, 1280));
    EXPECT_FALSE(c.isShown(SongCol::added, 1280));
    // Without a choice the default depends on the width: the added column is in the set for 1600
    // but not in the one for 1280.
    EXPECT_TRUE(c.isShown(SongCol::added, 1600));
}

}  // namespace
}  // namespace orlun::test

namespace orlun::test {
namespace {

TEST(SortMemo, KeysKeptBetweenPassesFollowNewTexts) {
    SongTableController c(nullptr, std::nullopt, SongCol::title);
    auto none = [](const Track&) -> std::optional<int> { return std::nullopt; };
    QList<Track> first{song(1, QStringLiteral("b")), song(2, QStringLiteral("c")),
                       song(3, QStringLiteral("a"))};
    EXPECT_EQ(titles(c.sorted(first, none, 0)), QStringLiteral("a b c"));
    // A subset of the same songs, then a reload with other texts under the same ids.
    EXPECT_EQ(titles(c.sorted(QList<Track>{first[1], first[0]}, none, 0)), QStringLiteral("b c"));
    QList<Track> reloaded{song(1, QStringLiteral("z")), song(2, QStringLiteral("カ"), QStringLiteral("b")),
                          song(3, QStringLiteral("か"), QStringLiteral("a")), song(4, QStringLiteral("B"))};
    // The ids are known but their texts have changed. With its old key "a", song 3 would come
    // first. With new keys the two kana titles tie and the artists "a" and "b" decide.
    EXPECT_EQ(titles(c.sorted(reloaded, none, 0)), QStringLiteral("B z か カ"));
}

// A filter that narrows earlier results or answers kept ones gives what a fresh filter gives,
// whichever way the query got there.
TEST(SongFilterNarrowing, EveryQuerySequenceMatchesAFreshFilter) {
    QList<Track> all;
    // The three numbers repeat after 7, 5 and 3 songs, so titles, artists and albums combine in
    // many ways. A plain "r" matches all songs through "rain", while "r1" can match through the
    // album alone.
    for (int i = 0; i < 40; ++i) {
        all.append(song(i, QStringLiteral("t%1 rain").arg(i % 7), QStringLiteral("a%1").arg(i % 5),
                        QStringLiteral("r%1").arg(i % 3)));
    }
    // Typing on narrows the last result, so its rows can be searched again. Deleting or swapping a
    // word widens it, and rows dropped before have to come back: from "rain t1" to "rain t" the
    // whole list matches again.
    const std::vector<std::vector<const char*>> sequences{
        {"r", "ra", "rai", "rain", "rain t1", "rain t1 a"},                  // typing
        {"rain t1 a", "rain t1", "rain t", "rain", "rai", "r", ""},          // deleting, clearing
        {"t1", "t", "t2", "t", "t1"},                                        // back and forth
        {"r1", "", "r", "r1", "r1 a2", "r1 a", "r1 a3"},                     // retyping after a clear
        {"A1", "a1 ", "a1  T", "a1 t3", "  a1   t3  ", "a1t3"},              // case and spaces
        {"r", "rain", "ra", "r1 rain", "r1", "rain r1"},                     // words in any order
    };
    for (const auto& steps : sequences) {
        // This filter lives through the whole sequence and carries its kept results along. The one
        // inside the loop is new for each query and gives the expected rows, so no results are
        // written out by hand.
        SongFilter typed;
        for (const char* q : steps) {
            SongFilter fresh;
            const QString query = QString::fromLatin1(q);
            const QString expected = titles(fresh.filter(all, query));
            EXPECT_EQ(titles(typed.rows(all, query).toList()), expected) << q;
            // Asks the same query a second time through the other method, so an answer from kept
            // results is checked as well.
            EXPECT_EQ(titles(typed.filter(all, query)), expected) << q;
        }
    }
}

// Kept results belong to one list: a new library never answers the old one's rows.
TEST(SongFilterNarrowing, ANewListIsFilteredAfresh) {
    SongFilter f;
    const QList<Track> before{song(1, QStringLiteral("rain")), song(2, QStringLiteral("sun"))};
    EXPECT_EQ(titles(f.rows(before, QStringLiteral("ra")).toList()), QStringLiteral("rain"));
    const QList<Track> after{song(3, QStringLiteral("sun")), song(4, QStringLiteral("rainy")),
                             song(5, QStringLiteral("rain"))};
    // The query is the same as for the old list, so a filter that looked at the query alone would
    // return the old single row.
    EXPECT_EQ(titles(f.rows(after, QStringLiteral("ra")).toList()), QStringLiteral("rainy rain"));
    // Narrows from "ra" on the new list. The rows stay in list order, with "rainy" before "rain".
    EXPECT_EQ(titles(f.rows(after, QStringLiteral("rain")).toList()), QStringLiteral("rainy rain"));
    EXPECT_EQ(f.rows(after, QString()).size(), 3);
}

}  // namespace
}  // namespace orlun::test
