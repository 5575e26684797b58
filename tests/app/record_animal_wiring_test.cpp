// The animal on the band's record as the composition root builds it: with the animal on
// the record (a band too low to carry it), playing a song makes the record's animal run,
// following the program's player, and pausing lets it rest.

#include <QApplication>
#include <gtest/gtest.h>

#include "desktop_program_test.h"
#include "playback/player.h"
#include "settings/app_settings.h"
#include "settings/desktop_prefs.h"
#include "shell/desk_app.h"
#include "shell/desk_shell.h"
#include "support/wait_until.h"
#include "ui/animal_escape/animal_escape_link.h"
#include "ui/animal_music/animal_rules.h"
#include "ui/animal_view/animal_view.h"
#include "ui/band/full_band.h"
#include "ui/band/play_band.h"
#include "ui/turntables/animal_runner.h"
#include "ui/turntables/spin_turntable.h"

namespace orlun {
namespace {

class RecordAnimalWiring : public test::DesktopProgramTest {
protected:
    void beforeStart() override { window->resize(1400, 1000); }
};

TEST_F(RecordAnimalWiring, TheBandsRecordCarriesARunningAnimal) {
    auto* shell = qobject_cast<DeskShell*>(start->root()->home());
    ASSERT_NE(shell, nullptr);
    start->settings()->setAnimal(QStringLiteral("cat"));
    start->desktopPrefs()->setBandHeight(220);
    QApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return shell->escapeLink()->value() == AnimalPlace::record; }));
    FullBand* full = shell->band()->fullBand();
    ASSERT_NE(full, nullptr);
    Turntable& tt = full->turntable()->turntable();
    ASSERT_NE(tt.animal(), nullptr);
    AnimalRunner& animal = *tt.animal();
    EXPECT_TRUE(animal.rules().engine().onRecord());
    EXPECT_FALSE(animal.view().isVisibleTo(&tt)) << "drawn into the player's stack";
    EXPECT_FALSE(animal.running());

    Track song;
    song.id = 7;
    song.path = QStringLiteral(ORLUN_FIXTURES_DIR "/audio/tone.wav");
    song.title = QStringLiteral("Tone");
    song.duration = std::chrono::milliseconds(1000);
    // The list repeats, so the one-second song plays on however slow the machine is.
    Player* player = start->player();
    test::waitFor(player->cycleRepeat());
    ASSERT_EQ(player->loop(), LoopMode::all);
    shell->nav().play()(QList<Track>{song}, 0, DeskPlayOptions{});
    ASSERT_TRUE(test::waitUntil([&] { return player->current() && player->isPlaying(); }));
    ASSERT_TRUE(test::waitUntil([&] { return tt.animal() && tt.animal()->running(); }));
    AnimalRunner* running = tt.animal();
    EXPECT_TRUE(running->view().options().spectrum.has_value()) << "it follows the player's music";
    EXPECT_TRUE(tt.animalTicking());
    const int at = running->view().frame();
    EXPECT_TRUE(test::waitUntil([&] { return running->view().frame() > at + 2; }));
}

}  // namespace
}  // namespace orlun
