// The right panel's queue over a real Player (fake engine, virtual time): a double click
// starts a queued song, song drops add to the queue with their note, and the rows follow
// the play order also while shuffled.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>

#include "core/clock.h"
#include "lyrics/lyrics_service.h"
#include "ui/nowplaying/lyrics_panel.h"
#include "playback/fake_audio_engine.h"
#include "playback/player.h"
#include "settings/l10n.h"
#include "widgets/desk_snack.h"
#include "widgets/desk_theme.h"
#include "shell/right_panel.h"

namespace orlun {
namespace {

// A drag payload of the test: the songs it carries.
class TestDrag : public QMimeData {
public:
    // Inside the initialiser's brackets the name means the parameter, so the list is moved from
    // the argument into the member of the same name.
    explicit TestDrag(QList<Track> tracks) : tracks(std::move(tracks)) {}
    QList<Track> tracks;
};

class RightPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setEnglish(true);
        window.resize(900, 800);
        new DeskTheme(&window, false);
        panel = new RightPanel(&player, nullptr, nullptr, &window);
        // 580 + 320 = 900, so the panel ends at the window's right edge.
        panel->setGeometry(580, 0, 320, 800);
        run(player.setup(EqSettings::flat()));
        // One function serves every panel, since it is reached without an object. The cast tells
        // the test's own payload from others, which give an empty list and so count as carrying no
        // songs.
        RightPanel::dragTracks() = [](const QMimeData* data) {
            const auto* drag = dynamic_cast<const TestDrag*>(data);
            return drag ? drag->tracks : QList<Track>{};
        };
        window.show();
    }
    void TearDown() override {
        // The function outlives the fixture, so it is emptied here and the next test starts
        // without it.
        RightPanel::dragTracks() = {};
        engine.openGates();
    }

    // The id grows with each call, so two songs with the same title still differ.
    Track song(const QString& title) {
        Track t;
        t.id = ++ids;
        t.path = QStringLiteral("/music/%1.mp3").arg(title);
        t.title = title;
        t.duration = std::chrono::milliseconds(180'000);
        return t;
    }
    // Titles are separated by single spaces: "a b c" gives three songs in that order. An empty
    // string would give one song with an empty title, because split() keeps empty parts.
    QList<TrackRef> songs(const QString& names) {
        QList<TrackRef> out;
        for (const QString& n : names.split(u' ')) out << std::make_shared<const Track>(song(n));
        return out;
    }
    QString queueText() const {
        QStringList out;
        for (const TrackRef& t : player.queue()) out << t->title;
        return out.join(u' ');
    }
    // Virtual time stands still here. The rounds repeat because work finished in one round may
    // queue more for the next, and a single pass would stop halfway through such a chain.
    void pump() {
        for (int i = 0; i < 20; ++i) {
            clock.advance(0);
            QApplication::processEvents();
        }
    }
    // Drives a player or panel task to its end from plain test code. A small coroutine awaits the
    // task and then sets a flag, while the loop below pumps until the flag is seen.
    template <typename T>
    void run(QCoro::Task<T> task) {
        // The flag is shared with the coroutine, so it stays valid even if the loop gives up and
        // run() returns before the task has finished.
        auto done = std::make_shared<bool>(false);
        // Task and flag are passed as parameters because a coroutine keeps those in its own frame.
        // Captures would belong to the lambda object, which is gone at the end of this statement.
        [](QCoro::Task<T> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done);
        // At most 50 pumps of 20 rounds each, so a task that never finishes fails the check below
        // and does not hang the test.
        for (int i = 0; i < 50 && !*done; ++i) pump();
        // A failed ASSERT leaves run() only; the calling test is marked as failed and carries on.
        ASSERT_TRUE(*done);
    }
    QPoint rowCentre(int row) const { return (panel->rowRect(row).center() - QPointF(40, 0)).toPoint(); }

    // The order matters: the engine is built on the clock and the player on both. Members are
    // destroyed in reverse, so the window and its child panel go before the player they read.
    ManualClock clock;
    testing::FakeAudioEngine engine{clock};
    Player player{engine, clock};
    QWidget window;
    RightPanel* panel = nullptr;
    qint64 ids = 0;
};

TEST_F(RightPanelTest, DoubleClickStartsTheQueuedSong) {
    run(player.playList(songs("a b c d e"), 0));
    ASSERT_EQ(panel->upNextCount(), 4);
    // Up-next row 2 is the song at play-order index 3.
    QTest::mouseDClick(panel, Qt::LeftButton, {}, rowCentre(2));
    pump();
    EXPECT_EQ(player.index(), 3);
    EXPECT_EQ(player.current()->title, QStringLiteral("d"));
    // The queue has five songs and index 3 is playing, so 5 - 3 - 1 = 1 song is left.
    EXPECT_EQ(panel->upNextCount(), 1);
    // A double click on the grip starts nothing.
    const QRectF grip = panel->rowRect(0);
    // 10 px inside the right edge is on the grip. Row 0 is now the song at index 4, so a click
    // taken as a start would move the index from 3 to 4.
    QTest::mouseDClick(panel, Qt::LeftButton, {}, QPointF(grip.right() - 10, grip.center().y()).toPoint());
    pump();
    EXPECT_EQ(player.index(), 3);
}

// The lyrics pane holds a lyrics card of the current song; a new song gets a new card.
TEST_F(RightPanelTest, TheLyricsPaneShowsACardOfTheCurrentSong) {
    LyricsService lyrics(nullptr);
    // The fixture's panel was built without a lyrics service, so this test makes a second one on
    // the same player.
    auto* pane = new RightPanel(&player, &lyrics, nullptr, &window);
    pane->setGeometry(580, 0, 320, 800);
    pane->show();
    pane->setPane(RightPane::lyrics);
    EXPECT_FALSE(pane->lyricsPanel()) << "without a song: the placeholder text";
    run(player.playList(songs("a b"), 0));
    // A QPointer turns null when its widget is destroyed, which lets the test see below that the
    // old card is really gone and not just replaced in lyricsPanel().
    QPointer<LyricsPanel> first = pane->lyricsPanel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->track().title, QStringLiteral("a"));
    // The card leaves 12 px free on each side of the 320 px pane: 320 - 24 = 296.
    EXPECT_EQ(first->cardSize(), 320 - 24);
    EXPECT_EQ(first->geometry().left(), 12);
    run(player.next());
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(pane->lyricsPanel());
    EXPECT_EQ(pane->lyricsPanel()->track().title, QStringLiteral("b"));
    pane->setPane(RightPane::queue);
    EXPECT_FALSE(pane->lyricsPanel());
    // The lyrics service is a local and dies at the end of this test, while the window would keep
    // the pane until the fixture goes. Deleting the pane here stops it from outliving its service.
    delete pane;
}

TEST_F(RightPanelTest, RowsFollowThePlayOrderWhileShuffled) {
    PlayListOptions options;
    options.shuffled = true;
    // The shuffled order is not known in advance, so the expected values below are read from the
    // player's queue and not written out as titles.
    run(player.playList(songs("a b c d e f"), 2, options));
    ASSERT_TRUE(player.shuffled());
    ASSERT_EQ(panel->upNextCount(), int(player.queue().size()) - player.index() - 1);
    // Read before the double click, because the click moves index() and the same expression would
    // then name a later song.
    const QString next = player.queue().value(player.index() + 1)->title;
    for (int row = 0; row < panel->upNextCount(); ++row) {
        EXPECT_EQ(panel->upNextAt(row), player.queue().value(player.index() + 1 + row)) << row;
    }
    QTest::mouseDClick(panel, Qt::LeftButton, {}, rowCentre(0));
    pump();
    EXPECT_EQ(player.current()->title, next);
    // Clearing removes what follows in the play order; the current song stays.
    const QString playing = player.current()->title;
    run(panel->clearUpNext());
    EXPECT_EQ(panel->upNextCount(), 0);
    EXPECT_EQ(player.current()->title, playing);
}

TEST_F(RightPanelTest, DroppedSongsGoAfterTheCurrentAndEarlierAdditions) {
    run(player.playList(songs("a b c"), 0));
    run(player.addToQueue(std::make_shared<const Track>(song("x"))));
    ASSERT_EQ(queueText(), QStringLiteral("a x b c"));

    TestDrag drag({song("p"), song("q"), song("r"), song("s")});
    // The middle of the 320 x 800 panel, in the panel's own coordinates.
    const QPointF inside(160, 400);
    QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &drag, Qt::LeftButton, {});
    // sendEvent() delivers at once and without a real drag, so the event can be asked right
    // afterwards whether the panel accepted it.
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(panel->isDropTarget());
    QDropEvent drop(inside, Qt::CopyAction, &drag, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(panel->isDropTarget());
    ASSERT_NE(DeskSnack::current(), nullptr);
    EXPECT_EQ(DeskSnack::current()->text(), QStringLiteral("Added 4 songs to the queue"));
    // The note is already up before this, but the songs join the queue in a task that may need the
    // pump. They land behind x, the earlier addition, and not directly behind a.
    pump();
    EXPECT_EQ(queueText(), QStringLiteral("a x p q r s b c"));
    EXPECT_EQ(player.current()->title, QStringLiteral("a"));

    // Other payloads and the lyrics pane take no drop.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent other(inside.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &other);
    EXPECT_FALSE(other.isAccepted());
    panel->setPane(RightPane::lyrics);
    // The same songs that were accepted above, so a refusal here can only come from the pane.
    QDragEnterEvent onLyrics(inside.toPoint(), Qt::CopyAction, &drag, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &onLyrics);
    EXPECT_FALSE(onLyrics.isAccepted());
}

TEST(RightPanelTexts, AddedNote) {
    setEnglish(true);
    EXPECT_EQ(RightPanel::addedText(1), QStringLiteral("Added 1 song to the queue"));
    EXPECT_EQ(RightPanel::addedText(4), QStringLiteral("Added 4 songs to the queue"));
    setEnglish(false);
    EXPECT_EQ(RightPanel::addedText(4), QStringLiteral("再生待ちに 4 曲を追加しました"));
    setEnglish(true);
}

}  // namespace
}  // namespace orlun
