// The question before songs held by chosen playlists leave a device: its texts and answers.

#include "core/async.h"
#include "widgets/desk_button.h"
#include "widgets/or_palette.h"
#include "ui/playlists/playlist_drop_confirm.h"
#include "playlists_fixture.h"

namespace orlun::test {
namespace {

// A plain TEST, as these functions only build strings and need no window. It has its own suite
// name because GoogleTest does not allow TEST and TEST_F to share one.
TEST(PlaylistDropTexts, NamesAndTitles) {
    setEnglish(true);
    // From three names on, only the first is spelled out and the rest are counted: 3 - 1 = 2
    // others. Two names are still listed in full.
    EXPECT_EQ(playlistDropNames({"A", "B", "C"}), QStringLiteral("A and 2 other playlists"));
    EXPECT_EQ(playlistDropNames({"A", "B"}), QStringLiteral("A, B"));
    EXPECT_EQ(playlistDropNames({"A"}), QStringLiteral("A"));
    EXPECT_EQ(playlistDropTitle(1, {"A"}, false), QStringLiteral("1 song will disappear from A."));
    // With the last argument true the title says "This song" in place of a number.
    EXPECT_EQ(playlistDropTitle(1, {"A", "B"}, true), QStringLiteral("This song will disappear from A, B."));
    setEnglish(false);
    EXPECT_EQ(playlistDropNames({"A", "B", "C"}), QStringLiteral("A ほか 2 件のプレイリスト"));
    EXPECT_EQ(playlistDropNames({"A", "B"}), QStringLiteral("A・B"));
    EXPECT_EQ(playlistDropTitle(3, {"A"}, false), QStringLiteral("A から 3 曲が消えます。"));
    // The language is a global switch that outlives this test, so it is put back for tests that
    // compare English texts.
    setEnglish(true);
}

class PlaylistDropConfirmTest : public PlaylistsFixture {};

TEST_F(PlaylistDropConfirmTest, AnswersTheButtonOrNothingWhenDismissed) {
    show();
    // An empty optional stands for a question closed without a button.
    std::optional<PlaylistDropChoice> answer;
    bool done = false;
    const QStringList names{QStringLiteral("Mix")};
    auto ask = [&](bool single) {
        done = false;
        // The inner lambda captures nothing, and the coroutine keeps its own copy of the names.
        // The answer is written before the flag, so once done is true the answer belongs to this
        // question.
        startDetached([](std::optional<PlaylistDropChoice>* out, bool* flag, QWidget* w, QStringList lists,
                         bool one) -> QCoro::Task<> {
            *out = co_await confirmPlaylistDrop(w, 2, lists, one);
            *flag = true;
        }(&answer, &done, window.get(), names, single));
    };
    ask(false);
    // There is no wait before this check: the dialog has to be open as soon as ask() returns.
    ASSERT_NE(button(dialog(), QStringLiteral("Keep playlist songs")), nullptr);
    button(dialog(), QStringLiteral("Keep playlist songs"))->click();
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(answer, PlaylistDropChoice::keepPlaylistSongs);
    ask(true);
    ASSERT_NE(button(dialog(), QStringLiteral("Keep this song")), nullptr);
    // "Remove" is a plain button whose label is in the danger colour.
    auto* remove = dialog()->findChild<DeskButton*>(QStringLiteral("removeButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->primary());
    // The expected colour comes from the palette of the button itself, so the check does not
    // depend on a fixed colour value.
    EXPECT_EQ(remove->look(OrPalette::of(remove)).ink, OrPalette::of(remove).danger);
    button(dialog(), QStringLiteral("Remove"))->click();
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(answer, PlaylistDropChoice::remove);
    ask(false);
    dialog()->done();
    ASSERT_TRUE(settle([&] { return done; }));
    // The answer still held "remove" from the round before, so finding it empty proves that the
    // dismissal wrote its own result.
    EXPECT_FALSE(answer);
}

}  // namespace
}  // namespace orlun::test
