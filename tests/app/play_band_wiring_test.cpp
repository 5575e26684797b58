// The play band as the composition root builds it inside the desk shell: the full band with
// its record player and texts, the play button driving the player (after the disc intro),
// the lyrics and queue tools opening the right panel, and the bar size tool switching to
// the small band and back.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app_start.h"
#include "desktop_program_test.h"
#include "audio/manual_sink.h"
#include "core/channel_hub.h"
#include "core/dual_text.h"
#include "core/pref_store.h"
#include "playback/player.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "shell/right_panel.h"
#include "settings/desktop_prefs.h"
#include "settings/app_settings.h"
#include "ui/animal_escape/animal_escape_link.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "sync/base/library_indexer.h"
#include "sync/base/sync_base.h"
#include "ui/band/band_icon.h"
#include "ui/band/full_band.h"
#include "ui/band/play_band.h"
#include "ui/band/small_band.h"
#include "ui/turntables/disc_intro.h"
#include "ui/turntables/disc_intro_layer.h"
#include "ui/turntables/glass_play_button.h"
#include "ui/turntables/spin_turntable.h"

namespace orlun {
namespace {

class PlayBandWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override {
        setEnglish(true);
        window->resize(1200, 700);
    }
    BandIcon* tool(QWidget* band, const QString& key) {
        return band->findChild<BandIcon*>(QStringLiteral("tool_") + key);
    }
};

TEST_F(PlayBandWiring, FullBandPlaysTogglesAndSwitchesToTheSmallBand) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(shell->bandFull());
    PlayBand* band = shell->band();
    ASSERT_NE(band, nullptr);
    FullBand* full = band->fullBand();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->turntable(), nullptr);
    EXPECT_TRUE(full->turntable()->isVisible());
    EXPECT_EQ(full->titleText(), QStringLiteral("Pick a song"));
    ASSERT_NE(shell->discIntroLayer(), nullptr);

    // A list played from the main area: the disc flies in, then the music starts.
    Track song;
    song.id = 7;
    song.path = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/tone.wav");
    song.title = QStringLiteral("Tone");
    song.artist = QStringLiteral("Generator");
    song.duration = std::chrono::milliseconds(1000);
    shell->nav().play()(QList<Track>{song}, 0, DeskPlayOptions{});
    Player* player = start->player();
    ASSERT_TRUE(test::waitUntil([&] { return shell->discIntro().running(); }));
    EXPECT_EQ(shell->discIntro().track()->id, 7);
    ASSERT_TRUE(test::waitUntil(
        [&] { return player->current() && player->isPlaying() && !player->isStarting(); }));
    EXPECT_EQ(full->titleText(), QStringLiteral("Tone"));
    EXPECT_EQ(full->artistText(), QStringLiteral("Generator"));

    // The glass button pauses and resumes.
    QTest::mouseClick(full->playButton(), Qt::LeftButton, {}, full->playButton()->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }));
    QTest::mouseClick(full->playButton(), Qt::LeftButton, {}, full->playButton()->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return player->isPlaying() && !player->isStarting(); }));

    // Lyrics and queue open the right panel over the main area in this window.
    QTest::mouseClick(tool(full, QStringLiteral("lyrics")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shell->overlayPane(), RightPane::lyrics);
    EXPECT_TRUE(shell->rightPanel()->isVisible());
    QTest::mouseClick(tool(full, QStringLiteral("queue")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shell->overlayPane(), RightPane::queue);

    // The bar size tool collapses the band, and the small band's brings it back.
    const int fullHeight = band->height();
    QTest::mouseClick(tool(full, QStringLiteral("barSize")), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(shell->bandFull());
    EXPECT_EQ(band->height(), 72);
    ASSERT_NE(band->smallBand(), nullptr);
    EXPECT_EQ(band->fullBand(), nullptr);
    EXPECT_EQ(shell->discIntroLayer(), nullptr);
    EXPECT_EQ(band->smallBand()->titleText(), QStringLiteral("Tone"));
    QTest::mouseClick(tool(band->smallBand(), QStringLiteral("barSize")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shell->bandFull());
    EXPECT_EQ(band->height(), fullHeight);
    ASSERT_NE(band->fullBand(), nullptr);
}

TEST_F(PlayBandWiring, TheAnimalTravelsBetweenRecordAndBandWhenTheBandCrossesItsHeight) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    window->resize(1400, 1000);
    start->settings()->setAnimal(QStringLiteral("cat"));
    start->desktopPrefs()->setBandHeight(220);
    QApplication::processEvents();
    AnimalEscapeLink* link = shell->escapeLink();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return link->value() == AnimalPlace::record; }));
    FullBand* full = shell->band()->fullBand();
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full->escape(), nullptr);
    EXPECT_EQ(full->animal(), nullptr);

    // A band of 320 px carries the animal: it runs over from the record, then stands in the band.
    QList<AnimalPlace> seen;
    QObject::connect(link, &Observable::changed, link, [&] { seen.append(link->value()); });
    start->desktopPrefs()->setBandHeight(320);
    ASSERT_TRUE(test::waitUntil([&] { return link->value() == AnimalPlace::band; }));
    EXPECT_EQ(seen, (QList<AnimalPlace>{AnimalPlace::moving, AnimalPlace::band}));
    full = shell->band()->fullBand();
    ASSERT_NE(full, nullptr);
    EXPECT_NE(full->animal(), nullptr);

    // Back below 300 px it returns to the record.
    seen.clear();
    start->desktopPrefs()->setBandHeight(220);
    ASSERT_TRUE(test::waitUntil([&] { return link->value() == AnimalPlace::record; }));
    EXPECT_EQ(seen, (QList<AnimalPlace>{AnimalPlace::moving, AnimalPlace::record}));
    EXPECT_EQ(shell->band()->fullBand()->animal(), nullptr);
}

}  // namespace
}  // namespace orlun
