/*
 * Checks where the large now-playing view puts its parts at given window sizes, first as bare
 * numbers from LargeViewLayout::of, then on a real NowPlayingBig built over the player fixture. A
 * fixture test starts a song or picks a player kind if it needs one, then calls open(), which
 * wires the services and shows the view. After that it reads widget geometry, or acts on the
 * player, the settings or the close chip and looks again. The view works through pointers to the
 * fixture's members, so teardown removes it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <memory>

#include "core/dual_text.h"
#include "core/pref_store.h"
#include "lyrics/lyrics_service.h"
#include "playback/player_fixture.h"
#include "settings/app_settings.h"
#include "ui/band/cover_flow.h"
#include "ui/band/desk_meter.h"
#include "ui/large_view/close_chip.h"
#include "ui/band/label_line.h"
#include "ui/large_view/large_view_layout.h"
#include "ui/large_view/now_playing_big.h"
#include "ui/nowplaying/lyrics_panel.h"
#include "ui/turntables/seek_bar.h"
#include "widgets/desk_nav.h"
#include "widgets/desk_theme.h"
#include "widgets/frame_clock.h"

namespace orlun {
namespace {

TEST(LargeViewLayout, SizesFollowTheWindow) {
    struct Case {
        const char* what;
        double w, h;
        PlayerKind kind;
        bool wide;
        double player, textLeft, textWidth, cover, lyricsWidth;
    };
    // In the first case the player is 0.36 x 1280 = 460.8, the text starts 58 px after it at
    // 518.8, and 360 px (28 + 304 + 28) stay free for the lyrics, leaving 401.2 for the text and
    // half of that for the cover. At 1400 x 400 the player is 400 - 40 = 360, not 0.36 x 1400 =
    // 504, and the text stops at 520 although 622 would fit. Narrow layouts expect zero for both
    // the cover and the lyrics width.
    const Case cases[] = {
        {"wide", 1280, 664, PlayerKind::standard, true, 460.8, 518.8, 401.2, 200.6, 304},
        {"narrow", 1000, 600, PlayerKind::standard, false, 420, 478, 494, 0, 0},
        {"modern: the width share over 1.03", 1280, 664, PlayerKind::modern, true, 0.36 * 1280 / 1.03,
         1.03 * (0.36 * 1280 / 1.03) + 58, 1280 - 518.8 - 360, 200.6, 304},
        {"the height limits the player", 1400, 400, PlayerKind::standard, true, 360, 418, 520, 152, 1400 - 418 - 520 - 56},
        {"just narrow", 1099, 700, PlayerKind::standard, false, 420, 478, 1099 - 478 - 28, 0, 0},
    };
    for (const Case& c : cases) {
        const LargeViewLayout l = LargeViewLayout::of(c.w, c.h, c.kind);
        EXPECT_EQ(l.wide, c.wide) << c.what;
        EXPECT_NEAR(l.player, c.player, 1e-6) << c.what;
        EXPECT_NEAR(l.textLeft, c.textLeft, 1e-6) << c.what;
        EXPECT_NEAR(l.textWidth, c.textWidth, 1e-6) << c.what;
        EXPECT_NEAR(l.cover, c.cover, 1e-6) << c.what;
        EXPECT_NEAR(l.lyrics.width(), c.lyricsWidth, 1e-6) << c.what;
        EXPECT_NEAR(l.playerSquare.top(), (c.h - c.player) / 2, 1e-6) << c.what;
    }
    EXPECT_FALSE(LargeViewLayout::of(1200, 105, PlayerKind::standard).showsCoverFlow())
        << "a cover of 40 px or less is not shown";
    EXPECT_TRUE(LargeViewLayout::of(1200, 110, PlayerKind::standard).showsCoverFlow());
    // The column starts 56 px from the top and ends 20 px above the bottom, hence 664 - 76. Its
    // right edge keeps the 28 px margin.
    const QRectF col = LargeViewLayout::of(1280, 664, PlayerKind::standard).lyrics;
    EXPECT_EQ(col, QRectF(1280 - 28 - 304, 56, 304, 664 - 76));
}

TEST(LabelLine, NamesTheSourceOfThePlayingList) {
    setEnglish(true);
    // Without a label the line is empty, even though a fallback album name is there. With a label,
    // the second argument wins over the third, which counts when the second is empty.
    EXPECT_EQ(labelLineText({}, QStringLiteral("x"), QStringLiteral("Album")), QString());
    EXPECT_EQ(labelLineText(QStringLiteral("アルバムから再生"), QStringLiteral("Blue"), QStringLiteral("Other")),
              QStringLiteral("Playing from album · Blue"));
    EXPECT_EQ(labelLineText(QStringLiteral("アルバムから再生"), {}, QStringLiteral("Album of the song")),
              QStringLiteral("Playing from album · Album of the song"));
}

class NowPlayingBigTest : public testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        setEnglish(true);
        settings.load(store);
        // The shared frame clock points at a member of this fixture, so TearDown has to clear it
        // before the member dies.
        FrameClock::setShared(&frames);
        // Songs with ids of their own, so a song change shows.
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_shared<Track>();
            t->id = 100 + i;
            t->title = QString(QChar(u'a' + i));
            t->path = QStringLiteral("/music/%1.mp3").arg(t->title);
            t->artist = QStringLiteral("Artist ") + t->title;
            t->duration = std::chrono::milliseconds(200'000);
            songs[t->title] = t;
        }
        // The reader ignores the path and gives the same two timed lines for both songs, so the
        // lyrics need no music file on disk.
        lyrics.setEmbeddedReader([](QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("[00:01.00]one\n[00:02.00]two\n");
        });
        window.resize(1280, 664);
        theme = new DeskTheme(&window, true);
        window.show();
    }
    void TearDown() override {
        // The view goes first because it holds pointers to the player and the frame clock, which
        // the next two steps take away.
        view.reset();
        FrameClock::setShared(nullptr);
        PlayerFixture::TearDown();
    }
    void open(QSize size) {
        NowPlayingBigServices s;
        s.turntable.player = player.get();
        s.turntable.engine = &engine;
        s.turntable.settings = &settings;
        s.turntable.nav = &nav;
        s.turntable.sampleRateOf = [](qint64) { return std::optional<int>(); };
        s.lyrics = &lyrics;
        s.clock = &clock;
        s.frames = &frames;
        view = std::make_unique<NowPlayingBig>(s, [this] { ++closed; }, &window);
        view->resize(size);
        view->show();
        clock.advance(0);
    }
    // QWidget::geometry() is relative to the parent, so these numbers are view coordinates for
    // direct children of the view.
    QRect area(QWidget* w) const { return w->geometry(); }

    MemoryPrefStore store;
    AppSettings settings{clock};
    DeskNav nav{DeskPlayFn{}};
    FrameClock frames{clock};
    LyricsService lyrics{nullptr};
    QWidget window;
    DeskTheme* theme = nullptr;
    // Declared after window, so it would also be destroyed before it. Otherwise a parent window
    // could delete the view while this pointer still owned it.
    std::unique_ptr<NowPlayingBig> view;
    int closed = 0;
};

TEST_F(NowPlayingBigTest, WideViewShowsCoverFlowAndALyricsColumn) {
    playing(QStringLiteral("a b"), 0);
    open({1280, 664});
    ASSERT_TRUE(view->coverFlow());
    EXPECT_NEAR(view->coverFlow()->coverSize(), 200.6, 1e-9);
    EXPECT_NEAR(area(view->coverFlow()).width(), 401, 1);
    EXPECT_EQ(area(view->coverFlow()).left(), 519) << "518.8, rounded";
    EXPECT_EQ(view->meter()->bars(), 57) << "F / 7 rounded";
    LyricsPanel* panel = view->lyricsPanel();
    ASSERT_TRUE(panel);
    // The column is 304 wide and 588 high, so the card takes min(304, 560) = 304.
    EXPECT_EQ(panel->cardSize(), 304) << "min(column width, column height - 28)";
    EXPECT_EQ(area(panel).left(), 1280 - 28 - 304);
    EXPECT_GE(area(panel).top(), 56 + 28);
    EXPECT_EQ(view->titleText(), QStringLiteral("a"));

    // A new song gets a new card.
    QPointer<LyricsPanel> first(panel);
    ASSERT_TRUE(finish(player->next()));
    clock.advance(0);
    QApplication::processEvents();
    // QPointer turns null when its object is destroyed, so this shows that the old panel was
    // deleted and not merely hidden.
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(view->lyricsPanel());
    EXPECT_EQ(view->lyricsPanel()->track().title, QStringLiteral("b"));
}

TEST_F(NowPlayingBigTest, NarrowViewPutsTheLyricsUnderTheTransport) {
    playing(QStringLiteral("a"), 0);
    open({1000, 600});
    EXPECT_FALSE(view->coverFlow());
    LyricsPanel* panel = view->lyricsPanel();
    ASSERT_TRUE(panel);
    const QRect seek = area(view->seekBar());
    EXPECT_EQ(seek.left(), 478);
    EXPECT_EQ(seek.width(), 494);
    EXPECT_GT(area(panel).top(), seek.bottom() + 72) << "below the transport row";
    // QRect::bottom() is top + height - 1. The extra 1 leaves room for rounding at the 20 px
    // margin.
    EXPECT_LE(area(panel).bottom(), 600 - 20 + 1);
    EXPECT_NEAR(area(panel).center().x(), 478 + 494 / 2, 1) << "centred in the column";
}

TEST_F(NowPlayingBigTest, WithoutASongItAsksForOneAndKeepsTheControls) {
    open({1280, 664});
    EXPECT_EQ(view->titleText(), QStringLiteral("Pick a song"));
    EXPECT_EQ(view->artistText(), QString());
    EXPECT_FALSE(view->lyricsPanel());
    // isVisible() is true only if the parents are shown too, which is why SetUp shows the window.
    EXPECT_TRUE(view->meter()->isVisible());
    EXPECT_TRUE(view->seekBar()->isVisible());
}

TEST_F(NowPlayingBigTest, TheModernLookMovesTheTexts) {
    settings.setNpKind(PlayerKind::modern);
    open({1280, 664});
    EXPECT_NEAR(view->layout().player, 0.36 * 1280 / 1.03, 1e-9);
    // The modern player is 447.4 wide, but the text starts at 1.03 times that plus 58, so the
    // factor cancels and the bar is at 519 as in the standard look.
    EXPECT_EQ(area(view->seekBar()).left(), qRound(view->layout().textLeft));
    settings.setNpKind(PlayerKind::standard);
    EXPECT_NEAR(view->layout().player, 460.8, 1e-9) << "a settings change lays the view out again";
}

TEST_F(NowPlayingBigTest, TheChipClosesTheView) {
    open({1280, 664});
    CloseChip* chip = view->closeChip();
    // QRect::right() is left + width - 1, so an 18 px gap to the edge reads as 1261.
    EXPECT_EQ(area(chip).right(), 1280 - 18 - 1);
    EXPECT_EQ(area(chip).top(), 12);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace orlun
