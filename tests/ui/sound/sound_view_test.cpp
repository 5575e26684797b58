// The Sound page: band, preamplifier and sleep-timer texts, the slider rules, the card
// layout and the equaliser operations on real settings.

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "core/pref_store.h"
#include "settings/app_settings.h"
#include "settings/l10n.h"
#include "widgets/app_scope.h"
#include "widgets/desk_theme.h"
#include "ui/sound/sound_controls.h"
#include "ui/sound/sound_view.h"

namespace orlun {
namespace {

// Checks the Sound page in two steps: first the functions that turn gains, slider positions, page
// widths and timer values into texts and sizes, then a live view whose edits have to arrive in the
// settings object it shares. Negative values are expected with the minus sign U+2212 held here, so
// an ASCII hyphen in the output fails. The timer test switches the language and puts English back
// at its end.
const QString minus = QString(QChar(0x2212));

// A band's gain drops the decimal of a whole number, while the preamplifier keeps one decimal and
// its unit. Zero carries no sign in either.
TEST(SoundViewTest, BandAndPreampTexts) {
    EXPECT_EQ(bandGainText(6), QStringLiteral("+6"));
    EXPECT_EQ(bandGainText(-2.5), minus + QStringLiteral("2.5"));
    EXPECT_EQ(bandGainText(0), QStringLiteral("0"));
    EXPECT_EQ(bandGainText(12), QStringLiteral("+12"));
    EXPECT_EQ(preampText(1.5), QStringLiteral("+1.5 dB"));
    EXPECT_EQ(preampText(-3), minus + QStringLiteral("3.0 dB"));
    EXPECT_EQ(preampText(0), QStringLiteral("0.0 dB"));
    EXPECT_EQ(SoundView::bandLabels(),
              (QStringList{"31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"}));
}

// The expected values fit a track 120 high that runs from +12 at the top to -12 at the bottom, 5
// per dB: position 15 gives 12 - 15 / 5 = 9. The knob's top lies 9 above its gain's position, so
// gain 0 gives 60 - 9 = 51, and -20 is held at -12, giving 120 - 9 = 111.
TEST(SoundViewTest, BandSliderRules) {
    EXPECT_EQ(bandGainAt(-10), 12);   // above the track
    EXPECT_EQ(bandGainAt(130), -12);  // below it
    EXPECT_EQ(bandGainAt(15), 9);
    EXPECT_EQ(bandGainAt(1), 12);     // 11.8 rounds to 12
    EXPECT_EQ(bandGainAt(60), 0);
    EXPECT_EQ(bandKnobTop(12), -9);
    EXPECT_EQ(bandKnobTop(0), 51);
    EXPECT_EQ(bandKnobTop(-20), 111);
}

TEST(SoundViewTest, SleepTimerTexts) {
    setEnglish(true);
    using std::chrono::milliseconds;
    EXPECT_EQ(SoundView::sleepShort(false, std::nullopt, std::nullopt), QStringLiteral("Off"));
    // The end of the song wins even when a deadline and a length are passed too.
    EXPECT_EQ(SoundView::sleepShort(true, 5, milliseconds(60000)), QStringLiteral("End of song"));
    EXPECT_EQ(SoundView::sleepShort(false, 1000, milliseconds(30 * 60000)), QStringLiteral("30 min"));
    // The first number is the length that was chosen, the second is the deadline minus now: 29 *
    // 60000 + 5000 ms is 29:05.
    EXPECT_EQ(SoundView::sleepStatus(false, 100000 + 29 * 60000 + 5000, milliseconds(30 * 60000), 100000),
              QStringLiteral("Stops in 30 min (29:05 left)"));
    EXPECT_EQ(SoundView::sleepStatus(true, std::nullopt, std::nullopt, 0), QStringLiteral("Stops at the end of this song"));
    EXPECT_EQ(SoundView::sleepStatus(false, std::nullopt, std::nullopt, 0), QStringLiteral("Off"));
    EXPECT_EQ(SoundView::sleepMenuLabels(),
              (QStringList{"Off", "In 15 min", "In 30 min", "In 45 min", "In 60 min", "In 90 min",
                           "At the end of this song"}));
    setEnglish(false);
    EXPECT_EQ(SoundView::sleepStatus(false, 65000, milliseconds(15 * 60000), 0),
              QStringLiteral("15 分後に止める（残り 1:05）"));
    EXPECT_EQ(SoundView::sleepShort(false, 1000, milliseconds(45 * 60000)), QStringLiteral("45 分"));
    EXPECT_EQ(SoundView::sleepMenuLabels().value(1), QStringLiteral("15 分後"));
    setEnglish(true);
}

// The equaliser does not simply grow with the page: it is 652 at 700, 634 at 1000 and 712 at 1200.
// In the narrow layout the side card takes the equaliser's width instead of its own 300.
TEST(SoundViewTest, CardLayoutFollowsTheWidth) {
    const auto wide = SoundView::layoutFor(1200);
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.eqWidth, 32 + 680);
    EXPECT_EQ(wide.sideWidth, 300);
    const auto narrow = SoundView::layoutFor(700);
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.eqWidth, 32 + 620);
    EXPECT_EQ(narrow.sideWidth, 32 + 620);
    EXPECT_EQ(SoundView::layoutFor(1000).eqWidth, 32 + 602);
}

TEST(SoundViewTest, BandsPresetsAndPreampGoThroughTheSettings) {
    MemoryPrefStore store;
    AppSettings settings;
    settings.load(store);
    AppServices services;
    services.settings = &settings;
    QWidget root;
    new AppScope(&root, &services);
    new DeskTheme(&root, false);
    auto* view = new SoundView(1200, &root);
    // The gain 14 is held at 12 in both the settings and the slider, and a change by hand leaves
    // no preset name behind.
    view->setBand(3, 14);
    EXPECT_EQ(settings.eq().gains().value(3), 12);
    EXPECT_EQ(settings.eqPreset(), QString());
    EXPECT_EQ(view->bands().value(3)->gain(), 12);
    const EqPreset preset = builtInEqPresets().at(1);
    // Switched off first, to show that choosing a preset turns the equaliser on again.
    view->apply(settings.eq().withEnabled(false));
    view->usePreset(preset);
    EXPECT_TRUE(settings.eq().enabled());
    EXPECT_EQ(settings.eqPreset(), preset.name());
    EXPECT_EQ(settings.eq().gains(), preset.gains());
    // The preamplifier moves in steps of 0.5, so -3.3 is stored as -3.5; the 9 further down is
    // held at 6.
    view->setPreamp(-3.3);
    EXPECT_EQ(settings.eq().preampDb(), -3.5);
    EXPECT_EQ(view->preampValue()->text(), minus + QStringLiteral("3.5 dB"));
    view->setPreamp(9);
    EXPECT_EQ(settings.eq().preampDb(), 6);
    view->setGapless(false);
    EXPECT_FALSE(settings.gapless());
    settings.flushEq();
}

}  // namespace
}  // namespace orlun
