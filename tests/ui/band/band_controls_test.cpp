// The band's small controls over a real Player (fake engine) and desktop adapter: icon
// buttons, shuffle and repeat, the volume's mute, drag and wheel, the thin seek strip, and
// the format badge.

#include <QTest>
#include <QWheelEvent>

#include "band_fixture.h"
#include "core/channel_hub.h"
#include "desktop/desktop_adapter.h"
#include "ui/band/band_icon.h"
#include "ui/band/band_volume.h"
#include "ui/band/format_badge.h"
#include "ui/band/repeat_btn.h"
#include "ui/band/shuffle_btn.h"
#include "ui/band/thin_seek.h"
#include "widgets/desk_icons.h"
#include "widgets/or_palette.h"

namespace orlun {
namespace {

// Adds the desktop adapter that BandVolume sets levels on to the fixture's player, settings and
// window. The tests build each control on the stack with the window as parent, so a control is
// destroyed before TearDown releases the adapter it refers to.
class BandControlsTest : public test::BandFixture {
protected:
    void SetUp() override {
        BandFixture::SetUp();
        desk = std::make_unique<DesktopAdapter>(AppServices{}, nullptr, [] { return true; }, &hub,
                                                &window);
        // remembered() hands out a level shared by all BandVolume objects, which outlives a test.
        // Without this reset, the 0.4 left by one test would be what the next one restores from
        // mute.
        BandVolume::remembered() = 1.0;
        window.show();
    }
    void TearDown() override {
        // The adapter was given pointers to hub and window, so it goes while both still exist.
        desk.reset();
        BandFixture::TearDown();
    }
    // Sends the event straight to w and returns once it is handled, so a test can read the volume
    // on the next line. The pixel delta stays null; the control has just the angle to go by.
    void wheel(QWidget* w, QPointF at, QPoint angle) {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }

    ChannelHub hub;
    std::unique_ptr<DesktopAdapter> desk;
};

TEST_F(BandControlsTest, IconButtonHoversAndTapsOnItsPaddedBox) {
    int taps = 0;
    // An icon of 17 px makes a box of 23 px, which is 3 px of padding on each side. The click at
    // (1, 1) below therefore misses the drawing but hits the box.
    BandIcon icon(DeskIcons::lyr(), QStringLiteral("Lyrics"), [&] { ++taps; }, 17, std::nullopt,
                  &window);
    EXPECT_EQ(icon.size(), QSize(23, 23));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Lyrics"));
    EXPECT_NEAR(icon.shownColor().alphaF(), 0.86, 1e-3);
    // The enter event is made by hand because the test moves no real pointer over the icon.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&icon, &enter);
    EXPECT_TRUE(icon.hovered());
    EXPECT_EQ(icon.shownColor(), OrPalette::dark().bandText);
    QTest::mouseClick(&icon, Qt::LeftButton, {}, QPoint(1, 1));  // on the padding
    EXPECT_EQ(taps, 1);
    // A press that leaves the box before its release does not tap.
    QTest::mousePress(&icon, Qt::LeftButton, {}, QPoint(5, 5));
    // x = 40 lies outside the 23 px box, so the tap count must stay at 1.
    QTest::mouseRelease(&icon, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(taps, 1);
}

TEST_F(BandControlsTest, ShuffleAndRepeatFollowThePlayerAndStepOnClick) {
    // Shuffle and repeat act on the player, so a queue is playing before the buttons are built.
    run(player.playList(songs(5), 0));
    ShuffleBtn shuffle(player, settings, 18, &window);
    RepeatBtn repeat(player, settings, 18, &window);
    const QColor accent = OrPalette::dark().bandAccent;
    EXPECT_EQ(shuffle.label(), QStringLiteral("Shuffle: off"));
    EXPECT_FALSE(shuffle.color());
    QTest::mouseClick(&shuffle, Qt::LeftButton);
    pump();
    EXPECT_TRUE(player.shuffled());
    EXPECT_EQ(shuffle.label(), QStringLiteral("Shuffle: on"));
    EXPECT_EQ(shuffle.color(), accent);

    // One row is the state after one more click. The icon is kept as a pointer to the string that
    // DeskIcons returns by reference, and is compared by value.
    struct Step {
        LoopMode mode;
        const QString* icon;
        QString label;
        bool colored;
    };
    // The rows depend on each other: the clicks lead from off to all, to one and back to off, so
    // they can't be reordered. All and off share an icon, and the label and colour tell them
    // apart.
    const Step steps[] = {
        {LoopMode::all, &DeskIcons::repeat(), QStringLiteral("Repeat all"), true},
        {LoopMode::one, &DeskIcons::repeatOne(), QStringLiteral("Repeat one"), true},
        {LoopMode::off, &DeskIcons::repeat(), QStringLiteral("Repeat: off"), false},
    };
    EXPECT_EQ(repeat.label(), QStringLiteral("Repeat: off"));
    for (const Step& s : steps) {
        QTest::mouseClick(&repeat, Qt::LeftButton);
        pump();
        EXPECT_EQ(player.loop(), s.mode);
        EXPECT_EQ(repeat.icon(), *s.icon);
        EXPECT_EQ(repeat.label(), s.label);
        // This checks just whether the button has a colour of its own, not which one.
        EXPECT_EQ(repeat.color().has_value(), s.colored);
    }
}

TEST_F(BandControlsTest, VolumeIconMutesAndRestoresTheRememberedLevel) {
    BandVolume volume(*desk, &settings, 96, 16, &window);
    // No level known yet: shown as full.
    EXPECT_EQ(volume.value(), 1.0);
    // The level is set on the adapter, not on the control, so the label shows that the control
    // follows changes made elsewhere.
    desk->setVolume(0.4);
    EXPECT_EQ(volume.icon().label(), QStringLiteral("Volume 40"));
    QTest::mouseClick(&volume.icon(), Qt::LeftButton);
    EXPECT_EQ(desk->volume(), 0.0);
    EXPECT_EQ(volume.icon().icon(), DeskIcons::volMute());
    QTest::mouseClick(&volume.icon(), Qt::LeftButton);
    // An exact comparison: the stored level comes back as it was, not recomputed from the slider.
    EXPECT_EQ(desk->volume(), 0.4);
    EXPECT_EQ(volume.icon().icon(), DeskIcons::vol());

    // Dragged to 0, the icon restores the last level it remembered.
    const QRectF slider = volume.sliderRect();
    const QPoint mid = slider.center().toPoint();
    QTest::mousePress(&volume, Qt::LeftButton, {}, mid);
    // toPoint() rounds the centre to a whole pixel, so the expected level is worked out from that
    // pixel over the 96 px slider. Half a pixel is about 0.005, far more than the tolerance.
    EXPECT_NEAR(*desk->volume(), (mid.x() - slider.left()) / 96, 1e-9);
    // 30 px left of the slider is below its range, and the level stops at 0.
    QTest::mouseMove(&volume, QPoint(int(slider.left()) - 30, mid.y()));
    QTest::mouseRelease(&volume, Qt::LeftButton, {}, QPoint(int(slider.left()) - 30, mid.y()));
    EXPECT_EQ(desk->volume(), 0.0);
    QTest::mouseClick(&volume.icon(), Qt::LeftButton);
    // The press set a level near 0.5 on the way, yet 0.4 returns: neither the drag's levels nor
    // its final 0 replaced the remembered one.
    EXPECT_EQ(desk->volume(), 0.4);
}

TEST_F(BandControlsTest, MutingBeforeAnyLevelWasRememberedRestoresFullVolume) {
    BandVolume volume(*desk, &settings, 96, 16, &window);
    // Setting 0 must not overwrite the remembered 1.0 from SetUp, or the click would restore
    // silence.
    desk->setVolume(0);
    QTest::mouseClick(&volume.icon(), Qt::LeftButton);
    EXPECT_EQ(desk->volume(), 1.0);
}

TEST_F(BandControlsTest, WheelStepsTheVolumeByFivePercentWithinRange) {
    BandVolume volume(*desk, &settings, 70, 17, &window);
    const QPointF at = volume.sliderRect().center();
    struct Case {
        double from;
        QPoint angle;  // Qt: positive y scrolls up
        double to;
    };
    const Case cases[] = {
        {0.98, {0, 120}, 1.0},   // up at 98 % asks for 103 %, stored as 100 %
        {0.02, {0, -120}, 0.0},  // down at 2 % stores 0
        {0.5, {0, 120}, 0.55},
        {0.5, {0, -120}, 0.45},
        {0.5, {120, 0}, 0.45},   // horizontal only counts as down
    };
    for (const Case& c : cases) {
        // Each case sets its own starting level, so the rows are independent of their order.
        desk->setVolume(c.from);
        wheel(&volume, at, c.angle);
        EXPECT_NEAR(*desk->volume(), c.to, 1e-9) << c.from << " " << c.angle.x() << "," << c.angle.y();
    }
    // Outside the slider the wheel is left to the band.
    desk->setVolume(0.5);
    // The event still goes to the volume control itself, so it is the control's own check of the
    // position that leaves the level alone.
    wheel(&volume, QPointF(2, 2), {0, 120});
    EXPECT_EQ(desk->volume(), 0.5);
}

TEST_F(BandControlsTest, ThinSeekWithoutASongShowsZeroAndSeeksToZero) {
    ThinSeek seek(player, &settings, clock, &window);
    seek.resize(400, 16);
    EXPECT_EQ(seek.leftText(), QStringLiteral("0:00"));
    EXPECT_EQ(seek.rightText(), QStringLiteral("0:00"));
    EXPECT_EQ(seek.shown(), 0.0);
    EXPECT_FALSE(seek.refreshing());
    const QRectF strip = seek.stripRect();
    // The time texts take 48 px on either side: 400 - 2 x 48 = 304.
    EXPECT_EQ(strip, QRectF(48, 0, 304, 16));
    QTest::mouseClick(&seek, Qt::LeftButton, {}, strip.center().toPoint());
    pump();
    // A click that makes no seek call passes as well; a call that is made must go to 0 ms.
    for (const QString& call : engine.calls.filter(QStringLiteral("seek"))) {
        EXPECT_EQ(call, QStringLiteral("seek 0ms"));
    }
}

TEST_F(BandControlsTest, ThinSeekDragShowsThePlaceAndSeeksOnceAtTheEnd) {
    run(player.playList(songs(3), 0));
    ThinSeek seek(player, &settings, clock, &window);
    seek.resize(400, 16);
    EXPECT_TRUE(seek.refreshing());  // playing: follows the position
    const QRectF strip = seek.stripRect();
    const int y = 8;
    // Starting the queue may have logged calls of its own, and the count below must cover the drag
    // alone.
    engine.calls.clear();
    QTest::mousePress(&seek, Qt::LeftButton, {}, QPoint(int(strip.left()) + 10, y));
    QTest::mouseMove(&seek, QPoint(int(strip.left() + strip.width() / 2), y));
    ASSERT_TRUE(seek.dragFraction());
    EXPECT_NEAR(*seek.dragFraction(), 0.5, 0.01);
    // The fixture's songs claim 180 s, which would read 3:00. The 200 s shown here come from the
    // engine, and half of them is 1:40.
    EXPECT_EQ(seek.rightText(), QStringLiteral("3:20"));  // the engine's length
    EXPECT_EQ(seek.leftText(), QStringLiteral("1:40"));
    // Released beyond the right end: the song's end.
    QTest::mouseMove(&seek, QPoint(int(strip.right()) + 50, y));
    QTest::mouseRelease(&seek, Qt::LeftButton, {}, QPoint(int(strip.right()) + 50, y));
    pump();
    EXPECT_FALSE(seek.dragFraction());
    const QStringList seeks = engine.calls.filter(QStringLiteral("seek"));
    // One call for the press, two moves and the release together: moving changes the shown place
    // without seeking.
    ASSERT_EQ(seeks.size(), 1) << engine.calls.join(u'|').toStdString();
    // The release lies 50 px past the strip, so the fraction stops at 1 and gives the full 200 s.
    EXPECT_EQ(seeks.first(), QStringLiteral("seek 200000ms"));
    // Paused: the strip wakes no timer.
    run(player.pause());
    EXPECT_FALSE(seek.refreshing());
}

TEST(FormatBadgeTest, EmptyTextShowsNothingAndTextSitsInA16PxLine) {
    // Braces are needed here: with parentheses this line would declare a function.
    FormatBadge empty{QString()};
    EXPECT_EQ(empty.size(), QSize(0, 0));
    FormatBadge mp3{QStringLiteral("MP3")};
    EXPECT_EQ(mp3.height(), 18);
    // The width depends on the font, so the test sets just a lower bound.
    EXPECT_GT(mp3.width(), 12);
}

}  // namespace
}  // namespace orlun
