/*
 * Builds TrayMenu without a desktop tray and drives it by triggering its actions. The tests check
 * the titles chosen for a list of languages, and that the automatic item's check mark stays in
 * step with a setting kept outside the menu. That setting is read and written through callbacks
 * given at construction, while reopening and quitting come out as signals.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "tray_menu.h"

using namespace orlun;

namespace {

QStringList titles(const QMenu* menu) {
    QStringList out;
    // A separator is shown as "-" so that its position can be compared like a title.
    for (const QAction* a : menu->actions()) out.append(a->isSeparator() ? "-" : a->text());
    return out;
}

TEST(TrayMenu, UpdateItemsFollowTheFirstItemInTheUsersLanguage) {
    struct Case {
        QStringList languages;
        QString check, automatic;
    } cases[] = {
        {{"ja-JP", "en-US"}, "アップデートを確認…", "アップデートを自動で確認"},
        {{"en-JP", "ja-JP"}, "Check for Updates…", "Check for Updates Automatically"},
        {{}, "Check for Updates…", "Check for Updates Automatically"},
    };
    // The first language decides: en-JP ahead of ja-JP gives English titles, and an empty list
    // falls back to English.
    for (const auto& c : cases) {
        TrayMenu tray({}, c.languages);
        const QStringList t = titles(tray.menu());
        ASSERT_EQ(t.size(), 5);
        EXPECT_EQ(t[0], "Orlun Player");
        EXPECT_EQ(t[1], c.check);
        EXPECT_EQ(t[2], c.automatic);
        EXPECT_EQ(t[3], "-");
        EXPECT_TRUE(tray.autoItem()->isCheckable());
        EXPECT_FALSE(tray.hasTrayIcon());  // offscreen: no tray, the menu still exists
    }
}

TEST(TrayMenu, AutomaticItemFlipsTheSettingAndShowsIt) {
    bool setting = true;
    int checks = 0;
    // The callbacks capture setting and checks by reference, so both are declared before tray and
    // outlive it.
    TrayMenu::Updates updates{[&] { return setting; }, [&](bool on) { setting = on; },
                              [&] { ++checks; }};
    TrayMenu tray(std::move(updates), {"en"});
    EXPECT_TRUE(tray.autoItem()->isChecked());

    tray.autoItem()->trigger();
    EXPECT_FALSE(setting);
    EXPECT_FALSE(tray.autoItem()->isChecked());
    tray.autoItem()->trigger();
    EXPECT_TRUE(setting);
    EXPECT_TRUE(tray.autoItem()->isChecked());

    // The update channel changed the setting: the check mark follows.
    setting = false;
    tray.setAutomaticChecksShown(false);
    EXPECT_FALSE(tray.autoItem()->isChecked());

    tray.checkItem()->trigger();
    EXPECT_EQ(checks, 1);

    int reopen = 0, quit = 0;
    QObject::connect(&tray, &TrayMenu::reopenRequested, [&] { ++reopen; });
    QObject::connect(&tray, &TrayMenu::quitRequested, [&] { ++quit; });
    // These two items are reached by position: the title entry at the top asks to reopen and the
    // last entry asks to quit.
    tray.menu()->actions().first()->trigger();
    tray.menu()->actions().last()->trigger();
    EXPECT_EQ(reopen, 1);
    EXPECT_EQ(quit, 1);
}

}  // namespace
