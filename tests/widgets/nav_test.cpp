/*
 * Exercises DeskNav, which holds the current place, the places behind it and the search query,
 * without creating a window. go() pushes the old place onto the history and ends a search, and
 * back() undoes one step at a time. Listeners hear about changes through a single signal, so the
 * tests count notifications as closely as they check state.
 */
#include <gtest/gtest.h>

#include "widgets/desk_nav.h"

namespace orlun {
namespace {

struct NavFixture : ::testing::Test {
    DeskNav nav{[](const QList<Track>&, int, const DeskPlayOptions&) {}};
    int notes = 0;
    // notes counts the signals since the fixture was built. Tests set it to 0 after their
    // preparation when they want to count one action.
    void SetUp() override {
        QObject::connect(&nav, &Observable::changed, [this] { ++notes; });
    }
    static DeskPlace album(int i) { return {DeskSection::album, QString::number(i)}; }
};

TEST(DeskPlace, EqualityAndHash) {
    const DeskPlace a{DeskSection::album, QString("a")};
    const DeskPlace none{DeskSection::album, std::nullopt};
    EXPECT_NE(a, none);
    EXPECT_EQ(none, (DeskPlace{DeskSection::album, std::nullopt}));
    // The section and the optional id both take part in equality, and an id that is absent differs
    // from one that is an empty string.
    EXPECT_NE(none, (DeskPlace{DeskSection::artist, std::nullopt}));
    EXPECT_NE(none, (DeskPlace{DeskSection::album, QString("")}));
    EXPECT_EQ(qHash(a), qHash(DeskPlace{DeskSection::album, QString("a")}));
    EXPECT_EQ(deskSectionText(DeskSection::songs), "DeskSection.songs");
    EXPECT_EQ(deskSectionText(DeskSection::syncPick), "DeskSection.syncPick");
    EXPECT_EQ(deskSectionText(DeskSection::design), "DeskSection.design");
}

TEST_F(NavFixture, StartsOnSongsWithAnEmptySearch) {
    EXPECT_EQ(nav.place(), DeskPlace{});
    EXPECT_TRUE(nav.history().isEmpty());
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_EQ(nav.searchFocus().debugLabel(), "desk-search");
}

TEST_F(NavFixture, GoToTheCurrentPlaceNotifiesWithoutHistory) {
    // Going where you already are still signals, but adds no history entry, so back() has no step
    // that leads to the same place.
    nav.go(DeskPlace{});
    EXPECT_TRUE(nav.history().isEmpty());
    EXPECT_EQ(notes, 1);
}

TEST_F(NavFixture, GoDuringASearchClearsItAndNotifiesOnce) {
    // The field's text and the query are separate values. Both are set here to prove that go()
    // clears both with one signal.
    nav.searchText().setText("abc");
    nav.setQuery("abc");
    notes = 0;
    nav.go({DeskSection::albums});
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_TRUE(nav.searchText().text().isEmpty());
    ASSERT_EQ(nav.history().size(), 1);
    EXPECT_EQ(nav.history()[0], DeskPlace{});
    EXPECT_EQ(nav.place().section, DeskSection::albums);
}

TEST_F(NavFixture, HistoryKeepsTheLastFiftyPlaces) {
    // The 51 moves push songs and albums 1 to 50, which is one too many, so the oldest is dropped.
    // The current place, album 51, is not part of the history.
    for (int i = 1; i <= 51; ++i) nav.go(album(i));
    ASSERT_EQ(nav.history().size(), 50);
    EXPECT_EQ(nav.history().first(), album(1));  // the songs place went first
    EXPECT_EQ(nav.history().last(), album(50));
    EXPECT_EQ(nav.place(), album(51));
    nav.go(album(52));
    EXPECT_EQ(nav.history().first(), album(2));
}

TEST_F(NavFixture, BackEndsASearchFirstThenPops) {
    EXPECT_FALSE(nav.back());
    EXPECT_EQ(notes, 0);
    nav.go({DeskSection::albums});
    nav.go(album(7));
    nav.setQuery("x");
    notes = 0;
    // The first back() just ends the search and stays on album 7. The next two pop the history,
    // and the last finds nothing, returns false and sends no signal, hence 3 notes.
    EXPECT_TRUE(nav.back());
    EXPECT_EQ(nav.place(), album(7));
    EXPECT_TRUE(nav.query().isEmpty());
    EXPECT_TRUE(nav.back());
    EXPECT_EQ(nav.place().section, DeskSection::albums);
    EXPECT_TRUE(nav.back());
    EXPECT_EQ(nav.place(), DeskPlace{});
    EXPECT_FALSE(nav.back());
    EXPECT_EQ(notes, 3);
}

TEST_F(NavFixture, SetQueryNotifiesOnlyOnChangeAndLeavesTheField) {
    nav.searchText().setText("typed");
    nav.setQuery("abc");
    nav.setQuery("abc");
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(nav.searchText().text(), "typed");
    // Passing false clears without a signal, so the count stays at 1. The later setQuery("a") and
    // the plain clearSearch() bring it to 3.
    nav.clearSearch(false);
    EXPECT_EQ(notes, 1);
    EXPECT_TRUE(nav.searchText().text().isEmpty());
    nav.setQuery("a");
    nav.clearSearch();
    EXPECT_EQ(notes, 3);
}

}  // namespace
}  // namespace orlun
